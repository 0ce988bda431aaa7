#include "codes/printer_font.h"

#include "codes/char_format.h"

namespace swfilter {

namespace {

// Attribute word of a printer font.
constexpr uint16_t kWordCode2 = 0x0C00;
constexpr uint16_t kWordCode4 = 0x6000;
constexpr uint16_t kWordCode3 = 0x0040;
constexpr uint16_t kWordUnsent = 0x1000;
// slotFlags, from the entry's flag word.
constexpr uint8_t kSlotCode11 = 0x08;
constexpr uint8_t kSlotCode10 = 0x04;

uint8_t SlotAttributeBits(const DocumentStore &d, int slot) {
    uint16_t word = d.slotAttrs[slot];
    uint8_t bits = 0;
    if ((word & kWordCode2) && (word & kWordCode4)) bits |= kAttrCode4And2;
    if (word & kWordCode2) bits |= kAttrCode2;
    if (word & kWordCode4) bits |= kAttrCode4;
    if (word & kWordCode3) bits |= kAttrCode3;
    if (word & kWordUnsent) bits |= kAttrUnsent;
    if (d.slotFlags[slot] & kSlotCode11) bits |= kAttrCode11;
    if (d.slotFlags[slot] & kSlotCode10) bits |= kAttrCode10;
    return bits;
}

}  // namespace

void ApplySlotFont(ProcBlock &block, int16_t bits, int16_t slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    SaveArea &s = block.save;
    uint8_t oldBits = s.attrBits;
    uint8_t callerBits = bits == kNoCallerBits ? 0 : static_cast<uint8_t>(bits);
    s.attrBits = static_cast<uint8_t>(callerBits | SlotAttributeBits(block.doc, slot));
    s.fontId = block.doc.slotFontId[slot];
    s.charSize = block.doc.slotSize[slot];
    SendCharFormat(block, oldBits, s.attrBits, s.charSize, s.fontId);
}

void ReadFontSwitch(ReadContext &rc) {
    uint8_t operand = static_cast<uint8_t>(GetByte(rc.reader));
    ApplySlotFont(rc.block, operand & 0xE0, operand & 0x1F);
}

}  // namespace swfilter
