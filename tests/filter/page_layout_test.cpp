// Page layout records (F4): what reaches the host outside line mode, the
// columns the record leaves for line records and tabs, and a record met in
// the middle of a laid-out line, which either pads the line to its new left
// column or ends it. No host call carries the columns, so the cases show
// them through a line record's leading spaces, a later record's padding,
// tab stop positions (measured from the margin) or the column probe of
// layout_trace_helpers.h.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layout_trace_helpers.h"

namespace {

using swdoc::DocumentBuilder;
using swtest::layout::Chars;
using swtest::layout::ExpectBodies;
using swtest::layout::Join;
using swtest::layout::Joined;
using swtest::layout::kTwipsPerColumn;
using swtest::layout::Lines;
using swtest::layout::ProbeColumn;
using swtest::layout::ProbeLines;
using swtest::layout::Repeat;
using swtest::layout::TabStopLines;

constexpr uint8_t kIndentedLine = 1;   // line kind that takes the first-line indent
constexpr uint8_t kTakesIndent = 0x01; // line flag

std::string Setting(int selector, int value) {
    return selector == 13 ? "OutSetting 13 0 0 " + std::to_string(value)
                          : "OutSetting " + std::to_string(selector) + " " + std::to_string(value) + " 0 0";
}
std::string Spacing(int twips) { return "OutSpacing 3 " + std::to_string(twips) + " 0 0"; }
Lines Spaces(int count) { return Repeat("OutChar 32", count); }

// A line record that turns line mode on and pads nothing.
DocumentBuilder &PlainLineRecord(DocumentBuilder &doc) { return doc.LineRecord(0, 1, /*padOption=*/1); }
// A line record that sends the first-line indent as spaces.
DocumentBuilder &IndentedLineRecord(DocumentBuilder &doc) {
    return doc.LineRecord(kIndentedLine, 1, 0, kTakesIndent);
}
DocumentBuilder &RulerAt(DocumentBuilder &doc, int column) {
    return doc.Ruler({{1, static_cast<int16_t>(column * kTwipsPerColumn)}});
}

// Indent 720, left margin 1440, right margin 10800, alignment byte 0,
// spacing byte 2: indentCol 15, leftCol 10, layoutRightCol 75, lineCol 10.
DocumentBuilder &TheRecord(DocumentBuilder &doc) { return doc.PageLayout(720, 0, 1440, 10800, 0, 2); }
const Lines kTheRecordSends = {Setting(13, 720), Setting(12, 4), Spacing(240)};

TEST(PageLayout, OutsideLineModeSendsTheLayoutAndSetsTheColumns) {
    ExpectBodies({
        {"first-line indent 15 - 10 columns", [](DocumentBuilder &d) { IndentedLineRecord(TheRecord(d)).Text("a"); },
         Join({kTheRecordSends, Spaces(5), {"OutChar 97"}})},
        {"tab stops measured from margin 1440", [](DocumentBuilder &d) { RulerAt(TheRecord(d), 5); },
         Join({kTheRecordSends, TabStopLines({{1, -720}})})},
        // lineCol 10: in line mode a record with left column 10 pads the
        // line, one with left column 9 no longer fits it.
        {"line column 10 lets left column 10 go on",
         [](DocumentBuilder &d) { PlainLineRecord(TheRecord(d)).PageLayout(720, 0, 1440, 10800, 0, 2); },
         Join({kTheRecordSends, Spaces(10)})},
        {"line column 10 ends the line at left column 9",
         [](DocumentBuilder &d) { PlainLineRecord(TheRecord(d)).PageLayout(720, 0, 1296, 10800, 0, 2); },
         Join({kTheRecordSends, {"OutBreak 1 0"}})},
        // A line record right after a record of the same line pads from the
        // right column to the left one: 80 - 75.
        {"right column 75 truncated from 10943 twips",
         [](DocumentBuilder &d) { d.PageLayout(0, 0, 11520, 10943, 1, 2).LineRecord(0, 1, 0); },
         Join({{Setting(12, 1), Spacing(240)}, Spaces(5)})},
        {"the same record again sends no indent",
         [](DocumentBuilder &d) { TheRecord(TheRecord(d)); },
         Join({kTheRecordSends, {Setting(12, 4), Spacing(240)}})},
        // Columns above 255 keep their low 8 bits: 38304 twips is column 266.
        {"a left margin of 36864 twips or more wraps its column",
         [](DocumentBuilder &d) { PlainLineRecord(d).PageLayout(0, 0, 38304, 65535, 1, 2); }, Spaces(10)},
    });
}

TEST(PageLayout, IndentBecomesWholeColumnsAfterTheLeftColumn) {
    struct IndentCase {
        int16_t indent;
        uint16_t leftMargin;
        int spaces;
    };
    // A part column counts as one. A negative indent reaches the host with
    // its sign but gives no spaces: with left column 0 a column taken from
    // the sign would show as some 250 spaces.
    const IndentCase cases[] = {
        {100, 1440, 1}, {1, 1440, 1}, {144, 1440, 1}, {145, 1440, 2}, {720, 0, 5},
        {0, 1440, 0},   {-360, 0, 0}, {-1, 0, 0},     {-32768, 0, 0},
    };
    for (const IndentCase &c : cases) {
        SCOPED_TRACE(c.indent);
        DocumentBuilder doc;
        IndentedLineRecord(doc.PageLayout(c.indent, 0, c.leftMargin, 10800, 1, 2)).Text("a").End();
        Lines sends = c.indent != 0 ? Lines{Setting(13, c.indent)} : Lines{};
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)),
                  Joined(Join({sends, {Setting(12, 1), Spacing(240)}, Spaces(c.spaces), {"OutChar 97"}})));
    }
}

