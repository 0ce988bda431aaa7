// The exported entry points other than the five stream calls: the entry
// table, the life of a document's block and reader, the routine table, the
// user words and the saved position.
#include <cstring>

#include "input/stream_buffer.h"
#include "interface/host_routines.h"
#include "stream/proc_block.h"

using namespace swfilter;

namespace {

template <typename Fn>
SwEntry Entry(Fn fn) {
    return reinterpret_cast<SwEntry>(fn);
}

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
    // Older hosts pass shorter tables; write only what they asked for.
    if (count >= 19) table[SW_ENTRY_NOOP_18] = noOp;
    if (count >= SW_ENTRY_COUNT) {
        table[SW_ENTRY_NULL_19] = nullptr;
        table[SW_ENTRY_NULL_20] = nullptr;
        table[SW_ENTRY_NULL_21] = nullptr;
    }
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

}  // extern "C"
