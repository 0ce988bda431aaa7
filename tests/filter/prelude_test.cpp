// The part before the body: the prelude block, the shape of the printer-font
// table and where the body begins after it, files that end early, and the
// printer-font slots the table fills, seen through F1 switches in the body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core_trace_helpers.h"

namespace {

using namespace std::string_literals;
using swdoc::DocumentBuilder;
using swdoc::FontEntry;
using swtest::AfterSectionStart;
using swtest::FirstCallOpening;
using swtest::Join;
using swtest::Lines;

const Lines kEndLines = {"OutBreak 2 0", "VwStreamRead -> 65535"};

template <typename Case>
std::string NameOf(const ::testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

// What ReadPrelude sent, then the body's lines after the first call's opening.
Lines PreludeAndBodyOf(const swdoc::Bytes &bytes, Lines *body) {
    const Lines rest = AfterSectionStart(swtest::TraceLinesOf(bytes));
    const Lines opening = FirstCallOpening();
    auto start = std::search(rest.begin(), rest.end(), opening.begin(), opening.end());
    if (start == rest.end()) {
        ADD_FAILURE() << "no call opening in the trace";
        *body = rest;
        return {};
    }
    *body = Lines(start + static_cast<std::ptrdiff_t>(opening.size()), rest.end());
    return Lines(rest.begin(), start);
}

FontEntry Entry(uint8_t fontNumber, std::string name, uint16_t sizeWord = 100) {
    FontEntry entry;
    entry.fontNumber = fontNumber;
    entry.name = std::move(name);
    entry.sizeWord = sizeWord;
    return entry;
}

// ---- The prelude block ---------------------------------------------------------
//
// The block is all 0xE2 bytes: one too few skipped would start a font table,
// one too many would eat the body's first byte.

class PreludeBlock : public ::testing::TestWithParam<int> {};

TEST_P(PreludeBlock, IsSkippedWholeWithOneByteForLengthZero) {
    const int length = GetParam();
    const swdoc::Bytes doc = DocumentBuilder()
                                 .Prelude(static_cast<uint8_t>(length), std::string(length == 0 ? 1 : length, '\xE2'))
                                 .Text("AB")
                                 .End()
                                 .Build();
    Lines body;
    EXPECT_EQ(PreludeAndBodyOf(doc, &body), Lines{});
    EXPECT_EQ(body, Join({{"OutChar 65", "OutChar 66"}, kEndLines}));
}

INSTANTIATE_TEST_SUITE_P(Prelude, PreludeBlock, ::testing::Values(0, 1, 2, 7, 255));

// ---- Table shapes and early ends ------------------------------------------------

struct TableCase {
    const char *name;
    std::function<void(DocumentBuilder &)> document;
    Lines prelude;  // what ReadPrelude sends
    Lines body;     // after the first call's opening
};
std::ostream &operator<<(std::ostream &out, const TableCase &c) { return out << c.name; }

class FontTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(FontTable, IsSentAsReadAndTheBodyFollowsIt) {
    const TableCase &c = GetParam();
    DocumentBuilder doc;
    c.document(doc);
    Lines body;
    EXPECT_EQ(PreludeAndBodyOf(doc.Build(), &body), c.prelude);
    EXPECT_EQ(body, c.body);
}

const Lines kEmptyTable = {"OutFontTableStart", "OutFontTableEnd"};
const Lines kOk = {"OutChar 111", "OutChar 107", "OutBreak 2 0", "VwStreamRead -> 65535"};

DocumentBuilder &ThirtyTwoShortEntries(DocumentBuilder &d) {
    for (int i = 0; i < 32; ++i) d.ShortFont();
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Prelude, FontTable,
    ::testing::Values(
        TableCase{"ShortEntriesOnly",
                  [](DocumentBuilder &d) { d.ShortFont(0).ShortFont(2).ShortFont(0x8000).Text("ok").End(); },
                  kEmptyTable, kOk},
        // Thirty-two entries are read; the 0xE2 after them is a tab record
        // of length 1 and kind 2 in the body, which sends a tab.
        TableCase{"SeparatorAfterTheThirtySecondEntryIsBody",
                  [](DocumentBuilder &d) { ThirtyTwoShortEntries(d).RawFontEntry("\x01\x00\x02"s).Text("ok").End(); },
                  kEmptyTable, Join({{"OutSpecial 1"}, kOk})},
        TableCase{"NoMarkerAfterTheHeader",
                  [](DocumentBuilder &d) { d.NoPrelude().Raw(swdoc::Bytes(200, 0)).Text("AB\xE2").End(); },
                  {}, kEndLines},
        TableCase{"ShorterThanTheHeader",
                  [](DocumentBuilder &d) { d.NoPrelude().Raw(swdoc::Bytes(100, 0)).Text("\xDA\x00\xE2"s); },
                  {}, kEndLines},
        TableCase{"EndsAtTheMarker",
                  [](DocumentBuilder &d) { d.NoPrelude().Raw(swdoc::Bytes(200, 0)).Byte(0xDA); },
                  {}, kEndLines},
        TableCase{"EndsAfterASeparator",
                  [](DocumentBuilder &d) { d.Font(1, "A").RawFontEntry(""); },
                  {"OutFontTableStart", "OutFontTableEntry 1 1 \"A\"", "OutFontTableEnd"}, kEndLines},
        // The second byte of the lead word is missing: 0xFF05 is negative.
        TableCase{"EndsInALeadWord", [](DocumentBuilder &d) { d.RawFontEntry("\x05"); }, kEmptyTable, kEndLines},
        TableCase{"EndsInTheFixedFields",
                  [](DocumentBuilder &d) { d.RawFontEntry("\x03\x00\x00"s); },
                  {"OutFontTableStart", "OutFontTableEntry 255 1 \"\"", "OutFontTableEnd"}, kEndLines},
        TableCase{"EndsInAName",
                  [](DocumentBuilder &d) {
                      FontEntry entry = Entry(5, "Cou");
                      entry.terminateName = false;
                      d.Font(entry);
                  },
                  {"OutFontTableStart", "OutFontTableEntry 5 1 \"Cou\"", "OutFontTableEnd"}, kEndLines},
        TableCase{"EndsInALongName",
                  [](DocumentBuilder &d) {
                      FontEntry entry = Entry(5, std::string(30, 'N'));
                      entry.terminateName = false;
                      d.Font(entry);
                  },
                  {"OutFontTableStart", "OutFontTableEntry 5 1 \"" + std::string(24, 'N') + "\"", "OutFontTableEnd"},
                  kEndLines},
        // Byte 1 alone stands for "standard" only with its zero byte.
        TableCase{"EndsAfterAOneByteName",
                  [](DocumentBuilder &d) {
                      FontEntry entry = Entry(5, "\x01");
                      entry.terminateName = false;
                      d.Font(entry);
                  },
                  {"OutFontTableStart", "OutFontTableEntry 5 1 \"\\x01\"", "OutFontTableEnd"}, kEndLines},
        TableCase{"EndsAfterTheZeroOfAOneByteName",
                  [](DocumentBuilder &d) { d.Font(Entry(5, "\x01")); },
                  {"OutFontTableStart", "OutFontTableEntry 5 1 \"standard\"", "OutFontTableEnd"}, kEndLines}),
    NameOf<TableCase>);

// ---- Printer-font slots -----------------------------------------------------------
//
// Slots follow the positions in the table, short entries included. F1 with
// operand n makes slot n current; its font number and size reach the host
// where they differ from those last sent (0 and 100 at the start).

struct SlotCase {
    const char *name;
    std::function<void(DocumentBuilder &)> table;
    uint8_t slot;
    Lines switched;  // what the F1 switch sends
};
std::ostream &operator<<(std::ostream &out, const SlotCase &c) { return out << c.name; }

class PrinterFontSlot : public ::testing::TestWithParam<SlotCase> {};

TEST_P(PrinterFontSlot, HoldsTheEntryAtItsPosition) {
    const SlotCase &c = GetParam();
    DocumentBuilder doc;
    c.table(doc);
    doc.FontSwitch(c.slot).Text("a").End();
    Lines body;
    PreludeAndBodyOf(doc.Build(), &body);
    EXPECT_EQ(body, Join({c.switched, {"OutChar 97"}, kEndLines}));
}

const Lines kNine = {"OutFontChange 9", "OutCharSize 24"};
// A slot no full entry filled: font 0 of the fresh block, size 0 from the open.
const Lines kUnfilled = {"OutCharSize 0"};

DocumentBuilder &ShortThenNine(DocumentBuilder &d, uint16_t leadWord) {
    return d.ShortFont(leadWord).Font(Entry(9, "Nine", 120));
}
DocumentBuilder &NineWithLead(DocumentBuilder &d, uint16_t leadWord) {
    FontEntry entry = Entry(9, "Nine", 120);
    entry.leadWord = leadWord;
    return d.Font(entry);
}

INSTANTIATE_TEST_SUITE_P(
    Prelude, PrinterFontSlot,
    ::testing::Values(
        SlotCase{"FullEntryAfterAShortOneFillsSlotOne", [](DocumentBuilder &d) { ShortThenNine(d, 0); }, 1, kNine},
        SlotCase{"ShortEntryLeavesItsSlot", [](DocumentBuilder &d) { ShortThenNine(d, 0); }, 0, kUnfilled},
        SlotCase{"LeadWordTwoIsShort", [](DocumentBuilder &d) { ShortThenNine(d, 2); }, 1, kNine},
        SlotCase{"LeadWord8000IsShort", [](DocumentBuilder &d) { ShortThenNine(d, 0x8000); }, 1, kNine},
        SlotCase{"LeadWordFFFFIsShort", [](DocumentBuilder &d) { ShortThenNine(d, 0xFFFF); }, 1, kNine},
        SlotCase{"LeadWordThreeIsFull", [](DocumentBuilder &d) { NineWithLead(d, 3); }, 0, kNine},
        SlotCase{"LeadWord7FFFIsFull", [](DocumentBuilder &d) { NineWithLead(d, 0x7FFF); }, 0, kNine},
        SlotCase{"SlotPastTheLastEntry", [](DocumentBuilder &d) { NineWithLead(d, 3); }, 5, kUnfilled}),
    NameOf<SlotCase>);

// The flag word's bits 0 and 1 become attribute bits 0x08 and 0x04 of the
// slot (codes 11 and 10); its other bits are not used.
struct FlagCase {
    const char *name;
    uint16_t flagWord;
    Lines switched;
};
std::ostream &operator<<(std::ostream &out, const FlagCase &c) { return out << c.name; }

class PrinterFontFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(PrinterFontFlags, GiveTheSlotsAttributeBits) {
    const FlagCase &c = GetParam();
    FontEntry entry = Entry(0, "Plain");
    entry.flagWord = c.flagWord;
    Lines body;
    PreludeAndBodyOf(DocumentBuilder().Font(entry).FontSwitch(0x00).Text("a").End().Build(), &body);
    EXPECT_EQ(body, Join({c.switched, {"OutChar 97"}, kEndLines}));
}

INSTANTIATE_TEST_SUITE_P(
    Prelude, PrinterFontFlags,
    ::testing::Values(FlagCase{"BitZero", 1, {"OutSetting 8 11 1 0"}},
                      FlagCase{"BitOne", 2, {"OutSetting 8 10 1 0"}},
                      FlagCase{"BothBits", 3, {"OutSetting 8 11 1 0", "OutSetting 8 10 1 0"}},
                      FlagCase{"OnlyOtherBits", 0xFC, {}},
                      FlagCase{"AllBits", 0xFFFF, {"OutSetting 8 11 1 0", "OutSetting 8 10 1 0"}}),
    NameOf<FlagCase>);

}  // namespace
