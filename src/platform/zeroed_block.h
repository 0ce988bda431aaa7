// Zero-filled memory blocks that can be released from the block alone.
// Documents and readers live in such blocks; the handle is stored inside the
// block, so freeing needs nothing but the block.
#pragma once

#include <cstddef>

namespace swfilter {

// The platform's handle of an allocation (the block itself where the
// platform has no separate handle).
using BlockHandle = void *;

struct ZeroedBlock {
    void *memory;        // null when no memory could be had
    BlockHandle handle;  // what ReleaseZeroedBlock takes back
};

ZeroedBlock AllocateZeroedBlock(std::size_t size);
void ReleaseZeroedBlock(BlockHandle handle);

}  // namespace swfilter