TEST(PageLayout, AlignmentAndSpacingBytes) {
    const struct {
        uint8_t alignmentByte;
        int alignment;
    } alignments[] = {{0, 4}, {1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 1}, {255, 1}};
    for (const auto &a : alignments) {
        SCOPED_TRACE(int(a.alignmentByte));
        DocumentBuilder doc;
        doc.PageLayout(0, 0, 720, 10800, a.alignmentByte, 2).End();
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined({Setting(12, a.alignment), Spacing(240)}));
    }
    for (uint8_t spacingByte : {0, 1, 2, 255}) {
        SCOPED_TRACE(int(spacingByte));
        DocumentBuilder doc;
        doc.PageLayout(0, 0, 720, 10800, 1, spacingByte).End();
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined({Setting(12, 1), Spacing(spacingByte * 120)}));
    }
}

TEST(PageLayout, InLineModePadsToTheNewLeftColumnOrEndsTheLine) {
    ExpectBodies({
        // lineCol 5 from the first line (the 0x00 keeps line mode), column 3:
        // seven spaces up to column 10; the tab from there finds stop 12.
        {"line column 5, column 3, left column 10: seven spaces",
         [](DocumentBuilder &d) {
             d.Ruler({{1, 10 * 144}, {1, 12 * 144}});
             PlainLineRecord(d).PageLayout(0, 0, 720, 10800, 1, 2).LineEnd();
             d.Text("abc").PageLayout(0, 0, 1440, 10800, 1, 2).Tab();
             ProbeColumn(d);
         },
         Join({TabStopLines({{1, 720}, {1, 1008}}), Spaces(5), {"OutBreak 1 0"},
              Chars("abc"), Spaces(7), {"OutSpecial 1"}, ProbeLines(12)})},
        {"column already past the left column: no spaces",
         [](DocumentBuilder &d) {
             PlainLineRecord(d).Text("abcdefghijkl").PageLayout(0, 0, 1440, 10800, 1, 2);
             ProbeColumn(d);
         },
         Join({Chars("abcdefghijkl"), ProbeLines(12)})},
        // The margin left is the smaller of the record's and the one the
        // previous record of the call left (2880): 1440, measured by a ruler.
        {"a left column below the line's ends it with the smaller margin",
         [](DocumentBuilder &d) {
             PlainLineRecord(d).PageLayout(0, 0, 2880, 10800, 1, 2).Text("a").PageLayout(0, 0, 1440, 10800, 1, 2);
             RulerAt(d, 10);
         },
         Join({Spaces(20), {"OutChar 97", "OutBreak 1 0"}, TabStopLines({{1, 0}})})},
        {"a line that does not fit keeps the earlier, smaller margin",
         [](DocumentBuilder &d) {
             PlainLineRecord(d).PageLayout(0, 0, 1440, 10800, 1, 2).Text("a").PageLayout(0, 0, 4320, 1440, 1, 2);
             RulerAt(d, 10);
         },
         Join({Spaces(10), {"OutChar 97", "OutBreak 1 0"}, TabStopLines({{1, 0}})})},
        {"the call's starting margin counts as the previous one",
         [](DocumentBuilder &d) {
             PlainLineRecord(d).Text("abc").PageLayout(0, 0, 1440, 0, 1, 2);
             RulerAt(d, 10);
         },
         Join({Chars("abc"), {"OutBreak 1 0"}, TabStopLines({{1, 720}})})},
        // Column 80 lies beyond right column 75; line mode ends with the
        // line, so the paragraph end after it breaks the next line.
        {"column 80 beyond right column 75 ends the line",
         [](DocumentBuilder &d) {
             RulerAt(d, 80);
             PlainLineRecord(d).Tab().PageLayout(0, 0, 1440, 10800, 1, 2).Text("b").ParagraphEnd().Text("c");
         },
         Join({TabStopLines({{1, 10800}}),
              {"OutSpecial 1", "OutBreak 1 0", "OutChar 98", "OutBreak 1 0", "OutChar 99"}})},
        {"column 75 still fits and line mode goes on",
         [](DocumentBuilder &d) {
             RulerAt(d, 75);
             PlainLineRecord(d).Tab().PageLayout(0, 0, 1440, 10800, 1, 2).Text("b").ParagraphEnd().Text("c");
         },
         Join({TabStopLines({{1, 10080}}), {"OutSpecial 1", "OutChar 98", "OutChar 99"}})},
        // Only a changed indent is sent when the line ends; alignment and
        // spacing wait. The next record outside line mode finds the indent
        // already sent.
        {"a line ended by a record sends only a changed indent",
         [](DocumentBuilder &d) {
             PlainLineRecord(d).Text("abc").PageLayout(360, 0, 720, 0, 2, 3).PageLayout(360, 0, 720, 10800, 2, 3);
         },
         Join({Chars("abc"), {Setting(13, 360), "OutBreak 1 0"},
              {Setting(12, 2), Spacing(360)}})},
        {"a line that goes on sends nothing of the layout",
         [](DocumentBuilder &d) { PlainLineRecord(d).PageLayout(360, 0, 720, 10800, 2, 3).Text("a"); },
         Join({Spaces(5), {"OutChar 97"}})},
    });
}

