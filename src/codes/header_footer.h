// Header/footer definitions (F2, two texts and a trailer) and text blocks
// (F7, one text). Their bytes are read by the loop as text; the 0x00 that
// ends each text is handled with the other line ends.
#pragma once

#include "base/read_context.h"

namespace swfilter {

void ReadHeaderFooter(ReadContext &rc);  // F2
void ReadTextBlock(ReadContext &rc);     // F7

// Texts start and end with every attribute off.
void SwitchAttributesOff(ReadContext &rc);

// The 0x00 that closes the first or second text of a definition, or a text
// block: moves the text state on.
void EndFirstText(ReadContext &rc);
void EndTextBlock(ReadContext &rc);
void EndDefinition(ReadContext &rc);

}  // namespace swfilter
