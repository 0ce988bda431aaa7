// Where lines end besides the 0x00 byte (codes/header_footer.h): the
// paragraph end EF, the codes EA and EB, and the line record E6 that starts
// each line of a laid-out document.
#pragma once

#include "base/read_context.h"

namespace swfilter {

void ReadLineRecord(ReadContext &rc);   // E6: 10 bytes, and a look at the next
void ReadHardBreak(ReadContext &rc);    // EA
void ReadSoftBreak(ReadContext &rc);    // EB
void ReadParagraphEnd(ReadContext &rc); // EF

}  // namespace swfilter
