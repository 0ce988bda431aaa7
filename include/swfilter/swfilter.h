/*
 * swfilter.h: the C interface of the SmartWare II document filter.
 *
 * A host loads the filter library, asks VwGetRtns for the table of entry
 * points and calls through it. Per document:
 *
 *   VwAllocProc -> VwLocalUp(file) -> VwSetSoRtn(...) x N -> VwSetUser
 *   -> VwStreamOpen -> VwStreamSection -> VwStreamRead ... until 0xFFFF
 *   (VwStreamTell + VwGetData save a position, VwSetData + VwStreamSeek
 *   return to it) -> VwLocalDown -> VwFreeProc
 *
 * The filter never reads the file itself: it calls the three HostFile
 * operations below. Everything it finds goes out through the host's
 * numbered output routines, each of which receives its own arguments first
 * and the two user words last.
 */
#ifndef SWFILTER_SWFILTER_H
#define SWFILTER_SWFILTER_H

#include <stdint.h>

/* The release this header belongs to (the build checks that it is the
 * project's version). The host library reports its own at run time:
 * swhost::Version(). SWFILTER_VERSION compares as one number. */
#define SWFILTER_VERSION_MAJOR 0
#define SWFILTER_VERSION_MINOR 1
#define SWFILTER_VERSION_PATCH 0
#define SWFILTER_VERSION_STRING "0.1.0"
#define SWFILTER_VERSION \
    (SWFILTER_VERSION_MAJOR * 10000 + SWFILTER_VERSION_MINOR * 100 + SWFILTER_VERSION_PATCH)

/* On 32-bit Windows every entry point, host routine and HostFile operation
 * is __cdecl: the caller removes the arguments, which is what lets the no-op
 * entry stand in for routines of any argument count, and the exported names
 * stay undecorated. Host and filter must both use SW_CALL. */
#if defined(_WIN32)
#  define SW_CALL __cdecl
#  if defined(SWFILTER_BUILDING)
#    define SW_EXPORT __declspec(dllexport)
#  else
#    define SW_EXPORT __declspec(dllimport)
#  endif
#else
#  define SW_CALL
#  define SW_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Sizes and information items ------------------------------------- */

#define SW_SAVEAREA_SIZE 88       /* bytes of a saved reading position     */
#define SW_FILE_TYPE_ID 1010      /* the one file type the filter reads    */
#define SW_FORMAT_NAME "SmartWare II"
#define SW_ROUTINE_COUNT 107      /* host output routines, numbered 1..107 */
#define SW_END_OF_DOCUMENT 0xFFFFu /* VwStreamRead: the document has ended */

/* VwGetInfo selectors; each writes the item into the caller's buffer. */
enum SwInfoSelector {
    SW_INFO_SAVEAREA_SIZE = 1,   /* u16: 88                                   */
    SW_INFO_ROUTINE_TABLE = 2,   /* u16: byte position of the routine table   */
    SW_INFO_ITEM3 = 3,           /* u16: 0                                    */
    SW_INFO_ITEM4 = 4,           /* u16: 400                                  */
    SW_INFO_ITEM5 = 5,           /* u16: 440                                  */
    SW_INFO_ITEM6 = 6,           /* u16: 1                                    */
    SW_INFO_FILE_TYPES = 7,      /* u16 per file type: 1010                   */
    SW_INFO_BUILD_DATE = 8,      /* 12 bytes: "Mmm dd yyyy" and NUL           */
    SW_INFO_BUILD_TIME = 9,      /* 9 bytes: "hh:mm:ss" and NUL               */
    SW_INFO_ITEM10 = 10,         /* u16: 0                                    */
    SW_INFO_ITEM11 = 11,         /* u16: 0                                    */
    SW_INFO_ITEM12 = 12,         /* u32: 0x12345678                           */
    SW_INFO_ITEM13 = 13          /* u32: 0                                    */
};

/* ---- Objects passed across the interface ------------------------------ */

