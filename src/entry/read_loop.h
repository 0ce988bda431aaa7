// The read loop of VwStreamRead.
#pragma once

#include <cstdint>

#include "base/proc_block.h"

namespace swfilter {

// Announces the state the call starts from, then converts lines until the
// host's OutBreak answers nonzero (that answer) or the document ends
// (SW_END_OF_DOCUMENT).
uint16_t ReadLines(StreamBuffer &reader, ProcBlock &block);

}  // namespace swfilter
