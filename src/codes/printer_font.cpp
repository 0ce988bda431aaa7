/*
 * Looks up the attributes, font and size stored for a printer-font slot, makes them the SaveArea's
 * current state, and hands old and new bits to SendCharFormat, which tells the host only what
 * differs.
 */
#include "codes/printer_font.h"

#include "codes/char_format.h"

namespace swfilter {

namespace {

// F1's operand: attribute bits on top, the slot below.
constexpr uint8_t kSwitchBits = 0xE0;
constexpr uint8_t kSwitchSlot = 0x1F;

// Attribute word of a printer font.
constexpr uint16_t kWordBold = 0x0C00;
constexpr uint16_t kWordUnderline = 0x6000;
constexpr uint16_t kWordItalic = 0x0040;
constexpr uint16_t kWordUnsent = 0x1000;

uint8_t SlotAttributeBits(const DocumentStore &d, int slot) {
    uint16_t word = d.slotAttrs[slot];
    uint8_t bits = 0;
    // One bit of each mask is enough: word 0x2400 is both bold and underlined and gives 0x80, 0x20
    // and 0x40 together.
    if ((word & kWordBold) && (word & kWordUnderline)) bits |= kAttrUnderlineBold;
    if (word & kWordBold) bits |= kAttrBold;
    if (word & kWordUnderline) bits |= kAttrUnderline;
    if (word & kWordItalic) bits |= kAttrItalic;
    if (word & kWordUnsent) bits |= kAttrUnsent;
    if (d.slotFlags[slot] & kSlotSubscript) bits |= kAttrSubscript;
    if (d.slotFlags[slot] & kSlotSuperscript) bits |= kAttrSuperscript;
    return bits;
}

}  // namespace

void ApplySlotFont(ProcBlock &block, int16_t bits, int16_t slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    SaveArea &s = block.save;
    // Kept before attrBits is overwritten, since the switches announced are old against new.
    uint8_t oldBits = s.attrBits;
    uint8_t callerBits = bits == kNoCallerBits ? 0 : static_cast<uint8_t>(bits);
    // Caller bits only add to the slot's own; they cannot turn one off.
    s.attrBits = static_cast<uint8_t>(callerBits | SlotAttributeBits(block.doc, slot));
    s.fontId = block.doc.slotFontId[slot];
    s.charSize = block.doc.slotSize[slot];
    SendCharFormat(block, oldBits, s.attrBits, s.charSize, s.fontId);
}

void ReadFontSwitch(ReadContext &rc) {
    // Operand 0xA3 splits into bits 0xA0, underline-bold and bold, and slot 3.
    uint8_t operand = static_cast<uint8_t>(GetByte(rc.reader));
    ApplySlotFont(rc.block, operand & kSwitchBits, operand & kSwitchSlot);
}

}  // namespace swfilter
