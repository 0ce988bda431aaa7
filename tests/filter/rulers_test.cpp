// Ruler definitions (E7) and references (E3): which stops the host hears,
// which stops the tab code then uses, and how rulers of index 40 and more,
// which share one storage, are read again from the document when needed.
// The column a tab reaches is made visible with the probe of
// layout_trace_helpers.h.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layout_trace_helpers.h"

namespace {

using swdoc::DocumentBuilder;
using swdoc::RulerStop;
using swtest::layout::EmptyRulerLines;
using swtest::layout::EmptyRulers;
using swtest::layout::ExpectBodies;
using swtest::layout::Join;
using swtest::layout::Joined;
using swtest::layout::kTwipsPerColumn;
using swtest::layout::Lines;
using swtest::layout::ProbeColumn;
using swtest::layout::ProbeLines;
using swtest::layout::Repeat;
using swtest::layout::TabStopLines;

constexpr int kLeftMarginTw = 720;  // the section default, origin of the positions sent

// A stop of kind 1 at a column; the host hears it relative to the margin.
RulerStop StopAt(int column, uint8_t kind = 1) {
    return {kind, static_cast<int16_t>(column * kTwipsPerColumn)};
}
swtest::layout::SentStop SentAt(int column, int kind = 1) { return {kind, column * kTwipsPerColumn - kLeftMarginTw}; }

TEST(RulerDefinition, StopsAreStoredAsColumnsAndSentOnce) {
    std::vector<swtest::layout::SentStop> thirty;
    for (int column = 1; column <= 30; ++column) thirty.push_back(SentAt(column));
    std::vector<RulerStop> thirtyThree;
    for (int column = 1; column <= 33; ++column) thirtyThree.push_back(StopAt(column));

    ExpectBodies({
        {"byte count 6: two stops, the tab code uses them in turn",
         [](DocumentBuilder &d) {
             d.Ruler({{1, 720}, {2, 900}}, 6).Tab().Tab();
             ProbeColumn(d);
         },
         Join({TabStopLines({{1, 0}, {4, 144}}), {"OutSpecial 1", "OutSpecial 1"}, ProbeLines(6)})},
        // The seventh byte is not part of the ruler: the loop reads it as text.
        {"byte count 7 leaves its last byte to the body",
         [](DocumentBuilder &d) {
             d.Ruler({{1, 720}, {2, 900}}, 7).Text("X").Tab();
             ProbeColumn(d);
         },
         Join({TabStopLines({{1, 0}, {4, 144}}), {"OutChar 88", "OutSpecial 1"}, ProbeLines(5)})},
        // All 33 stops are read, so "Z" is the next body byte; stops 31 to 33
        // are dropped, so no tab gets past column 30.
        {"byte count 99 reads 33 stops and keeps 30",
         [thirtyThree](DocumentBuilder &d) {
             d.Ruler(thirtyThree, 99).Text("Z");
             for (int i = 0; i < 30; ++i) d.Tab();
             ProbeColumn(d);
         },
         Join({TabStopLines(thirty), {"OutChar 90"}, Repeat("OutSpecial 1", 30), ProbeLines(30)})},
        {"a negative byte count gives no stops; the stop bytes are body",
         [](DocumentBuilder &d) {
             d.Ruler({{1, 720}}, -3).Tab();
             ProbeColumn(d);
         },
         Join({TabStopLines({}), {"OutChar 1", "OutChar 208", "OutChar 2", "OutSpecial 1"}, ProbeLines(0)})},
        {"byte count 2 gives no stops",
         [](DocumentBuilder &d) { d.Ruler({{1, 720}}, 2); },
         Join({TabStopLines({}), {"OutChar 1", "OutChar 208", "OutChar 2"}})},
        {"byte count 0",
         [](DocumentBuilder &d) { d.Ruler({}, 0).Text("a"); },
         Join({TabStopLines({}), {"OutChar 97"}})},
        // Columns are position / 144 toward zero, low 8 bits: 0, 1, 227, 255.
        {"positions 143, 144, 32767 and -144",
         [](DocumentBuilder &d) {
             d.Ruler({{1, 143}, {1, 144}, {1, 32767}, {1, -144}}).Tab().Tab();
             ProbeColumn(d, 230);
         },
         Join({TabStopLines({{1, -720}, {1, -576}, {1, 31968}, {1, 36000}}), {"OutSpecial 1", "OutSpecial 1"},
              ProbeLines(227, 230)})},
        {"stop kinds other than 2 go to the host as kind 1",
         [](DocumentBuilder &d) { d.Ruler({{0, 720}, {2, 720}, {3, 720}, {255, 720}}); },
         TabStopLines({{1, 0}, {4, 0}, {1, 0}, {1, 0}})},
    });
}

TEST(RulerReference, TableRulersChangeSilentlyLateRulersAreReadAgain) {
    ExpectBodies({
        {"number 5 of 5: current without any host call",
         [](DocumentBuilder &d) {
             for (int k = 0; k < 5; ++k) d.Ruler({StopAt(2 * k + 1)});
             d.RulerRef(5).Tab();
             ProbeColumn(d);
         },
         Join({TabStopLines({SentAt(1)}), TabStopLines({SentAt(3)}), TabStopLines({SentAt(5)}),
              TabStopLines({SentAt(7)}), TabStopLines({SentAt(9)}), {"OutSpecial 1"}, ProbeLines(9)})},
        {"number 12 of 3: index 11, nothing read, no stops",
         [](DocumentBuilder &d) {
             for (int k = 0; k < 3; ++k) d.Ruler({StopAt(5)});
             d.RulerRef(12).Tab();
             ProbeColumn(d);
         },
         Join({TabStopLines({SentAt(5)}), TabStopLines({SentAt(5)}), TabStopLines({SentAt(5)}), {"OutSpecial 1"},
              ProbeLines(0)})},
        // Number 40 has its stops in the table, yet it is read and sent again.
        {"number 40 rereads table entry 39 and sends it",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 39).Ruler({StopAt(12)}).Ruler({StopAt(20)}).RulerRef(40).Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(39), TabStopLines({SentAt(12)}), TabStopLines({SentAt(20)}),
              TabStopLines({SentAt(12)}), {"OutSpecial 1"}, ProbeLines(12)})},
        // The 41st definition goes to the overflow ruler; the 42nd replaces
        // it there. Number 41 reads the 41st again and returns: "Z" is the
        // byte after the reference.
        {"number 41 seeks back to its definition, sends it and returns",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 40).Ruler({StopAt(10)}).Ruler({StopAt(20, 2)}).RulerRef(41).Text("Z").Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(40), TabStopLines({SentAt(10)}), TabStopLines({SentAt(20, 4)}),
              TabStopLines({SentAt(10)}), {"OutChar 90", "OutSpecial 1"}, ProbeLines(10)})},
        {"a number above the count reads nothing, even from 40 on",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 40).Ruler({StopAt(10)}).RulerRef(42).Text("Z").Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(40), TabStopLines({SentAt(10)}), {"OutChar 90", "OutSpecial 1"}, ProbeLines(10)})},
        // Index -1 (and any other that no table entry has) uses the overflow
        // ruler, which still holds the 41st definition.
        {"number 0 makes the overflow ruler current",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 40).Ruler({StopAt(10)}).RulerRef(2).Tab().RulerRef(0).Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(40), TabStopLines({SentAt(10)}), {"OutSpecial 1", "OutSpecial 1"}, ProbeLines(10)})},
        {"a negative number makes the overflow ruler current",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 40).Ruler({StopAt(10)}).RulerRef(1).RulerRef(-5).Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(40), TabStopLines({SentAt(10)}), {"OutSpecial 1"}, ProbeLines(10)})},
        {"number -32768 wraps to index 32767 and reads nothing",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 40).Ruler({StopAt(10)}).RulerRef(-32768).Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(40), TabStopLines({SentAt(10)}), {"OutSpecial 1"}, ProbeLines(10)})},
        // A shorter late ruler overwrites only its own stops of the shared
        // storage; the tab code looks at all 30 and finds the older ones.
        {"late rulers share one storage and leave later stops behind",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 40).Ruler({StopAt(5), StopAt(10), StopAt(15)}).Ruler({StopAt(3)}).Tab().Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(40), TabStopLines({SentAt(5), SentAt(10), SentAt(15)}), TabStopLines({SentAt(3)}),
              {"OutSpecial 1", "OutSpecial 1"}, ProbeLines(10)})},
    });
}