/* The per-document block; opaque to the host except for the positions that
 * VwGetInfo reports (the routine table) and the SaveArea copied by
 * VwGetData/VwSetData. */
typedef struct ProcBlock ProcBlock;

/* The filter's buffered reader over a HostFile; opaque to the host. */
typedef struct StreamBuffer StreamBuffer;

/* The host's file object: a table of operation pointers, which the host
 * usually embeds as the first member of its own file structure. The filter
 * calls entries 1, 3 and 4 only, each with the HostFile itself first; every
 * status is 0 for success. The end of the file is a read that delivers 0. */
typedef struct HostFile HostFile;
struct HostFile {
    void *entry0;  /* not called by the filter; the host's own */
    /* Reads up to count bytes (the filter always asks 2048) into dest and
     * stores the number delivered in *delivered. */
    int32_t (SW_CALL *read)(HostFile *self, void *dest, uint32_t count, uint32_t *delivered);
    void *entry2;  /* not called by the filter; the host's own */
    /* Moves the file position: origin 0 from the start, 2 from the end. */
    int32_t (SW_CALL *seek)(HostFile *self, int32_t origin, uint32_t position);
    /* Stores the current file position in *position. */
    int32_t (SW_CALL *tell)(HostFile *self, uint32_t *position);
};

/* The host's file-information block, as far as VwStreamOpen writes it. */
typedef struct FileInfo {
    uint32_t hostWord;       /* byte 0: never touched by the filter          */
    uint32_t formatTag;      /* byte 4: set to 0x00010100                    */
    char formatName[64];     /* byte 8: "SmartWare II" and NUL (13 bytes)    */
} FileInfo;

/* One tab stop, as OutTabStop receives it; valid only during the call. */
typedef struct TabStopRecord {
    int32_t kind;        /* an SwTabStopKind                                 */
    int32_t fillChar;    /* always SW_TAB_STOP_FILL                          */
    int32_t zero;        /* always 0                                         */
    int32_t position;    /* twips from the left margin, signed               */
} TabStopRecord;

/* TabStopRecord.kind, and the fill character every record carries. */
enum SwTabStopKind {
    SW_TAB_STOP_PLAIN = 1,         /* a ruler stop of any kind but 2           */
    SW_TAB_STOP_KIND_2 = 4         /* a ruler stop of kind 2                   */
};
#define SW_TAB_STOP_FILL 46        /* '.' */

/* ---- Host output routines --------------------------------------------- */

/* Routine numbers for VwSetSoRtn. Every routine gets the arguments listed,
 * each 32 bits, then user1 and user2. Routines not installed are the no-op
 * entry VwDoSpecial. */
enum SwRoutineNumber {
    SW_OUT_CHAR = 1,              /* (code 0..255)                           */
    SW_OUT_SPECIAL = 2,           /* (code): an SwSpecialCode                */
    SW_OUT_CHAR_SIZE = 3,         /* (size word / 5)                         */
    SW_OUT_TAB_STOP = 4,          /* (const TabStopRecord *)                 */
    SW_OUT_BREAK = 5,             /* (SwBreakKind, 0) -> 0 go on, else stop */
    SW_OUT_SECTION_START = 18,    /* (0, 0, 0)                               */
    SW_OUT_FONT_CHANGE = 31,      /* (font number)                           */
    SW_OUT_SPACING = 33,          /* (SW_SPACING_LINE, spacing in twips, 0, 0) */
    SW_OUT_FONT_TABLE_START = 34, /* ()                                      */
    SW_OUT_FONT_TABLE_ENTRY = 35, /* (font number, 1, const char *name)      */
    SW_OUT_FONT_TABLE_END = 36,   /* ()                                      */
    SW_OUT_SETTING = 99           /* (selector, a, b, c): (8, SwAttributeCode,
                                     1 on / 0 off, 0); (12, SwAlignment, 0,
                                     0); (13, 0, 0, indent in twips);
                                     (21, 0, 0, 0) before a ruler's tab stops,
                                     (23, 0, 0, 0) after them                */
};

