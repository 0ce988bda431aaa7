/*
 * body_codes.h: the bytes of a SmartWare II document, by name.
 *
 * The filter reads documents in these names, and a host that identifies
 * or writes documents speaks of them in the same ones: the parts before the
 * body (the file header, the prelude, the printer-font table), the codes of
 * the body with the layout of their operands, and the body bytes below the
 * codes that are not plain text.
 *
 * Numbers in a document are 16-bit little-endian words. The position of an
 * operand is counted from the byte after its code, that of a font entry's
 * field from the byte after its separator.
 */
#ifndef SWFILTER_BODY_CODES_H
#define SWFILTER_BODY_CODES_H

#define SW_BYTE_SIZE 1             /* a u8 operand                          */
#define SW_WORD_SIZE 2             /* a u16 or i16 operand                  */

/* ---- Before the body --------------------------------------------------- */

/* The file opens with a fixed header that nothing reads. The prelude starts
 * at the first marker at or after the header's end: its length byte L, then
 * a block of L bytes (1 when L is 0). A separator then introduces each entry
 * of the printer-font table; any other byte is the first of the body. */
#define SW_FILE_HEADER_SIZE 200
#define SW_PRELUDE_MARKER 0xDA
#define SW_FONT_SEPARATOR 0xE2
#define SW_FONT_SLOT_COUNT 32      /* entries read at most; slot i is the i-th */

/* A printer-font entry. A lead word of SW_FONT_SHORT_LEAD or less (signed)
 * makes a short entry, the lead word and two unused bytes; a full entry has
 * the fields below and its name, up to and including a zero byte. */
#define SW_FONT_ENTRY_LEAD_WORD 0
#define SW_FONT_SHORT_LEAD 2
#define SW_FONT_SHORT_ENTRY_SIZE 4
#define SW_FONT_ENTRY_NUMBER 3       /* u8: the font number                 */
#define SW_FONT_ENTRY_SIZE_WORD 8    /* u16                                  */
#define SW_FONT_ENTRY_ATTRIBUTE_WORD 10 /* u16: SW_FONT_ATTRIBUTE_... bits   */
#define SW_FONT_ENTRY_FLAG_WORD 12   /* u16: SW_FONT_FLAG_... bits           */
#define SW_FONT_ENTRY_NAME 24        /* the name: every field comes before it */
#define SW_FONT_NAME_KEPT 24         /* the bytes of a name the host is sent  */

/* Bits of the attribute word; bold and underline are each either of two. */
#define SW_FONT_ATTRIBUTE_ITALIC 0x0040u
#define SW_FONT_ATTRIBUTE_BOLD 0x0C00u
#define SW_FONT_ATTRIBUTE_UNSENT 0x1000u  /* kept in the state, never announced */
#define SW_FONT_ATTRIBUTE_UNDERLINE 0x6000u
/* Bits of the flag word. */
#define SW_FONT_FLAG_SUBSCRIPT 0x0001u
#define SW_FONT_FLAG_SUPERSCRIPT 0x0002u

/* ---- The body ------------------------------------------------------------ */

/* Bytes below the codes: SW_LINE_END_BYTE ends a line, SW_SPACE_BYTE is a
 * space; the others are characters. */
#define SW_LINE_END_BYTE 0x00
#define SW_SPACE_BYTE 0x20

/* The codes, 0xE0 to 0xFF, named after what a reader does with them; each is
 * followed at once by its operands, listed here (none where none is given). */
