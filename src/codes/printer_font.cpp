/*
 * Makes a printer-font slot current: the slot's attribute word and flags become SaveArea bits,
 * joined with the caller's, and SendCharFormat gets the result. F1 and bracket field codes both go
 * through ApplySlotFont, which relies on slots filled by the prelude.
 */
#include "codes/printer_font.h"

#include "codes/char_format.h"
#include "swfilter/body_codes.h"

namespace swfilter {

namespace {

uint8_t SlotAttributeBits(const DocumentStore &d, int slot) {
    uint16_t word = d.slotAttrs[slot];
    uint8_t bits = 0;
    // Bold with underline sets three bits: the combined one here and both single ones below.
    if ((word & SW_FONT_ATTRIBUTE_BOLD) && (word & SW_FONT_ATTRIBUTE_UNDERLINE)) bits |= kAttrUnderlineBold;
    if (word & SW_FONT_ATTRIBUTE_BOLD) bits |= kAttrBold;
    if (word & SW_FONT_ATTRIBUTE_UNDERLINE) bits |= kAttrUnderline;
    if (word & SW_FONT_ATTRIBUTE_ITALIC) bits |= kAttrItalic;
    if (word & SW_FONT_ATTRIBUTE_UNSENT) bits |= kAttrUnsent;
    if (d.slotFlags[slot] & kSlotSubscript) bits |= kAttrSubscript;
    if (d.slotFlags[slot] & kSlotSuperscript) bits |= kAttrSuperscript;
    return bits;
}

}  // namespace

void ApplySlotFont(ProcBlock &block, int16_t bits, int16_t slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    SaveArea &s = block.save;
    // Saved before the overwrite, since SendCharFormat takes the old and the new bits.
    uint8_t oldBits = s.attrBits;
    // Cast to a byte, -1 would be 255, every bit set.
    uint8_t callerBits = bits == kNoCallerBits ? 0 : static_cast<uint8_t>(bits);
    s.attrBits = static_cast<uint8_t>(callerBits | SlotAttributeBits(block.doc, slot));
    s.fontId = block.doc.slotFontId[slot];
    s.charSize = block.doc.slotSize[slot];
    SendCharFormat(block, oldBits, s.attrBits, s.charSize, s.fontId);
}

void ReadFontSwitch(ReadContext &rc) {
    uint8_t operand = static_cast<uint8_t>(GetByte(rc.reader));
    ApplySlotFont(rc.block, operand & SW_FONT_SWITCH_BITS, operand & SW_FONT_SWITCH_SLOT);
}

}  // namespace swfilter
