// Tab stops: how a ruler's stops reach the host, and how the tab code FA,
// the tab record E2 (with its per-level columns) and the tab variant FB move
// the filter's column. The column is made visible with the probe of
// layout_trace_helpers.h: a page layout record in line mode pads up to its
// left column.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "layout_trace_helpers.h"

namespace {

using namespace std::string_view_literals;
using swdoc::DocumentBuilder;
using swdoc::RulerStop;
using swtest::layout::Chars;
using swtest::layout::EmptyRulers;
using swtest::layout::Join;
using swtest::layout::Joined;
using swtest::layout::kTwipsPerColumn;
using swtest::layout::Lines;
using swtest::layout::ProbeColumn;
using swtest::layout::ProbeLines;
using swtest::layout::TabStopLines;


RulerStop StopAt(int column, uint8_t kind = 1) {
    return {kind, static_cast<int16_t>(column * kTwipsPerColumn)};
}

// The lines a ruler of kind-1 stops at these columns sends under margin 720.
Lines RulerLines(std::initializer_list<int> columns) {
    std::vector<swtest::layout::SentStop> sent;
    for (int column : columns) sent.push_back({1, column * kTwipsPerColumn - 720});
    return TabStopLines(sent);
}
DocumentBuilder &RulerOf(DocumentBuilder &doc, std::initializer_list<int> columns) {
    std::vector<RulerStop> stops;
    for (int column : columns) stops.push_back(StopAt(column));
    return doc.Ruler(stops);
}

struct TabCase {
    const char *name;
    std::function<void(DocumentBuilder &)> body;
    Lines expected;
};

void ExpectBodies(const std::vector<TabCase> &cases) {
    for (const TabCase &c : cases) {
        SCOPED_TRACE(c.name);
        DocumentBuilder doc;
        c.body(doc);
        doc.End();
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)), Joined(c.expected));
    }
}

const Lines kTab = {"OutSpecial 1"};
const Lines kAbc = Chars("abc");
const Lines kXy = Chars("xy");

TEST(SendTabStops, PositionsFromTheLeftMarginAtSendingTime) {
    ExpectBodies({
        {"kinds 1 and 2 under margin 720",
         [](DocumentBuilder &d) { d.Ruler({StopAt(5, 1), StopAt(10, 2)}); },
         TabStopLines({{1, 0}, {4, 720}})},
        {"a stop at column 0 lies left of the margin", [](DocumentBuilder &d) { d.Ruler({StopAt(0)}); },
         TabStopLines({{1, -720}})},
        {"no stops: the pair of settings alone", [](DocumentBuilder &d) { d.Ruler({}); }, TabStopLines({})},
        // A page layout record outside line mode sends its settings; the
        // ruler read after it is measured from its margin 1440.
        {"a later margin counts",
         [](DocumentBuilder &d) { d.PageLayout(0, 0, 1440, 10800, 1, 2).Ruler({StopAt(5), StopAt(10)}); },
         Join({{"OutSetting 12 1 0 0", "OutSpacing 3 240 0 0"}, TabStopLines({{1, -720}, {1, 0}})})},
        // Number 40 is sent again when referred to, under the margin of then.
        {"a ruler sent again uses the margin of the second sending",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 39).Ruler({StopAt(10)}).PageLayout(0, 0, 1440, 10800, 1, 2).RulerRef(40);
         },
         Join({swtest::layout::EmptyRulerLines(39), RulerLines({10}), {"OutSetting 12 1 0 0", "OutSpacing 3 240 0 0"},
              TabStopLines({{1, 0}})})},
    });
}

