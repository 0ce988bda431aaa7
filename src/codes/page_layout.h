// The page layout record F4: indent, margins, alignment and line spacing.
#pragma once

#include "base/read_context.h"

namespace swfilter {

void ReadPageLayout(ReadContext &rc);  // F4: i16, u16, u16, u16, u8, u8

}  // namespace swfilter
