// Tab stops: the host hears each ruler's stops as it is read; tabs in the
// body move the filter's column to the next stop. The tab code FA, the tab
// record E2 (whose kind-2 tabs keep a column per level) and the tab variant
// FB carry them.
#pragma once

#include "stream/read_context.h"

namespace swfilter {

// The current ruler's stops, positions relative to the left margin.
void SendTabStops(ProcBlock &block);

// The column of the first stop, in stored order, beyond column; column
// itself when there is none.
uint16_t NextTabColumn(ProcBlock &block, int16_t column);

void ReadTab(ReadContext &rc);         // FA
void ReadTabRecord(ReadContext &rc);   // E2: u16 length, u8 kind, length - 1 bytes
void ReadTabVariant(ReadContext &rc);  // FB: u16, u16, u8 closing byte

}  // namespace swfilter
