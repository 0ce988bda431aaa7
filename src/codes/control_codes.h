// Body codes whose whole meaning is a skip, a space or a single host call.
#pragma once

#include "base/read_context.h"

namespace swfilter {

void SkipCountedBytes(ReadContext &rc);          // E0, F8: u8 n, then n bytes
void PutSpaceCode(ReadContext &rc, bool takesColumn);  // E4, E5 (column), F0
void PutCodeSpecial(ReadContext &rc);            // E8, E9
void EndDocument(ReadContext &rc);               // EE, and the end of the data
void SkipFixedBytes(ReadContext &rc, int16_t n); // FC (92), FD, FE (1)
void ReadLiteral(ReadContext &rc);               // FF: u8 c sent as it is

}  // namespace swfilter
