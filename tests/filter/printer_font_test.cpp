// Printer-font switching with the body code F1: its operand names a slot of
// the printer-font table in its low five bits and adds attribute bits in
// its top three; the host hears only what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_trace_helpers.h"

namespace {

using swdoc::DocumentBuilder;
using swdoc::FontEntry;
using swtest::layout::Joined;
using swtest::layout::Lines;

FontEntry Slot(uint8_t fontNumber, uint16_t sizeWord, uint16_t attributeWord = 0, uint16_t flagWord = 0) {
    FontEntry entry;
    entry.fontNumber = fontNumber;
    entry.sizeWord = sizeWord;
    entry.attributeWord = attributeWord;
    entry.flagWord = flagWord;
    entry.name = "F" + std::to_string(fontNumber);
    return entry;
}

// The slots, by number. Slot 3 is a short entry and so never filled: size
// 0 since the open, font 0.
DocumentBuilder SlotDocument() {
    DocumentBuilder doc;
    doc.Font(Slot(1, 100))                 // 0: plain
        .Font(Slot(2, 120, 0x2400))        // 1: bits 0x20 0x40 0x80
        .Font(Slot(3, 100, 0, 3))          // 2: flag bits: 0x08 0x04
        .ShortFont()                       // 3
        .Font(Slot(1, 110, 0x1000))        // 4: bit 0x02, never sent
        .Font(Slot(4, 100))                // 5: plain
        .Font(Slot(1, 90))                 // 6: font 1 again, other size
        .Font(Slot(5, 100, 0x0040))        // 7: bit 0x10
        .Font(Slot(6, 100, 0x0800))        // 8: bit 0x20 alone
        .Font(Slot(6, 100, 0x4000))        // 9: bit 0x40 alone
        .Font(Slot(6, 100, 0x7C40, 3));    // 10: every bit
    return doc;
}

std::string On(int code) { return "OutSetting 8 " + std::to_string(code) + " 1 0"; }
std::string Off(int code) { return "OutSetting 8 " + std::to_string(code) + " 0 0"; }

TEST(PrinterFontSwitch, SendsWhatChanged) {
    const struct {
        const char *name;
        std::vector<uint8_t> operands;
        Lines expected;
    } cases[] = {
        {"0x25: caller bit 0x20 over a plain slot", {0x25}, {On(2), "OutFontChange 4"}},
        {"0x05 after 0x25: the caller's bits do not survive", {0x25, 0x05}, {On(2), "OutFontChange 4", Off(2)}},
        {"attribute word 0x2400: bits 0xE0", {0x01}, {On(2), On(4), On(4), On(2), "OutFontChange 2", "OutCharSize 24"}},
        {"0xE1: the caller's bits join the slot's", {0xE1}, {On(2), On(4), On(4), On(2), "OutFontChange 2",
                                                             "OutCharSize 24"}},
        {"0x87: caller bit 0x80 and slot bit 0x10", {0x87}, {On(3), On(4), On(2), "OutFontChange 5"}},
        {"flag word bits 0 and 1: codes 11 and 10", {0x02}, {On(11), On(10), "OutFontChange 3"}},
        {"0x0800 gives code 2, 0x4000 code 4", {0x08, 0x09}, {On(2), "OutFontChange 6", Off(2), On(4)}},
        {"every bit on, then off",
         {0x0A, 0x00},
         {On(3), On(2), On(4), On(4), On(2), On(11), On(10), "OutFontChange 6", Off(3), Off(2), Off(4), Off(4),
          Off(2), Off(11), Off(10), "OutFontChange 1"}},
        {"an unfilled slot: size 0", {0x03}, {"OutCharSize 0"}},
        {"the same slot twice: nothing the second time", {0x00, 0x00}, {"OutFontChange 1"}},
        {"the same font from another slot: only the size", {0x00, 0x06}, {"OutFontChange 1", "OutCharSize 18"}},
        // Attribute word bit 0x1000 sets attrBits 0x02, which has no code.
        {"bit 0x02 is never sent", {0x04, 0x00}, {"OutFontChange 1", "OutCharSize 22", "OutCharSize 20"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder doc = SlotDocument();
        for (uint8_t operand : c.operands) doc.FontSwitch(operand);
        doc.End();
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined(c.expected));
    }
}

TEST(PrinterFontSwitch, ChangesComeBetweenTheCharacters) {
    DocumentBuilder doc = SlotDocument();
    doc.Text("a").FontSwitch(0x25).Text("b").End();
    EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined({"OutChar 97", On(2), "OutFontChange 4", "OutChar 98"}));
}

// The operand is a byte: at the end of the data it is 0xFF, caller bits
// 0xE0 on slot 31, which the table did not fill.
TEST(PrinterFontSwitch, OperandCutOffByTheEndOfTheData) {
    DocumentBuilder doc = SlotDocument();
    doc.Text("a").Code(SW_CODE_FONT_SWITCH);
    EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)),
              Joined({"OutChar 97", On(2), On(4), On(4), On(2), "OutCharSize 0"}));
}

}  // namespace
