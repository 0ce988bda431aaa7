// Line records and their leading spaces, the line ends inside header/footer
// texts, the section start, attributes switched off around texts, and the
// level state at the end of a paragraph.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core_trace_helpers.h"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using swdoc::DocumentBuilder;
using swdoc::LineRecordFields;
using swtest::AfterSectionStart;
using swtest::BodyLinesOf;
using swtest::FirstCallOpening;
using swtest::Join;
using swtest::Lines;
using swtest::Spaces;

const Lines kEndLines = {"OutBreak 2 0", "VwStreamRead -> 65535"};
const Lines kBreak = {"OutBreak 1 0"};
const Lines kBreakAhead = {"OutSpecial 4", "OutBreak 1 0"};

template <typename Case>
std::string NameOf(const ::testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

// ---- Leading spaces of a line record -----------------------------------------
//
// A page layout record on a line of its own sets leftCol and indentCol; the
// line record of the next line sends the first-line indent as spaces. A
// second layout record later in that line (in line mode, left margin column
// 20) pads up to its margin, which shows the column the spaces left.

struct IndentCase {
    const char *name;
    int16_t indentTw;
    uint16_t leftMarginTw;
    LineRecordFields record;
    int spaces;
};
std::ostream &operator<<(std::ostream &out, const IndentCase &c) { return out << c.name; }

class LineRecordIndent : public ::testing::TestWithParam<IndentCase> {};

TEST_P(LineRecordIndent, SendsTheFirstLineIndentAsSpaces) {
    const IndentCase &c = GetParam();
    const swdoc::Bytes doc = DocumentBuilder()
                                 .PageLayout(c.indentTw, 0, c.leftMarginTw, 10800, 1, 2)
                                 .LineEnd()
                                 .LineRecord(c.record)
                                 .Text("x")
                                 .PageLayout(0, 0, 2880, 14400, 1, 2)
                                 .End()
                                 .Build();
    Lines layout;
    if (c.indentTw != 0) layout.push_back("OutSetting 13 0 0 " + std::to_string(c.indentTw));
    layout.insert(layout.end(), {"OutSetting 12 1 0 0", "OutSpacing 3 240 0 0"});

    EXPECT_EQ(BodyLinesOf(doc),
              Join({layout, kBreak, Spaces(c.spaces), {"OutChar 120"}, Spaces(20 - c.spaces - 1), kEndLines}));
}

LineRecordFields Record(uint8_t lineKind, uint8_t lineFlags, uint8_t padOption = 0) {
    LineRecordFields fields;
    fields.lineKind = lineKind;
    fields.lineFlags = lineFlags;
    fields.padOption = padOption;
    return fields;
}

// Left margin 720 is column 5; the indent adds its columns, a part column
// counting as a whole one.
INSTANTIATE_TEST_SUITE_P(
    LineRecords, LineRecordIndent,
    ::testing::Values(IndentCase{"ThreeColumns", 432, 720, Record(1, 0x01), 3},
                      IndentCase{"PartColumnCountsAsOne", 100, 720, Record(1, 0x01), 1},
                      IndentCase{"OneTwipPastAColumn", 145, 720, Record(1, 0x01), 2},
                      IndentCase{"OtherFlagBitsToo", 432, 720, Record(1, 0xFF), 3},
                      IndentCase{"PadOptionDoesNotMatter", 432, 720, Record(1, 0x01, 1), 3},
                      IndentCase{"NoLeftMargin", 288, 0, Record(1, 0x01), 2},
                      IndentCase{"FlagBitClear", 432, 720, Record(1, 0xFE), 0},
                      IndentCase{"KindZero", 432, 720, Record(0, 0x01), 0},
                      IndentCase{"KindTwo", 432, 720, Record(2, 0x01), 0},
                      IndentCase{"NoIndent", 0, 720, Record(1, 0x01), 0},
                      IndentCase{"NegativeIndent", -288, 720, Record(1, 0x01), 0}),
    NameOf<IndentCase>);

// A layout record earlier in the same line: a kind 0 record without padding
// option sends the spaces by which the left margin column passes the right
// margin column, and nothing when it does not.
struct SameLineLayoutCase {
    const char *name;
    uint16_t leftMarginTw, rightMarginTw;
    LineRecordFields record;
    int spaces;
};
std::ostream &operator<<(std::ostream &out, const SameLineLayoutCase &c) { return out << c.name; }

class LineRecordAfterLayout : public ::testing::TestWithParam<SameLineLayoutCase> {};

TEST_P(LineRecordAfterLayout, PadsFromTheRightMarginColumn) {
    const SameLineLayoutCase &c = GetParam();
    const swdoc::Bytes doc = DocumentBuilder()
                                 .PageLayout(0, 0, c.leftMarginTw, c.rightMarginTw, 1, 2)
                                 .LineRecord(c.record)
                                 .Text("x")
                                 .End()
                                 .Build();
    EXPECT_EQ(BodyLinesOf(doc), Join({{"OutSetting 12 1 0 0", "OutSpacing 3 240 0 0"}, Spaces(c.spaces),
                                      {"OutChar 120"}, kEndLines}));
}

INSTANTIATE_TEST_SUITE_P(
    LineRecords, LineRecordAfterLayout,
    ::testing::Values(SameLineLayoutCase{"LeftBeyondRight", 1440, 720, Record(0, 0), 5},
                      SameLineLayoutCase{"LeftBelowRight", 720, 10800, Record(0, 0), 0},
                      SameLineLayoutCase{"PaddingOptionSet", 1440, 720, Record(0, 0, 1), 0},
                      SameLineLayoutCase{"KindOne", 1440, 720, Record(1, 0), 0}),
    NameOf<SameLineLayoutCase>);

// ---- Empty lines inside header/footer text ------------------------------------
//
// A 0x00 in a definition's text ends a line only when the line holds a byte
// or a 0x00 of the body or of a text block came earlier in the call.

struct EmptyLineCase {
    const char *name;
    std::function<void(DocumentBuilder &)> before;
    std::string first, second;
    Lines lines;
};
std::ostream &operator<<(std::ostream &out, const EmptyLineCase &c) { return out << c.name; }

class HeaderFooterEmptyLine : public ::testing::TestWithParam<EmptyLineCase> {};

TEST_P(HeaderFooterEmptyLine, KeepsItsBreakOnlyAfterALineEndOfTheCall) {
    const EmptyLineCase &c = GetParam();
    DocumentBuilder doc;
    c.before(doc);
    doc.HeaderFooter(c.first, c.second).End();
    EXPECT_EQ(BodyLinesOf(doc.Build()), Join({c.lines, kEndLines}));
}

const Lines kTextWithEmptyLine = {"OutChar 98", "OutBreak 1 0", "OutChar 99", "OutBreak 1 0",
                                  "OutChar 100", "OutBreak 1 0"};
const Lines kTextWithEmptyLineKept = {"OutChar 98", "OutBreak 1 0", "OutBreak 1 0", "OutChar 99",
                                      "OutBreak 1 0", "OutChar 100", "OutBreak 1 0"};

INSTANTIATE_TEST_SUITE_P(
    LineRecords, HeaderFooterEmptyLine,
    ::testing::Values(
        EmptyLineCase{"AtTheSectionStart", [](DocumentBuilder &) {}, "b\0\0c"s, "d", kTextWithEmptyLine},
        EmptyLineCase{"AfterABodyLineEnd", [](DocumentBuilder &d) { d.Text("a").LineEnd(); }, "b\0\0c"s, "d",
                      Join({{"OutChar 97"}, kBreak, kBreakAhead, kTextWithEmptyLineKept})},
        EmptyLineCase{"AfterATextBlock", [](DocumentBuilder &d) { d.TextBlock("a"); }, "b\0\0c"s, "d",
                      Join({kBreak, {"OutChar 97"}, kBreak, kBreakAhead, kTextWithEmptyLineKept})},
        EmptyLineCase{"AfterAParagraphEnd", [](DocumentBuilder &d) { d.Text("a").ParagraphEnd(); }, "b\0\0c"s,
                      "d", Join({{"OutChar 97"}, kBreak, kBreakAhead, kTextWithEmptyLine})},
        EmptyLineCase{"AfterABreakCode", [](DocumentBuilder &d) { d.Text("a").Code(SW_CODE_BREAK); }, "b\0\0c"s,
                      "d", Join({{"OutChar 97"}, kBreakAhead, kBreakAhead, kTextWithEmptyLine})},
        EmptyLineCase{"AfterAnotherDefinition", [](DocumentBuilder &d) { d.HeaderFooter("a\0"s, "e"); },
                      "b\0\0c"s, "d",
                      Join({{"OutChar 97"}, kBreak, {"OutChar 101"}, kBreak, kBreakAhead, kTextWithEmptyLine})},
        // An empty first text: its 0x00 is the whole line.
        EmptyLineCase{"EmptyFirstTextAtTheSectionStart", [](DocumentBuilder &) {}, "", "d",
                      {"OutChar 100", "OutBreak 1 0"}},
        EmptyLineCase{"EmptyFirstTextAfterABodyLineEnd", [](DocumentBuilder &d) { d.Text("a").LineEnd(); }, "",
                      "d", Join({{"OutChar 97"}, kBreak, kBreakAhead, kBreak, {"OutChar 100"}, kBreak})}),
    NameOf<EmptyLineCase>);

// ---- Texts of ten bytes ------------------------------------------------------

struct TenByteCase {
    const char *name;
    swdoc::HeaderFooterRecord record;
    Lines lines;
};
std::ostream &operator<<(std::ostream &out, const TenByteCase &c) { return out << c.name; }

class HeaderFooterTenBytes : public ::testing::TestWithParam<TenByteCase> {};

TEST_P(HeaderFooterTenBytes, NoZeroEndsALineWhileTheTextIsTenBytesLong) {
    const TenByteCase &c = GetParam();
    const swdoc::Bytes doc = DocumentBuilder().Text("a").LineEnd().HeaderFooter(c.record).Text("z").End().Build();
    EXPECT_EQ(BodyLinesOf(doc), Join({{"OutChar 97", "OutBreak 1 0"}, c.lines, {"OutChar 122"}, kEndLines}));
}

swdoc::HeaderFooterRecord Definition(std::string first, std::string second, bool terminate = true) {
    swdoc::HeaderFooterRecord record;
    record.first = std::move(first);
    record.second = std::move(second);
    record.terminateTexts = terminate;
    return record;
}

INSTANTIATE_TEST_SUITE_P(
    LineRecords, HeaderFooterTenBytes,
    ::testing::Values(
        // The first text's closing 0x00 already sees the second text's length.
        TenByteCase{"OnlyTheSecondText",
                    Definition("bc", "DEF\0GHIJK"s),
                    Join({kBreakAhead,
                          {"OutChar 98", "OutChar 99", "OutChar 68", "OutChar 69", "OutChar 70", "OutChar 71",
                           "OutChar 72", "OutChar 73", "OutChar 74", "OutChar 75"}})},
        // An empty second text: the first text's 0x00 ends the definition,
        // judged with the empty text's length.
        TenByteCase{"FirstTextThenAnEmptyOne",
                    Definition("bcdefghij\0"s, "", false),
                    {"OutChar 98", "OutChar 99", "OutChar 100", "OutChar 101", "OutChar 102", "OutChar 103",
                     "OutChar 104", "OutChar 105", "OutChar 106", "OutBreak 1 0"}}),
    NameOf<TenByteCase>);

// ---- The section start -----------------------------------------------------------
//
// Until a byte goes through the printable path, a definition breaks nothing
// before its first text. Spaces, control bytes, literals and line ends print
// without that path; a text block's characters go through it.

struct SectionStartCase {
    const char *name;
    std::function<void(DocumentBuilder &)> before;
    Lines sent;
    bool breaksBeforeText;
};
std::ostream &operator<<(std::ostream &out, const SectionStartCase &c) { return out << c.name; }

class HeaderFooterAtSectionStart : public ::testing::TestWithParam<SectionStartCase> {};

TEST_P(HeaderFooterAtSectionStart, BreaksBeforeItsTextOnlyOnceSomethingWasPrinted) {
    const SectionStartCase &c = GetParam();
    DocumentBuilder doc;
    c.before(doc);
    doc.HeaderFooter("t", "u").End();
    EXPECT_EQ(BodyLinesOf(doc.Build()),
              Join({c.sent, c.breaksBeforeText ? kBreakAhead : Lines{},
                    {"OutChar 116", "OutBreak 1 0", "OutChar 117", "OutBreak 1 0"}, kEndLines}));
}

INSTANTIATE_TEST_SUITE_P(
    LineRecords, HeaderFooterAtSectionStart,
    ::testing::Values(
        SectionStartCase{"Nothing", [](DocumentBuilder &) {}, {}, false},
        SectionStartCase{"SpaceByte", [](DocumentBuilder &d) { d.Space(); }, {"OutSpecial 6"}, false},
        SectionStartCase{"ControlByte", [](DocumentBuilder &d) { d.Byte(0x01); }, {"OutChar 1"}, false},
        SectionStartCase{"Tilde", [](DocumentBuilder &d) { d.Byte(0x7E); }, {"OutChar 126"}, false},
        SectionStartCase{"HighByte", [](DocumentBuilder &d) { d.Byte(0x80); }, {"OutChar 128"}, false},
        SectionStartCase{"SpaceCode", [](DocumentBuilder &d) { d.Code(SW_CODE_SPACE_E4); }, {"OutChar 32"}, false},
        SectionStartCase{"Literal", [](DocumentBuilder &d) { d.Literal('A'); }, {"OutChar 65"}, false},
        SectionStartCase{"CodeF6", [](DocumentBuilder &d) { d.Code(SW_CODE_CHAR_F6); }, {"OutChar 246"}, false},
        SectionStartCase{"LineEnd", [](DocumentBuilder &d) { d.LineEnd(); }, kBreak, false},
        SectionStartCase{"Printable", [](DocumentBuilder &d) { d.Text("A"); }, {"OutChar 65"}, true},
        SectionStartCase{"TextBlock", [](DocumentBuilder &d) { d.TextBlock("a"); },
                         Join({kBreak, {"OutChar 97"}, kBreak}), true}),
    NameOf<SectionStartCase>);

// ---- Attributes around texts ---------------------------------------------------
//
// Slot 0 is a bold printer font of font number 7; F1 0x00 or the field code
// %[0] switches to it.

struct AttributeCase {
    const char *name;
    std::function<void(DocumentBuilder &)> body;
    Lines lines;
};
std::ostream &operator<<(std::ostream &out, const AttributeCase &c) { return out << c.name; }

class AttributesAroundTexts : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributesAroundTexts, AreSwitchedOffBeforeTheTextsBreaks) {
    const AttributeCase &c = GetParam();
    swdoc::FontEntry bold;
    bold.fontNumber = 7;
    bold.attributeWord = 0x0C00;
    bold.name = "Bold";
    DocumentBuilder doc;
    doc.Font(bold);
    c.body(doc);
    doc.End();
    EXPECT_EQ(AfterSectionStart(swtest::TraceLinesOf(doc.Build())),
              Join({{"OutFontTableStart", "OutFontTableEntry 7 1 \"Bold\"", "OutFontTableEnd"}, FirstCallOpening(),
                    c.lines, kEndLines}));
}

