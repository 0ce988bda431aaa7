/*
 * Hands out zero-filled memory with the handle that frees it: locked global memory on Windows,
 * calloc elsewhere, where memory and handle are one pointer.
 */
#include "platform/zeroed_block.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace swfilter {

#if defined(_WIN32)

// Global memory, as the hosts of this filter have always handed it out.
ZeroedBlock AllocateZeroedBlock(std::size_t size) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (handle == nullptr) return {nullptr, nullptr};
    void *memory = GlobalLock(handle);
    // Without an address the block is useless, so it is freed here and the caller sees the same
    // null pair as after a failed allocation.
    if (memory == nullptr) {
        GlobalFree(handle);
        return {nullptr, nullptr};
    }
    return {memory, handle};
}

void ReleaseZeroedBlock(BlockHandle handle) {
    if (handle == nullptr) return;
    GlobalUnlock(static_cast<HGLOBAL>(handle));
    GlobalFree(static_cast<HGLOBAL>(handle));
}

#else

ZeroedBlock AllocateZeroedBlock(std::size_t size) {
    void *memory = std::calloc(1, size);
    return {memory, memory};
}

void ReleaseZeroedBlock(BlockHandle handle) { std::free(handle); }

#endif

}  // namespace swfilter
