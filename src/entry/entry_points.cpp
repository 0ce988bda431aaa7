// Every export of the filter, all twenty names: the entry table and the
// information items, the life of a document's block and reader, the routine
// table and the user words, the saved position, and the five stream calls.
#include <cstring>

#include "base/host_routines.h"
#include "base/proc_block.h"
#include "codes/prelude.h"
#include "codes/rulers.h"
#include "entry/read_loop.h"
#include "input/stream_buffer.h"

using namespace swfilter;

namespace {

template <typename Fn>
SwEntry Entry(Fn fn) {
    return reinterpret_cast<SwEntry>(fn);
}

// "Mmm dd yyyy" and "hh:mm:ss", as the compiler stamps this build.
constexpr char kBuildDate[12] = __DATE__;
constexpr char kBuildTime[9] = __TIME__;
constexpr uint16_t kFileTypes[] = {SW_FILE_TYPE_ID};

template <typename T>
void Put(void *buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

constexpr uint32_t kFormatTag = 0x00010100;
constexpr char kFormatName[] = SW_FORMAT_NAME;
static_assert(sizeof kFormatName == 13, "the name and its NUL");

constexpr uint16_t kOpeningCharSize = 100;      // the size word before any printer font
constexpr uint32_t kDefaultLeftMarginTw = 720;  // half an inch
constexpr uint16_t kDefaultLineSpacingTw = 240; // single spacing

}  // namespace

extern "C" {

SW_EXPORT void SW_CALL VwDoSpecial(void) {}

// Further names of the no-op entry: the same address under each name. The
// Windows module definition file exports them by ordinal as aliases too, so
// compilers without alias attributes still get them into the DLL.
#if defined(__GNUC__)
#if defined(__clang__)
#define SW_NOOP_ALIAS __attribute__((alias("VwDoSpecial")))
#else
// GCC may find the empty entry nothrow and wants its aliases to say so too.
#define SW_NOOP_ALIAS __attribute__((alias("VwDoSpecial"), nothrow))
#endif
SW_EXPORT void SW_CALL VwGetSectionData(void) SW_NOOP_ALIAS;
SW_EXPORT void SW_CALL VwSetSectionData(void) SW_NOOP_ALIAS;
SW_EXPORT void SW_CALL VwStreamClose(void) SW_NOOP_ALIAS;
SW_EXPORT void SW_CALL VwStreamReadRecord(void) SW_NOOP_ALIAS;
#endif

SW_EXPORT void SW_CALL VwGetRtns(SwEntry *table, uint16_t count) {
    SwEntry noOp = Entry(&VwDoSpecial);
    table[SW_ENTRY_STREAM_OPEN] = Entry(&VwStreamOpen);
    table[SW_ENTRY_STREAM_SECTION] = Entry(&VwStreamSection);
    table[SW_ENTRY_STREAM_READ] = Entry(&VwStreamRead);
    table[SW_ENTRY_STREAM_TELL] = Entry(&VwStreamTell);
    table[SW_ENTRY_STREAM_SEEK] = Entry(&VwStreamSeek);
    table[SW_ENTRY_GET_INFO] = Entry(&VwGetInfo);
    table[SW_ENTRY_GET_DATA] = Entry(&VwGetData);
    table[SW_ENTRY_SET_DATA] = Entry(&VwSetData);
    table[SW_ENTRY_LOCAL_UP] = Entry(&VwLocalUp);
    table[SW_ENTRY_LOCAL_DOWN] = Entry(&VwLocalDown);
    table[SW_ENTRY_ALLOC_PROC] = Entry(&VwAllocProc);
    table[SW_ENTRY_FREE_PROC] = Entry(&VwFreeProc);
    table[SW_ENTRY_SET_USER] = Entry(&VwSetUser);
    table[SW_ENTRY_SET_SO_RTN] = Entry(&VwSetSoRtn);
    table[SW_ENTRY_NOOP_14] = noOp;
    table[SW_ENTRY_NULL_15] = nullptr;
    table[SW_ENTRY_NULL_16] = nullptr;
    table[SW_ENTRY_NOOP_17] = noOp;
    // Positions 0 to 17 are written whatever the count: hosts rely on a
    // table of at least 18. Older hosts pass shorter ones than 22, so 18 is
    // written only when the table has room for it, and 19 to 21 only for a
    // full table of 22.
    if (count > SW_ENTRY_NOOP_18) table[SW_ENTRY_NOOP_18] = noOp;
    if (count >= SW_ENTRY_COUNT) {
        table[SW_ENTRY_NULL_19] = nullptr;
        table[SW_ENTRY_NULL_20] = nullptr;
        table[SW_ENTRY_NULL_21] = nullptr;
    }
}

SW_EXPORT uint32_t SW_CALL VwGetInfo(void *buffer, uint16_t selector) {
    switch (selector) {
    case SW_INFO_SAVEAREA_SIZE: Put<uint16_t>(buffer, SW_SAVEAREA_SIZE); break;
    case SW_INFO_ROUTINE_TABLE: Put<uint16_t>(buffer, kRoutineTableOffset); break;
    case SW_INFO_ITEM3: Put<uint16_t>(buffer, 0); break;
    case SW_INFO_ITEM4: Put<uint16_t>(buffer, 400); break;
    case SW_INFO_ITEM5: Put<uint16_t>(buffer, 440); break;
    case SW_INFO_ITEM6: Put<uint16_t>(buffer, 1); break;
    case SW_INFO_FILE_TYPES: std::memcpy(buffer, kFileTypes, sizeof kFileTypes); break;
    case SW_INFO_BUILD_DATE: std::memcpy(buffer, kBuildDate, sizeof kBuildDate); break;
    case SW_INFO_BUILD_TIME: std::memcpy(buffer, kBuildTime, sizeof kBuildTime); break;
    case SW_INFO_ITEM10: Put<uint16_t>(buffer, 0); break;
    case SW_INFO_ITEM11: Put<uint16_t>(buffer, 0); break;
    case SW_INFO_ITEM12: Put<uint32_t>(buffer, 0x12345678u); break;
    case SW_INFO_ITEM13: Put<uint32_t>(buffer, 0); break;
    default: return 0;
    }
    return 1;
}

SW_EXPORT ProcBlock *SW_CALL VwAllocProc(void) {
    ZeroedBlock block = AllocateZeroedBlock(sizeof(ProcBlock));
    if (block.memory == nullptr) return nullptr;
    auto *proc = static_cast<ProcBlock *>(block.memory);
    proc->memHandle = block.handle;
    return proc;
}

SW_EXPORT void SW_CALL VwFreeProc(ProcBlock *block) {
    if (block == nullptr || block->memHandle == nullptr) return;
    ReleaseZeroedBlock(block->memHandle);
}

SW_EXPORT void SW_CALL VwLocalUp(HostFile *file, StreamBuffer **reader, ProcBlock *block) {
    *reader = CreateStreamBuffer(file);
    ResetRoutines(*block);
}

SW_EXPORT void SW_CALL VwLocalDown(StreamBuffer *reader, HostFile **file) {
    *file = reader != nullptr ? ReleaseStreamBuffer(reader) : nullptr;
}

SW_EXPORT void SW_CALL VwSetSoRtn(int16_t number, SwRoutine routine, ProcBlock *block) {
    InstallRoutine(*block, number, routine);
}

SW_EXPORT void SW_CALL VwSetUser(uint32_t user1, uint32_t user2, ProcBlock *block) {
    block->user1 = user1;
    block->user2 = user2;
}

SW_EXPORT void SW_CALL VwGetData(void *buffer, ProcBlock *block) {
    std::memcpy(buffer, &block->save, sizeof(SaveArea));
}

SW_EXPORT void SW_CALL VwSetData(const void *buffer, ProcBlock *block) {
    std::memcpy(&block->save, buffer, sizeof(SaveArea));
}

SW_EXPORT uint16_t SW_CALL VwStreamOpen(StreamBuffer *, uint16_t, uint32_t, FileInfo *info,
                                        ProcBlock *block) {
    SaveArea &s = block->save;
    DocumentStore &d = block->doc;
    std::memset(d.slotSize, 0, sizeof d.slotSize);
    std::memset(d.slotAttrs, 0, sizeof d.slotAttrs);
    info->formatTag = kFormatTag;
    std::memcpy(info->formatName, kFormatName, sizeof kFormatName);

    s.attrBits = 0;
    s.charSize = kOpeningCharSize;
    s.fontId = 0;
    s.lastFontId = 0;
    s.lastCharSize = 0;

    s.leftCol = 0;
    s.indentCol = 0;
    std::memset(s.levelCols, 0, sizeof s.levelCols);
    s.levelCount = 0;
    s.modeFlags = 0;
    d.rulerCount = 0;
    s.rulerIndex = 0;
    return 0;
}

SW_EXPORT uint16_t SW_CALL VwStreamSection(StreamBuffer *reader, ProcBlock *block) {
    SaveArea &s = block->save;
    OutSectionStart(*block);
    ReadPrelude(*reader, *block);
    s.savedPos = TellStream(*reader);
    // Page defaults; whatever the prelude held does not count.
    s.leftMarginTw = kDefaultLeftMarginTw;
    s.indentTw = 0;
    s.lineSpacingTw = kDefaultLineSpacingTw;
    s.alignment = SW_ALIGN_LEFT;
    s.atSectionStart = 1;
    return 0;
}

SW_EXPORT uint16_t SW_CALL VwStreamTell(StreamBuffer *reader, ProcBlock *block) {
    block->save.savedPos = TellStream(*reader);
    return 0;
}

SW_EXPORT uint16_t SW_CALL VwStreamSeek(StreamBuffer *reader, ProcBlock *block) {
    // The overflow ruler holds whichever late ruler was read last; bring
    // back the one current at the saved position.
    if (CurrentRulerIsRecordedOverflow(*block)) {
        SeekStream(*reader, block->doc.rulerPos[block->save.rulerIndex]);
        ReadRuler(*reader, *block);
    }
    SeekStream(*reader, block->save.savedPos);
    return 0;
}

SW_EXPORT uint16_t SW_CALL VwStreamRead(StreamBuffer *reader, ProcBlock *block) {
    return ReadLines(*reader, *block);
}

}  // extern "C"