const Lines kBoldOn = {"OutSetting 8 2 1 0", "OutFontChange 7"};
const Lines kBoldOff = {"OutSetting 8 2 0 0"};

INSTANTIATE_TEST_SUITE_P(
    LineRecords, AttributesAroundTexts,
    ::testing::Values(
        AttributeCase{"TextBlock",
                      [](DocumentBuilder &d) { d.FontSwitch(0x00).Text("a").TextBlock("t").Text("b"); },
                      Join({kBoldOn, {"OutChar 97"}, kBoldOff, kBreak, {"OutChar 116"}, kBreak, {"OutChar 98"}})},
        AttributeCase{"HeaderFooter",
                      [](DocumentBuilder &d) { d.FontSwitch(0x00).Text("a").HeaderFooter("t", "u").Text("b"); },
                      Join({kBoldOn, {"OutChar 97"}, kBoldOff, kBreakAhead, {"OutChar 116"}, kBreak,
                            {"OutChar 117"}, kBreak, {"OutChar 98"}})},
        AttributeCase{"SwitchedOnInsideEachText",
                      [](DocumentBuilder &d) { d.HeaderFooter("%[0]a", "%[0]b").Text("c"); },
                      Join({kBoldOn, {"OutChar 97"}, kBoldOff, kBreak, {"OutSetting 8 2 1 0", "OutChar 98"},
                            kBoldOff, kBreak, {"OutChar 99"}})},
        AttributeCase{"SwitchedOnInsideATextBlock",
                      [](DocumentBuilder &d) { d.TextBlock("%[0]t").Text("b"); },
                      Join({kBreak, kBoldOn, {"OutChar 116"}, kBoldOff, kBreak, {"OutChar 98"}})}),
    NameOf<AttributeCase>);