/* Codes of OutSpecial. */
enum SwSpecialCode {
    SW_SPECIAL_TAB = 1,            /* a tab: the text goes on at the next stop */
    SW_SPECIAL_MARK = 3,           /* body codes E8 and E9                     */
    SW_SPECIAL_PARAGRAPH_END = 4,  /* the coming break ends a paragraph (EA
                                      outside line mode, F2, an extra break) */
    SW_SPECIAL_SPACE = 6,          /* a space byte of the body                 */
    SW_SPECIAL_PAGE_NUMBER = 8,    /* fields of header and footer text         */
    SW_SPECIAL_DATE = 9,
    SW_SPECIAL_TIME = 10
};

/* Kinds of OutBreak, its first argument. */
enum SwBreakKind {
    SW_BREAK_LINE = 1,             /* a line ends                              */
    SW_BREAK_END_OF_DOCUMENT = 2   /* after the end-of-document code           */
};

/* Attribute codes of OutSetting selector 8, and the faces they stand for. */
enum SwAttributeCode {
    SW_ATTR_BOLD = 2,
    SW_ATTR_ITALIC = 3,
    SW_ATTR_UNDERLINE = 4,
    SW_ATTR_SUPERSCRIPT = 10,
    SW_ATTR_SUBSCRIPT = 11,
    /* The names this header first gave them, kept for callers that use them. */
    SW_ATTR_CODE_2 = SW_ATTR_BOLD, SW_ATTR_CODE_3 = SW_ATTR_ITALIC, SW_ATTR_CODE_4 = SW_ATTR_UNDERLINE,
    SW_ATTR_CODE_10 = SW_ATTR_SUPERSCRIPT, SW_ATTR_CODE_11 = SW_ATTR_SUBSCRIPT
};

/* The filter's character state is a byte of attribute bits; a change of it
 * is announced as OutSetting (8, code, 1 on / 0 off, 0) per changed bit, in
 * the order of this table (bit 0x80 announces two codes). Bits 0x02 and 0x01
 * have no code. Every VwStreamRead call opens by announcing the change from
 * all bits set (0xFF) to the current bits, so a host that counts switches
 * starts each call's counts from the table's codes all on.
 *
 *   order  bit   code
 *   1      0x10  SW_ATTR_ITALIC
 *   2      0x20  SW_ATTR_BOLD
 *   3      0x40  SW_ATTR_UNDERLINE
 *   4      0x80  SW_ATTR_UNDERLINE
 *   5      0x80  SW_ATTR_BOLD
 *   6      0x08  SW_ATTR_SUBSCRIPT
 *   7      0x04  SW_ATTR_SUPERSCRIPT
 *
 * SW_ATTRIBUTE_ANNOUNCEMENTS(X) expands X(bit, code) once per row, in order. */
#define SW_ATTRIBUTE_ANNOUNCEMENTS(X) \
    X(0x10, SW_ATTR_ITALIC) \
    X(0x20, SW_ATTR_BOLD) \
    X(0x40, SW_ATTR_UNDERLINE) \
    X(0x80, SW_ATTR_UNDERLINE) \
    X(0x80, SW_ATTR_BOLD) \
    X(0x08, SW_ATTR_SUBSCRIPT) \
    X(0x04, SW_ATTR_SUPERSCRIPT)

/* The one selector of OutSpacing: (SW_SPACING_LINE, line spacing in twips,
 * 0, 0). */
#define SW_SPACING_LINE 3

/* Alignment codes of OutSetting selector 12. */
enum SwAlignment {
    SW_ALIGN_LEFT = 1,
    SW_ALIGN_RIGHT = 2,
    SW_ALIGN_CENTRE = 3,
    SW_ALIGN_JUSTIFY = 4
};

