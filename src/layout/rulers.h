// Rulers: definitions (E7) carry tab stops, references (E3) make an earlier
// ruler current again.
#pragma once

#include "stream/read_context.h"

namespace swfilter {

void ReadRulerDefinition(ReadContext &rc);  // E7: i16 byte count, 3-byte stops
void ReadRulerReference(ReadContext &rc);   // E3: i16 ruler number

}  // namespace swfilter
