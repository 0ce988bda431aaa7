// The file header, the prelude and the printer-font table in front of the
// body: the host gets the font table, the block gets its printer-font slots.
#pragma once

#include <cstdint>

#include "base/proc_block.h"

namespace swfilter {

// Leaves the reader on the first byte of the body.
void ReadPrelude(StreamBuffer &reader, ProcBlock &block);

}  // namespace swfilter