enum SwBodyCode {
    SW_CODE_SKIP = 0xE0,           /* u8 n, then n bytes skipped              */
    SW_CODE_NOTHING_E1 = 0xE1,
    SW_CODE_TAB_RECORD = 0xE2,     /* u16 length, then length bytes: the kind
                                      byte and length - 1 bytes skipped       */
    SW_CODE_RULER_REF = 0xE3,      /* i16 ruler number                        */
    SW_CODE_SPACE_E4 = 0xE4,       /* a space that takes a column             */
    SW_CODE_SPACE_E5 = 0xE5,
    SW_CODE_LINE_RECORD = 0xE6,    /* SW_LINE_RECORD_SIZE bytes               */
    SW_CODE_RULER = 0xE7,          /* i16 byte count, then stops of
                                      SW_RULER_STOP_SIZE bytes                */
    SW_CODE_MARK_E8 = 0xE8,        /* a mark: SW_SPECIAL_MARK                 */
    SW_CODE_MARK_E9 = 0xE9,
    SW_CODE_BREAK = 0xEA,
    SW_CODE_SOFT_BREAK = 0xEB,
    SW_CODE_NOTHING_EC = 0xEC,
    SW_CODE_NOTHING_ED = 0xED,
    SW_CODE_END = 0xEE,            /* the end of the document                 */
    SW_CODE_PARAGRAPH_END = 0xEF,
    SW_CODE_SPACE_F0 = 0xF0,       /* a space that takes no column            */
    SW_CODE_FONT_SWITCH = 0xF1,    /* u8: SW_FONT_SWITCH_BITS and _SLOT       */
    SW_CODE_HEADER_FOOTER = 0xF2,  /* SW_HEADER_FOOTER_HEAD_SIZE bytes, the
                                      first text, u16 length and the second
                                      text, u16 length and a trailer skipped  */
    SW_CODE_NOTHING_F3 = 0xF3,
    SW_CODE_PAGE_LAYOUT = 0xF4,    /* SW_PAGE_LAYOUT_SIZE bytes               */
    SW_CODE_NOTHING_F5 = 0xF5,
    SW_CODE_CHAR_F6 = 0xF6,        /* the character 0xF6                      */
    SW_CODE_TEXT_BLOCK = 0xF7,     /* SW_TEXT_BLOCK_HEAD_SIZE bytes, the text */
    SW_CODE_SKIP_F8 = 0xF8,        /* as SW_CODE_SKIP                         */
    SW_CODE_NOTHING_F9 = 0xF9,
    SW_CODE_TAB = 0xFA,
    SW_CODE_TAB_VARIANT = 0xFB,    /* SW_TAB_VARIANT_SIZE bytes               */
    SW_CODE_SKIP_92 = 0xFC,        /* SW_SKIP_92_SIZE bytes skipped           */
    SW_CODE_SKIP_BYTE_FD = 0xFD,   /* one byte skipped                        */
    SW_CODE_SKIP_BYTE_FE = 0xFE,
    SW_CODE_LITERAL = 0xFF         /* u8 c, sent as a character whatever it is */
};
#define SW_FIRST_CODE SW_CODE_SKIP
#define SW_CODE_COUNT 32

/* E2, the tab record: the kind of a tab that keeps a column per level. */
#define SW_TAB_RECORD_LEVEL_KIND 2

/* E7, the ruler definition: its byte count, then the stops. A stop of
 * SW_RULER_STOP_KIND_2 is announced as SW_TAB_STOP_KIND_2. */
#define SW_RULER_STOP_SIZE 3
#define SW_RULER_STOP_KIND 0       /* u8                                      */
#define SW_RULER_STOP_POSITION 1   /* i16: twips                              */
#define SW_RULER_STOP_KIND_2 2

/* E6, the line record. */
#define SW_LINE_RECORD_SIZE 10
#define SW_LINE_RECORD_KIND 0      /* u8: an SwLineKind                       */
#define SW_LINE_RECORD_LEVEL 5     /* u16: the outline level + 1              */
#define SW_LINE_RECORD_PAD 8       /* u8: the pad option                      */
#define SW_LINE_RECORD_FLAGS 9     /* u8: SW_LINE_FLAG_... bits               */
enum SwLineKind {
    SW_LINE_KIND_PLAIN = 0,
    SW_LINE_KIND_FIRST = 1         /* the first line of a paragraph           */
};
#define SW_LINE_FLAG_INDENT 0x01   /* the line takes the first-line indent    */

/* F1, the printer-font switch: attribute bits on top, the slot below. */
#define SW_FONT_SWITCH_BITS 0xE0
#define SW_FONT_SWITCH_SLOT 0x1F

/* F2, the header/footer definition: an unused byte, then the first text's
 * length word. */
#define SW_HEADER_FOOTER_HEAD_SIZE 3
#define SW_HEADER_FOOTER_FIRST_LENGTH 1

/* F4, the page layout record. */
#define SW_PAGE_LAYOUT_SIZE 10
#define SW_PAGE_LAYOUT_INDENT 0        /* i16: first-line indent, twips      */
#define SW_PAGE_LAYOUT_LEFT_MARGIN 4   /* u16: twips                         */
#define SW_PAGE_LAYOUT_RIGHT_MARGIN 6  /* u16: twips                         */
#define SW_PAGE_LAYOUT_ALIGNMENT 8     /* u8: an SwLayoutAlignment           */
#define SW_PAGE_LAYOUT_SPACING 9       /* u8: line spacing in units of ...   */
#define SW_PAGE_LAYOUT_SPACING_UNIT 120 /* ... this many twips               */
/* The alignment byte; any other value is taken as left. */
enum SwLayoutAlignment {
    SW_LAYOUT_JUSTIFY = 0,
    SW_LAYOUT_LEFT = 1,
    SW_LAYOUT_RIGHT = 2,
    SW_LAYOUT_CENTRE = 3
};

/* F7, the text block: an unused word and byte, then the text's length. */
#define SW_TEXT_BLOCK_HEAD_SIZE 5
#define SW_TEXT_BLOCK_LENGTH 3

/* FB, the tab variant: two unused words and a closing byte. Closed by the
 * code's own byte it is no tab but asks a left-aligned line to be centred. */
#define SW_TAB_VARIANT_SIZE 5
#define SW_TAB_VARIANT_CLOSING 4
#define SW_TAB_VARIANT_CENTRES SW_CODE_TAB_VARIANT

/* FC: the bytes it skips. */
#define SW_SKIP_92_SIZE 92

#endif /* SWFILTER_BODY_CODES_H */
