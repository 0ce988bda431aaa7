// Rulers and their tab stops. Definitions (E7) carry tab stops, references
// (E3) make an earlier ruler current again. Rulers are numbered in the order
// their definitions are first met; the stops of the first 40 are kept, the
// positions of the first 150, and a later ruler is read again from its
// definition when it is needed. The host hears each ruler's stops as it is
// read; tabs in the body move the filter's column to the next stop: the tab
// code FA, the tab record E2 (whose kind-2 tabs keep a column per level) and
// the tab variant FB.
#pragma once

#include "base/read_context.h"

namespace swfilter {

// Reads the stop list at the reader (a definition's byte count) into the
// current ruler's storage and sets tabCount.
void ReadRuler(StreamBuffer &reader, ProcBlock &block);

// Whether the current ruler lives in the overflow ruler and has a recorded
// definition to be read again from.
bool CurrentRulerIsRecordedOverflow(const ProcBlock &block);

void ReadRulerDefinition(ReadContext &rc);  // E7: i16 byte count, 3-byte stops
void ReadRulerReference(ReadContext &rc);   // E3: i16 ruler number

void ReadTab(ReadContext &rc);         // FA
void ReadTabRecord(ReadContext &rc);   // E2: u16 length, u8 kind, length - 1 bytes
void ReadTabVariant(ReadContext &rc);  // FB: u16, u16, u8 closing byte

}  // namespace swfilter
