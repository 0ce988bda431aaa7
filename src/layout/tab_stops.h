// Tabs in the body: the tab code FA, the tab record E2 and the tab variant FB.
#pragma once

#include "stream/read_context.h"

namespace swfilter {

void ReadTab(ReadContext &rc);         // FA
void ReadTabRecord(ReadContext &rc);   // E2: u16 length, u8 kind, length - 1 bytes
void ReadTabVariant(ReadContext &rc);  // FB: u16, u16, u8 closing byte

}  // namespace swfilter
