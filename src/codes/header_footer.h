// Header/footer definitions (F2: two texts and a trailer) and text blocks
// (F7: one text), read as a small state machine over TextState: the codes
// that open a text, every byte of a text with its field codes, and the 0x00
// that ends a line in the body and in texts and closes each text.
#pragma once

#include "base/read_context.h"

namespace swfilter {

void ReadHeaderFooter(ReadContext &rc);  // F2: u8, u16 length, the first text ...
void ReadTextBlock(ReadContext &rc);     // F7: u16, u8, u16 length, the text

// One byte of header/footer text (rc.InText()), already taken: every byte
// but 0x00 is a character, and '%' may start a field code.
void ReadTextByte(ReadContext &rc, uint16_t byte);

// The 0x00 byte, in the body and in texts.
void ReadLineEnd(ReadContext &rc);

}  // namespace swfilter
