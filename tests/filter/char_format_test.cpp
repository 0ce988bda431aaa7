// What the host hears of the character state: attribute switches in their
// fixed order, then the font, then the size, each only where it changed; and
// what each VwStreamRead call announces of it at its start.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core_trace_helpers.h"

namespace {

using swdoc::DocumentBuilder;
using swtest::AfterSectionStart;
using swtest::FirstCallOpening;
using swtest::Join;
using swtest::Lines;

const Lines kEndLines = {"OutBreak 2 0", "VwStreamRead -> 65535"};

struct Slot {
    uint8_t fontNumber;
    uint16_t sizeWord, attributeWord, flagWord;
    const char *name;
};

// The printer fonts every case reads; F1 with operand n picks slot n. The
// comments give the attribute bits each slot makes.
const Slot kSlots[] = {
    {0, 100, 0x0000, 0, "Plain"},        // 0: none
    {0, 100, 0x0C00, 0, "Bold"},         // 1: 0x20
    {0, 100, 0x2400, 0, "Bold italic"},  // 2: 0xE0
    {0, 100, 0x0040, 0, "Wide"},         // 3: 0x10
    {0, 100, 0x0000, 3, "Flagged"},      // 4: 0x0C
    {0, 100, 0x1000, 0, "Bit 1000"},     // 5: 0x02
    {0, 100, 0x7840, 3, "Everything"},   // 6: 0xFE
    {0, 100, 0x4000, 1, "Italic flag"},  // 7: 0x48
    {0, 104, 0x0000, 0, "Size 104"},     // 8
    {0, 105, 0x0000, 0, "Size 105"},     // 9
    {0, 0, 0x0000, 0, "Size 0"},         // 10
    {5, 100, 0x0000, 0, "Font 5"},       // 11
    {5, 120, 0x0000, 0, "Font 5 at 120"},// 12
    {9, 120, 0x0C00, 0, "Font 9 bold"},  // 13: 0x20
    {0, 100, 0x0400, 2, "Bold flag"},    // 14: 0x24
};

DocumentBuilder WithSlots() {
    DocumentBuilder doc;
    for (const Slot &slot : kSlots) {
        swdoc::FontEntry entry;
        entry.fontNumber = slot.fontNumber;
        entry.sizeWord = slot.sizeWord;
        entry.attributeWord = slot.attributeWord;
        entry.flagWord = slot.flagWord;
        entry.name = slot.name;
        doc.Font(entry);
    }
    return doc;
}

Lines TableLines() {
    Lines lines = {"OutFontTableStart"};
    for (const Slot &slot : kSlots)
        lines.push_back("OutFontTableEntry " + std::to_string(slot.fontNumber) + " 1 \"" + slot.name + "\"");
    lines.push_back("OutFontTableEnd");
    return lines;
}

std::string On(int code) { return "OutSetting 8 " + std::to_string(code) + " 1 0"; }
std::string Off(int code) { return "OutSetting 8 " + std::to_string(code) + " 0 0"; }

template <typename Case>
std::string NameOf(const ::testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

// ---- Switches within a call ------------------------------------------------------

struct SwitchCase {
    const char *name;
    std::vector<uint8_t> operands;  // of successive F1 codes
    Lines sent;
};
std::ostream &operator<<(std::ostream &out, const SwitchCase &c) { return out << c.name; }

class CharFormatSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(CharFormatSwitch, SendsOnlyWhatChanged) {
    const SwitchCase &c = GetParam();
    DocumentBuilder doc = WithSlots();
    for (uint8_t operand : c.operands) doc.FontSwitch(operand);
    doc.End();
    EXPECT_EQ(AfterSectionStart(swtest::TraceLinesOf(doc.Build())),
              Join({TableLines(), FirstCallOpening(), c.sent, kEndLines}));
}

const Lines kAllOn = {On(3), On(2), On(4), On(4), On(2), On(11), On(10)};
const Lines kAllOff = {Off(3), Off(2), Off(4), Off(4), Off(2), Off(11), Off(10)};

INSTANTIATE_TEST_SUITE_P(
    CharFormat, CharFormatSwitch,
    ::testing::Values(
        SwitchCase{"SlotTopThreeBits", {0x02}, {On(2), On(4), On(4), On(2)}},
        SwitchCase{"CallerTopThreeBits", {0xE0}, {On(2), On(4), On(4), On(2)}},
        SwitchCase{"CallerAndSlotBitsJoin", {0x23}, {On(3), On(2)}},
        SwitchCase{"OneOnThenOff", {0x01, 0x00}, {On(2), Off(2)}},
        SwitchCase{"CallerBitsDoNotSurviveTheNextSwitch", {0x20, 0x05}, {On(2), Off(2)}},
        SwitchCase{"FlagBits", {0x04}, {On(11), On(10)}},
        SwitchCase{"SameBitsSendNothing", {0x01, 0x21, 0x0E, 0x2E}, {On(2), On(10)}},
        SwitchCase{"TopThreeToWide", {0x02, 0x03},
                   {On(2), On(4), On(4), On(2), On(3), Off(2), Off(4), Off(4), Off(2)}},
        SwitchCase{"OnAndOffInterleaved", {0x0E, 0x07}, {On(2), On(10), Off(2), On(4), On(11), Off(10)}},
        SwitchCase{"AllOnThenAllOff", {0x06, 0x00}, Join({kAllOn, kAllOff})},
        SwitchCase{"BitOfAttributeWord1000NeverSent", {0x05, 0x00}, {}},
        SwitchCase{"Size104", {0x08}, {"OutCharSize 20"}},
        SwitchCase{"Size105", {0x09}, {"OutCharSize 21"}},
        SwitchCase{"SizeZero", {0x0A}, {"OutCharSize 0"}},
        SwitchCase{"Size104Then100", {0x08, 0x00}, {"OutCharSize 20", "OutCharSize 20"}},
        SwitchCase{"NothingChanged", {0x00}, {}},
        SwitchCase{"FontChange", {0x0B}, {"OutFontChange 5"}},
        SwitchCase{"SameFontFromAnotherSlot", {0x0B, 0x0C}, {"OutFontChange 5", "OutCharSize 24"}},
        SwitchCase{"FontBackToZero", {0x0B, 0x00}, {"OutFontChange 5", "OutFontChange 0"}},
        SwitchCase{"AttributesThenFontThenSize", {0x0D, 0x00},
                   {On(2), "OutFontChange 9", "OutCharSize 24", Off(2), "OutFontChange 0", "OutCharSize 20"}}),
    NameOf<SwitchCase>);

// ---- The opening of each call ------------------------------------------------------
//
// Every call starts by switching off each attribute whose bit is clear, from
// "all on"; attributes that are on are not sent again, nor are font and size.

struct OpeningCase {
    const char *name;
    uint8_t operand;
    Lines switched;          // in the first call
    Lines laterAttributes;   // in the opening of each later call
};
std::ostream &operator<<(std::ostream &out, const OpeningCase &c) { return out << c.name; }

class CharFormatAtCallStart : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(CharFormatAtCallStart, SwitchesOffWhatIsOffAndLeavesTheRest) {
    const OpeningCase &c = GetParam();
    swhost::DriveOptions everyBreakStops;
    everyBreakStops.breakEvery = 1;
    DocumentBuilder doc = WithSlots();
    doc.FontSwitch(c.operand).Text("a").LineEnd().Text("b").End();

    const Lines layout = {"OutSetting 12 1 0 0", "OutSpacing 3 240 0 0", "OutSetting 13 0 0 0"};
    EXPECT_EQ(AfterSectionStart(swtest::TraceLinesOf(doc.Build(), everyBreakStops)),
              Join({TableLines(), FirstCallOpening(), c.switched,
                    {"OutChar 97", "OutBreak 1 0", "VwStreamRead -> 1"},
                    layout, c.laterAttributes, {"OutChar 98", "OutBreak 2 0", "VwStreamRead -> 1"},
                    layout, c.laterAttributes, {"VwStreamRead -> 65535"}}));
}

INSTANTIATE_TEST_SUITE_P(
    CharFormat, CharFormatAtCallStart,
    ::testing::Values(
        OpeningCase{"Plain", 0x00, {}, kAllOff},
        // Bit 0x80 is off, so its codes 4 and 2 go out, 2 included.
        OpeningCase{"BoldOn", 0x01, {On(2)}, {Off(3), Off(4), Off(4), Off(2), Off(11), Off(10)}},
        OpeningCase{"FontAndSizeNotRepeated", 0x0D, {On(2), "OutFontChange 9", "OutCharSize 24"},
                    {Off(3), Off(4), Off(4), Off(2), Off(11), Off(10)}},
        OpeningCase{"EverythingOn", 0x06, kAllOn, {}}),
    NameOf<OpeningCase>);

}  // namespace