/* OutSetting selectors. */
enum SwSettingSelector {
    SW_SETTING_ATTRIBUTE = 8,
    SW_SETTING_ALIGNMENT = 12,
    SW_SETTING_INDENT = 13,
    SW_SETTING_TABS_BEGIN = 21,
    SW_SETTING_TABS_END = 23
};

/* The generic routine pointer stored by VwSetSoRtn; the host casts its own
 * typed routine to it. */
typedef void (SW_CALL *SwRoutine)(void);

typedef void (SW_CALL *OutCharFn)(int32_t code, uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutSpecialFn)(int32_t code, uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutCharSizeFn)(int32_t size, uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutTabStopFn)(const TabStopRecord *stop, uint32_t user1, uint32_t user2);
typedef uint32_t (SW_CALL *OutBreakFn)(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutSectionStartFn)(int32_t a, int32_t b, int32_t c, uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutFontChangeFn)(int32_t font, uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutSpacingFn)(int32_t selector, int32_t value, int32_t b, int32_t c,
                                     uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutFontTableStartFn)(uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutFontTableEntryFn)(int32_t font, int32_t one, const char *name,
                                            uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutFontTableEndFn)(uint32_t user1, uint32_t user2);
typedef void (SW_CALL *OutSettingFn)(int32_t selector, int32_t a, int32_t b, int32_t c,
                                     uint32_t user1, uint32_t user2);

/* ---- Entry points ------------------------------------------------------ */

/* Positions in the table that VwGetRtns fills. */
enum SwEntryPosition {
    SW_ENTRY_STREAM_OPEN = 0,
    SW_ENTRY_STREAM_SECTION = 1,
    SW_ENTRY_STREAM_READ = 2,
    SW_ENTRY_STREAM_TELL = 3,
    SW_ENTRY_STREAM_SEEK = 4,
    SW_ENTRY_GET_INFO = 5,
    SW_ENTRY_GET_DATA = 6,
    SW_ENTRY_SET_DATA = 7,
    SW_ENTRY_LOCAL_UP = 8,
    SW_ENTRY_LOCAL_DOWN = 9,
    SW_ENTRY_ALLOC_PROC = 10,
    SW_ENTRY_FREE_PROC = 11,
    SW_ENTRY_SET_USER = 12,
    SW_ENTRY_SET_SO_RTN = 13,
    SW_ENTRY_NOOP_14 = 14,        /* the no-op entry                         */
    SW_ENTRY_NULL_15 = 15,        /* null                                    */
    SW_ENTRY_NULL_16 = 16,        /* null                                    */
    SW_ENTRY_NOOP_17 = 17,        /* the no-op entry                         */
    SW_ENTRY_NOOP_18 = 18,        /* the no-op entry; written when count > 18 */
    SW_ENTRY_NULL_19 = 19,        /* null; 19..21 written when count >= 22   */
    SW_ENTRY_NULL_20 = 20,
    SW_ENTRY_NULL_21 = 21,
    SW_ENTRY_COUNT = 22
};

typedef void (SW_CALL *SwEntry)(void);

/* Fills table[0..17] always, table[18] when count >= 19, table[19..21] when
 * count >= 22. */
SW_EXPORT void SW_CALL VwGetRtns(SwEntry *table, uint16_t count);
/* Writes the item of the selector (1..13, see SwInfoSelector) into buffer;
 * returns 1, or 0 for an unknown selector (buffer untouched). */
SW_EXPORT uint32_t SW_CALL VwGetInfo(void *buffer, uint16_t selector);
/* A zero-filled block for one document, or null when out of memory. */
SW_EXPORT ProcBlock *SW_CALL VwAllocProc(void);
/* Frees a block from VwAllocProc; null does nothing. */
SW_EXPORT void SW_CALL VwFreeProc(ProcBlock *block);
/* Wraps the host's file in a reader stored in *reader (null when out of
 * memory) and resets every output routine to the no-op entry. */
SW_EXPORT void SW_CALL VwLocalUp(HostFile *file, StreamBuffer **reader, ProcBlock *block);
/* Releases the reader and stores its HostFile in *file (null for a null
 * reader). */
