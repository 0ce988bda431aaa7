// Printer-font switching: the body code F1 makes one of the 32 printer-font
// slots the current character state.
#pragma once

#include "stream/read_context.h"

namespace swfilter {

void ReadFontSwitch(ReadContext &rc);  // F1: u8, attribute bits and slot

}  // namespace swfilter
