// Where lines end: the 0x00 byte, the paragraph end EF, the codes EA and
// EB, and the line record E6 that starts each line of a laid-out document.
#pragma once

#include "base/read_context.h"

namespace swfilter {

void ReadLineEnd(ReadContext &rc);      // 0x00, in the body and in texts
void ReadLineRecord(ReadContext &rc);   // E6: 10 bytes, and a look at the next
void ReadHardBreak(ReadContext &rc);    // EA
void ReadSoftBreak(ReadContext &rc);    // EB
void ReadParagraphEnd(ReadContext &rc); // EF

}  // namespace swfilter