SW_EXPORT void SW_CALL VwLocalDown(StreamBuffer *reader, HostFile **file);
/* Installs output routine `number` (1..107; others ignored); null installs
 * the no-op entry. */
SW_EXPORT void SW_CALL VwSetSoRtn(int16_t number, SwRoutine routine, ProcBlock *block);
/* Sets the two words that every output routine receives last. */
SW_EXPORT void SW_CALL VwSetUser(uint32_t user1, uint32_t user2, ProcBlock *block);
/* Copies the SW_SAVEAREA_SIZE-byte saved position out of / into the block. */
SW_EXPORT void SW_CALL VwGetData(void *buffer, ProcBlock *block);
SW_EXPORT void SW_CALL VwSetData(const void *buffer, ProcBlock *block);
/* The no-op entry: takes any arguments, does nothing. The four names below
 * are the same entry. */
SW_EXPORT void SW_CALL VwDoSpecial(void);
SW_EXPORT void SW_CALL VwGetSectionData(void);
SW_EXPORT void SW_CALL VwSetSectionData(void);
SW_EXPORT void SW_CALL VwStreamClose(void);
SW_EXPORT void SW_CALL VwStreamReadRecord(void);

/* Readies the block for a new document and writes the format into *info.
 * fileTypeId and reserved are not used. Returns 0. */
SW_EXPORT uint16_t SW_CALL VwStreamOpen(StreamBuffer *reader, uint16_t fileTypeId, uint32_t reserved,
                                        FileInfo *info, ProcBlock *block);
/* Announces the section, reads the prelude and font table, and saves the
 * start of the body as the current position. Returns 0. */
SW_EXPORT uint16_t SW_CALL VwStreamSection(StreamBuffer *reader, ProcBlock *block);
/* Converts lines until OutBreak returns nonzero (that value, 16 bits, is
 * returned) or the document ends (0xFFFF is returned). */
SW_EXPORT uint16_t SW_CALL VwStreamRead(StreamBuffer *reader, ProcBlock *block);
/* Records the reading position in the SaveArea. Returns 0. */
SW_EXPORT uint16_t SW_CALL VwStreamTell(StreamBuffer *reader, ProcBlock *block);
/* Returns to the position in the SaveArea (after VwSetData). Returns 0. */
SW_EXPORT uint16_t SW_CALL VwStreamSeek(StreamBuffer *reader, ProcBlock *block);

/* Typed forms of the entries, for hosts that call through the table. */
typedef void (SW_CALL *VwGetRtnsFn)(SwEntry *table, uint16_t count);
typedef uint32_t (SW_CALL *VwGetInfoFn)(void *buffer, uint16_t selector);
typedef ProcBlock *(SW_CALL *VwAllocProcFn)(void);
typedef void (SW_CALL *VwFreeProcFn)(ProcBlock *block);
typedef void (SW_CALL *VwLocalUpFn)(HostFile *file, StreamBuffer **reader, ProcBlock *block);
typedef void (SW_CALL *VwLocalDownFn)(StreamBuffer *reader, HostFile **file);
typedef void (SW_CALL *VwSetSoRtnFn)(int16_t number, SwRoutine routine, ProcBlock *block);
typedef void (SW_CALL *VwSetUserFn)(uint32_t user1, uint32_t user2, ProcBlock *block);
typedef void (SW_CALL *VwGetDataFn)(void *buffer, ProcBlock *block);
typedef void (SW_CALL *VwSetDataFn)(const void *buffer, ProcBlock *block);
typedef uint16_t (SW_CALL *VwStreamOpenFn)(StreamBuffer *reader, uint16_t fileTypeId, uint32_t reserved,
                                           FileInfo *info, ProcBlock *block);
typedef uint16_t (SW_CALL *VwStreamCallFn)(StreamBuffer *reader, ProcBlock *block);

#ifdef __cplusplus
}
#endif

#endif /* SWFILTER_SWFILTER_H */
