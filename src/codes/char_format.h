// The host hears of the character state only by differences: attribute
// switches between two sets of bits, then the font and the size when they
// differ from what it was last told.
#pragma once

#include <cstdint>

#include "base/proc_block.h"

namespace swfilter {

// Bits of attrBits, named by the attribute code OutSetting 8 sends for each.
enum AttrBit : uint8_t {
    kAttrCode3 = 0x10,
    kAttrCode2 = 0x20,
    kAttrCode4 = 0x40,
    kAttrCode4And2 = 0x80,
    kAttrCode11 = 0x08,
    kAttrCode10 = 0x04,
    kAttrUnsent = 0x02,  // kept in the state, no attribute code exists for it
};

void SendCharFormat(ProcBlock &block, uint8_t oldBits, uint8_t newBits, uint16_t size, uint16_t font);

}  // namespace swfilter