TEST(TabCode, MovesToTheFirstStopBeyondInStoredOrder) {
    ExpectBodies({
        {"stops 5 and 10 in turn",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 10}).Tab();
             ProbeColumn(d.Tab());
         },
         Join({RulerLines({5, 10}), kTab, kTab, ProbeLines(10)})},
        {"one tab reaches 5",
         [](DocumentBuilder &d) { ProbeColumn(RulerOf(d, {5, 10}).Tab()); },
         Join({RulerLines({5, 10}), kTab, ProbeLines(5)})},
        {"at a stop the next one is taken",
         [](DocumentBuilder &d) { ProbeColumn(RulerOf(d, {5, 10}).Text("abcde").Tab()); },
         Join({RulerLines({5, 10}), Chars("abcde"), kTab, ProbeLines(10)})},
        {"unsorted stops: the first greater one wins",
         [](DocumentBuilder &d) { ProbeColumn(RulerOf(d, {10, 5}).Tab()); },
         Join({RulerLines({10, 5}), kTab, ProbeLines(10)})},
        {"no stop beyond: the column stays",
         [](DocumentBuilder &d) { ProbeColumn(RulerOf(d, {5}).Text("abcdefg").Tab()); },
         Join({RulerLines({5}), Chars("abcdefg"), kTab, ProbeLines(7)})},
        {"no ruler at all: the column stays",
         [](DocumentBuilder &d) { ProbeColumn(d.Text("abc").Tab()); }, Join({kAbc, kTab, ProbeLines(3)})},
    });
}

// Tab records of kind 2 keep, per level, the column the last one reached;
// outside line mode the next one starts there, whatever came in between.
// Stops 5, 6, 10, 15 tell the start columns 5 (giving 6) and 7 (giving 10)
// apart.
TEST(TabRecord, LevelTabsStartFromTheLevelColumn) {
    ExpectBodies({
        {"outside line mode the second starts from the level's column",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 6, 10, 15}).Text("abc").TabRecord(2).Text("xy").TabRecord(2);
             ProbeColumn(d);
         },
         Join({RulerLines({5, 6, 10, 15}), kAbc, kTab, kXy, kTab, ProbeLines(6)})},
        {"with stops 5, 10, 15 the second gives 10",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 10, 15}).Text("abc").TabRecord(2).Text("xy").TabRecord(2);
             ProbeColumn(d);
         },
         Join({RulerLines({5, 10, 15}), kAbc, kTab, kXy, kTab, ProbeLines(10)})},
        {"in line mode the second starts from the column",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 6, 10, 15}).LineRecord(0, 1, 1).Text("abc").TabRecord(2).Text("xy").TabRecord(2);
             ProbeColumn(d);
         },
         Join({RulerLines({5, 6, 10, 15}), kAbc, kTab, kXy, kTab, ProbeLines(10)})},
        // The body 0x00 read in line mode keeps line mode for the call, and
        // the next line starts at column 0.
        {"in line mode at column 0 it starts from the level's column",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 6, 10, 15}).LineRecord(0, 1, 1).Text("abc").TabRecord(2).LineEnd().TabRecord(2);
             ProbeColumn(d);
         },
         Join({RulerLines({5, 6, 10, 15}), kAbc, kTab, {"OutBreak 1 0"}, kTab, ProbeLines(6)})},
        {"the level state carries over a line end",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 6, 10, 15}).Text("abc").TabRecord(2).LineEnd().Text("abcdefg").TabRecord(2);
             ProbeColumn(d);
         },
         Join({RulerLines({5, 6, 10, 15}), kAbc, kTab, {"OutBreak 1 0"}, Chars("abcdefg"), kTab,
              ProbeLines(6)})},
        {"the end of paragraph clears it",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 6, 10, 15}).Text("abc").TabRecord(2).ParagraphEnd().Text("abcdefg").TabRecord(2);
             ProbeColumn(d);
         },
         Join({RulerLines({5, 6, 10, 15}), kAbc, kTab, {"OutBreak 1 0"}, Chars("abcdefg"), kTab,
              ProbeLines(10)})},
        // The second starts from the level's column 7 and, finding no stop
        // beyond, leaves the column there: back from 8 to 7.
        {"no stop beyond: the start column is the result",
         [](DocumentBuilder &d) {
             RulerOf(d, {5, 6}).Text("abcdefg").TabRecord(2).Text("x").TabRecord(2);
             ProbeColumn(d);
         },
         Join({RulerLines({5, 6}), Chars("abcdefg"), kTab, {"OutChar 120"}, kTab, ProbeLines(7)})},
    });
}