// ---- Level state at the end of a paragraph -------------------------------------
//
// A kind-2 tab record at level 0 leaves its column (5) for the level; EF
// clears that column for the level of the last line record. A level word of 0
// names level 255, so EF leaves level 0's column alone. After a tab at level
// 1, a tab at level 0 at the start of a line starts from level 0's column:
// 5 gives the stop at 10, a cleared 0 the stop at 5. A layout record then pads
// the line to column 20.

struct LevelCase {
    const char *name;
    uint16_t levelWordAtParagraphEnd;
    int columnReached;
};
std::ostream &operator<<(std::ostream &out, const LevelCase &c) { return out << c.name; }

class ParagraphEndLevelState : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ParagraphEndLevelState, ClearsOnlyTheColumnOfANamedLevel) {
    const LevelCase &c = GetParam();
    const swdoc::Bytes doc = DocumentBuilder()
                                 .Ruler({{1, 720}, {1, 1440}, {1, 2160}})
                                 .LineRecord(0, 1)
                                 .TabRecord(2)
                                 .LineRecord(0, c.levelWordAtParagraphEnd)
                                 .ParagraphEnd()
                                 .LineRecord(0, 2)
                                 .TabRecord(2)
                                 .LineRecord(0, 1)
                                 .LineEnd()
                                 .TabRecord(2)
                                 .PageLayout(0, 0, 2880, 14400, 1, 2)
                                 .End()
                                 .Build();
    const Lines ruler = {"OutSetting 21 0 0 0", "OutTabStop 1 46 0 0", "OutTabStop 1 46 0 720",
                         "OutTabStop 1 46 0 1440", "OutSetting 23 0 0 0"};
    EXPECT_EQ(BodyLinesOf(doc), Join({ruler, {"OutSpecial 1", "OutSpecial 1", "OutBreak 1 0", "OutSpecial 1"},
                                      Spaces(20 - c.columnReached), kEndLines}));
}

INSTANTIATE_TEST_SUITE_P(LineRecords, ParagraphEndLevelState,
                         ::testing::Values(LevelCase{"LevelZeroIsCleared", 1, 5},
                                           LevelCase{"LevelWordZeroClearsNothing", 0, 10}),
                         NameOf<LevelCase>);

}  // namespace
