// Printer-font switching: attributes, font and size change together, by
// making one of the 32 printer-font slots current (body code F1, or a
// bracket field code in header/footer text).
#pragma once

#include "base/read_context.h"

namespace swfilter {

constexpr int16_t kNoCallerBits = -1;

// bits: the caller's own attribute bits, or kNoCallerBits. Slots outside
// 0..31 name no printer font and change nothing.
void ApplySlotFont(ProcBlock &block, int16_t bits, int16_t slot);

void ReadFontSwitch(ReadContext &rc);  // F1: u8, attribute bits and slot

}  // namespace swfilter