// A line record's level word of 9 gives level 8, and 0 gives 255: such
// levels have no column of their own, so a further level tab starts from
// the column. A line record always turns line mode on, so the first line
// ends with a page layout record whose right column 0 the line has passed,
// which turns line mode off; the level lasts for the call.
TEST(TabRecord, LevelsWithoutAColumnStartFromTheColumn) {
    for (uint16_t levelWord : {9, 0, 1}) {
        SCOPED_TRACE(levelWord);
        DocumentBuilder doc;
        RulerOf(doc, {5, 6, 10, 15}).Text("abc").TabRecord(2);
        doc.LineRecord(0, levelWord, 1).PageLayout(0, 0, 720, 0, 1, 2);
        doc.Text("abcdefg").TabRecord(2);
        ProbeColumn(doc);
        doc.End();
        // Level 0 (word 1) has its column 5 from the first line.
        int reached = levelWord == 1 ? 6 : 10;
        EXPECT_EQ(Joined(swtest::layout::BodyLinesOf(doc)),
                  Joined(Join({RulerLines({5, 6, 10, 15}), kAbc, kTab, {"OutBreak 1 0"}, Chars("abcdefg"), kTab,
                              ProbeLines(reached)})));
    }
}

// The rows begin with a character: a body that begins with 0xE2 would be
// read as a printer-font table.
TEST(TabRecord, LengthCountsTheKindByteAndTheSkippedBytes) {
    ExpectBodies({
        {"kind 1, length 4: nothing sent, three bytes skipped",
         [](DocumentBuilder &d) { d.Text("a").TabRecord(1, "\xEE\x00\xEF"sv, 4).Text("Z"); },
         {"OutChar 97", "OutChar 90"}},
        {"kind 1, length 0: only the kind byte",
         [](DocumentBuilder &d) { d.Text("a").TabRecord(1, {}, 0).Text("Z"); }, {"OutChar 97", "OutChar 90"}},
        {"kind 1, length 1", [](DocumentBuilder &d) { d.Text("a").TabRecord(1, {}, 1).Text("Z"); },
         {"OutChar 97", "OutChar 90"}},
        {"kind 2 with skipped bytes still tabs",
         [](DocumentBuilder &d) {
             RulerOf(d, {5}).TabRecord(2, "\xEE\x00"sv).Text("Z");
             ProbeColumn(d);
         },
         Join({RulerLines({5}), kTab, {"OutChar 90"}, ProbeLines(6)})},
        {"kind 3 is no tab",
         [](DocumentBuilder &d) { ProbeColumn(RulerOf(d, {5}).TabRecord(3)); },
         Join({RulerLines({5}), ProbeLines(0)})},
    });
}

TEST(TabVariant, ClosingByteDecides) {
    ExpectBodies({
        {"closing 0xFB under alignment 1: alignment 3 for the host, every time",
         [](DocumentBuilder &d) { d.TabVariant(0, 0, 0xFB).TabVariant(1, 2, 0xFB); },
         {"OutSetting 12 3 0 0", "OutSetting 12 3 0 0"}},
        {"closing 0xFB under alignment 4: nothing",
         [](DocumentBuilder &d) { d.PageLayout(0, 0, 720, 10800, 0, 2).TabVariant(0, 0, 0xFB); },
         {"OutSetting 12 4 0 0", "OutSpacing 3 240 0 0"}},
        {"closing 0xFB under alignment 2: nothing",
         [](DocumentBuilder &d) { d.PageLayout(0, 0, 720, 10800, 2, 2).TabVariant(0, 0, 0xFB); },
         {"OutSetting 12 2 0 0", "OutSpacing 3 240 0 0"}},
        // The closing byte is taken, so no space for it.
        {"closing 0x20: a tab, the space not printed",
         [](DocumentBuilder &d) { d.TabVariant(0, 0, 0x20).Text("Z"); }, {"OutSpecial 1", "OutChar 90"}},
        {"closing 0xEE: a tab, the document goes on",
         [](DocumentBuilder &d) { d.TabVariant(0, 0, 0xEE).Text("Z"); }, {"OutSpecial 1", "OutChar 90"}},
        {"the column does not move",
         [](DocumentBuilder &d) { ProbeColumn(RulerOf(d, {5}).TabVariant(0, 0, 0x20)); },
         Join({RulerLines({5}), kTab, ProbeLines(0)})},
    });
}

}  // namespace
