// The host hears of the character state only by differences: attribute
// switches between two sets of bits, then the font and the size when they
// differ from what it was last told.
#pragma once

#include <cstdint>

#include "base/proc_block.h"

namespace swfilter {

// Bits of attrBits, named by the face that OutSetting 8 announces for each
// (the public header's SW_ATTRIBUTE_ANNOUNCEMENTS gives the codes and their
// order).
enum AttrBit : uint8_t {
    kAttrItalic = 0x10,
    kAttrBold = 0x20,
    kAttrUnderline = 0x40,
    kAttrUnderlineBold = 0x80,  // announced as underline, then bold
    kAttrSubscript = 0x08,
    kAttrSuperscript = 0x04,
    kAttrUnsent = 0x02,  // kept in the state, no attribute code exists for it
};
// Every call opens by announcing the change from all bits set.
constexpr uint8_t kEveryAttributeBit = 0xFF;

void SendCharFormat(ProcBlock &block, uint8_t oldBits, uint8_t newBits, uint16_t size, uint16_t font);

}  // namespace swfilter