// In line mode the record's alignment, spacing and indent are only stored;
// the next call's opening announcements carry them.
TEST(PageLayout, InLineModeTheNextCallAnnouncesTheLayout) {
    DocumentBuilder doc;
    PlainLineRecord(doc).PageLayout(360, 0, 1440, 10800, 0, 3).Text("a").LineEnd();
    doc.Text("b").End();
    swhost::DriveOptions options;
    options.breakEvery = 1;
    Lines trace = swtest::TraceLinesOf(doc.Build(), options);
    Lines firstCall = swtest::layout::BodyLines(trace);
    ASSERT_GE(firstCall.size(), 12u);
    EXPECT_EQ(Joined(Lines(firstCall.begin(), firstCall.begin() + 12)),
              Joined(Join({Spaces(10), {"OutChar 97", "OutBreak 1 0"}})));
    ASSERT_GE(firstCall.size(), 16u);
    EXPECT_EQ(Joined(Lines(firstCall.begin() + 12, firstCall.begin() + 16)),
              Joined({"VwStreamRead -> 1", Setting(12, 4), Spacing(360), Setting(13, 360)}));
}

// A record that the end of the data cuts short: a missing byte operand is
// 0xFF (alignment 1, spacing 255 x 120), a missing word 0xFFFF (right
// column 455, so the line at column 1 still fits and is padded to 10).
TEST(PageLayout, CutShortByTheEndOfTheData) {
    const struct {
        const char *name;
        bool lineMode;
        swdoc::Bytes operands;
        Lines expected;
    } cases[] = {
        {"before the spacing byte", false, {0, 0, 0, 0, 0xD0, 0x02, 0x30, 0x2A, 2},
         {Setting(12, 2), Spacing(30600)}},
        {"before the alignment byte", false, {0, 0, 0, 0, 0xD0, 0x02, 0x30, 0x2A}, {Setting(12, 1), Spacing(30600)}},
        {"before the right margin, in line mode", true, {0, 0, 0, 0, 0xA0, 0x05}, Spaces(9)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder doc;
        doc.Text("a");
        if (c.lineMode) PlainLineRecord(doc);
        doc.Code(SW_CODE_PAGE_LAYOUT).Raw(c.operands);
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined(Join({{"OutChar 97"}, c.expected})));
    }
}

}  // namespace