TEST(RulerDefinition, WithAllPositionsRecordedReplacesTheCurrentRuler) {
    ExpectBodies({
        // Index stays 149 (the overflow ruler); number 150 still names the
        // 150th definition, number 151 names none.
        {"after a late ruler",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 149).Ruler({StopAt(3)}).Ruler({StopAt(7)}).Tab().RulerRef(151).RulerRef(150);
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(149), TabStopLines({SentAt(3)}), TabStopLines({SentAt(7)}), {"OutSpecial 1"},
              TabStopLines({SentAt(3)}), ProbeLines(7)})},
        {"after a table ruler, whose entry it overwrites",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 150).RulerRef(5).Ruler({StopAt(7)}).RulerRef(1).RulerRef(5).Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(150), TabStopLines({SentAt(7)}), {"OutSpecial 1"}, ProbeLines(7)})},
        {"after a number that names no ruler",
         [](DocumentBuilder &d) {
             EmptyRulers(d, 150).RulerRef(-32768).Ruler({StopAt(7)}).Tab();
             ProbeColumn(d);
         },
         Join({EmptyRulerLines(150), TabStopLines({SentAt(7)}), {"OutSpecial 1"}, ProbeLines(7)})},
    });
}

swhost::DriveOptions EveryBreakRevisited() {
    swhost::DriveOptions options;
    options.breakEvery = 1;
    options.revisit = true;
    return options;
}

