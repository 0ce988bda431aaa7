// Rulers: definitions (E7) carry tab stops, references (E3) make an earlier
// ruler current again. Rulers are numbered in the order their definitions
// are first met; the stops of the first 40 are kept, the positions of the
// first 150, and a later ruler is read again from its definition when it is
// needed.
#pragma once

#include "stream/read_context.h"

namespace swfilter {

// Where the current ruler's stops are: its table entry for indexes 0..39,
// the shared overflow ruler for any other index.
TabStop *CurrentRulerStorage(ProcBlock &block);

// Reads the stop list at the reader (a definition's byte count) into the
// current ruler's storage and sets tabCount.
void ReadRuler(StreamBuffer &reader, ProcBlock &block);

// Whether the current ruler lives in the overflow ruler and has a recorded
// definition to be read again from.
bool CurrentRulerIsRecordedOverflow(const ProcBlock &block);

void ReadRulerDefinition(ReadContext &rc);  // E7: i16 byte count, 3-byte stops
void ReadRulerReference(ReadContext &rc);   // E3: i16 ruler number

}  // namespace swfilter