// A call that reads one line: what the line sent, its break, its result.
Lines OneLineCall(const Lines &sent) { return Join({sent, {"OutBreak 1 0", "VwStreamRead -> 1"}}); }
// A call whose line ends with the probe, which sends the break itself.
Lines ProbedLineCall(const Lines &sent, int column) {
    return Join({sent, ProbeLines(column), {"VwStreamRead -> 1"}});
}

// Each VwStreamRead call then reads one line; saved position K is the
// start of line K (0 the body's start), and "Revisit K" reads that line.
TEST(RulerDefinition, ReadAgainAfterAReturnKeepsItsIndex) {
    DocumentBuilder doc;
    doc.Ruler({StopAt(5)}).Text("a").LineEnd();
    doc.Ruler({StopAt(10)}).LineEnd();
    // Number 3 names no recorded ruler; its table entry must still be empty
    // after the two definitions were read a second time.
    doc.RulerRef(3).Tab();
    ProbeColumn(doc);
    doc.End();

    Lines trace = swtest::TraceLinesOf(doc.Build(), EveryBreakRevisited());
    // Position 0 was saved before the first call sent the size.
    EXPECT_EQ(Joined(swtest::layout::RevisitLines(trace, 0)),
              Joined(OneLineCall(Join({{"OutCharSize 20"}, TabStopLines({SentAt(5)}), {"OutChar 97"}}))));
    EXPECT_EQ(Joined(swtest::layout::RevisitLines(trace, 1)), Joined(OneLineCall(TabStopLines({SentAt(10)}))));
    EXPECT_EQ(Joined(swtest::layout::RevisitLines(trace, 2)), Joined(ProbedLineCall({"OutSpecial 1"}, 0)));
}

// A return to a position whose current ruler has index 45 must bring back
// ruler 45's stops, which only the overflow ruler held. The drive returns
// to positions in the order it saved them, so the call before a return has
// normally just left that very ruler in the overflow storage. A definition
// met with all 150 positions recorded breaks that: it overwrites the
// overflow ruler while the index stays 45. Only the reread of the return
// then gives the tab of line 2 ruler 45's column 7 instead of column 20.
TEST(RulerReturn, BringsBackTheLateRulerOfThePosition) {
    DocumentBuilder doc;
    EmptyRulers(doc, 45).Ruler({StopAt(7)});
    EmptyRulers(doc, 104).LineEnd();                 // line 0: indexes 0..149
    doc.RulerRef(46).Ruler({StopAt(20)}).LineEnd();  // line 1: index 45, its storage overwritten
    doc.Tab();                                       // line 2
    ProbeColumn(doc);
    doc.End();

    Lines trace = swtest::TraceLinesOf(doc.Build(), EveryBreakRevisited());
    const Lines line1 = OneLineCall(Join({TabStopLines({SentAt(7)}), TabStopLines({SentAt(20)})}));
    ASSERT_EQ(Joined(swtest::layout::PassCallLines(trace, 1)), Joined(line1));
    EXPECT_EQ(Joined(swtest::layout::PassCallLines(trace, 2)), Joined(ProbedLineCall({"OutSpecial 1"}, 20)));
    // Position 1 has index 149, a recorded one: reread silently.
    EXPECT_EQ(Joined(swtest::layout::RevisitLines(trace, 1)), Joined(line1));
    EXPECT_EQ(Joined(swtest::layout::RevisitLines(trace, 2)), Joined(ProbedLineCall({"OutSpecial 1"}, 7)));
}

// Indexes without a recorded position (negative, or past the count) are
// not reread at a return; the return must still land on its position.
TEST(RulerReturn, IndexWithoutRecordedPositionOnlySeeks) {
    for (int16_t number : {0, -5, -32768, 4, 41, 32767}) {
        SCOPED_TRACE(number);
        DocumentBuilder doc;
        EmptyRulers(doc, 3).RulerRef(number).LineEnd();
        doc.Text("b").LineEnd().End();
        Lines trace = swtest::TraceLinesOf(doc.Build(), EveryBreakRevisited());
        EXPECT_EQ(Joined(swtest::layout::RevisitLines(trace, 1)), Joined(OneLineCall({"OutChar 98"})));
    }
}

}  // namespace
