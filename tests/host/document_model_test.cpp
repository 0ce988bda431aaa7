// The document model gathered from filter calls, the code-page decoder and
// the text output built on them, driven by calls made directly.
#include <swhost/code_page.h>
#include <swhost/document_model.h>
#include <swhost/writers.h>

#include "sink_calls.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>
#include <sstream>

namespace {

using swhost::Encoding;
using swhost::Sink;
using swhost::Span;

// Gives the calls to a collector made for this one run, so no state carries over from one model to
// the next. The model is returned by value and so outlives the collector.
swhost::DocumentModel ModelOf(const std::function<void(Sink &)> &calls, Encoding encoding = Encoding::kCp437) {
    swhost::DocumentCollector collector(encoding);
    calls(collector);
    return collector.model();
}

// Switches are counted for each attribute code. Underline goes to 2 with the two switch-ons, to 1
// at the first switch-off and to 0 at the second, and a span carries the attribute while the count
// is above 0. The font and attribute changes between "ab c" and "d" make one new span together,
// since no text lies between them.
TEST(DocumentCollector, SplitsSpansAtStyleChangesAndCountsAttributeSwitches) {
    swhost::DocumentModel model = ModelOf([](Sink &s) {
        s.OutFontTableEntry(3, 1, "Roman 12");
        s.OutCharSize(20);
        swtest::SendText(s, "ab c");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 1, 0); // bits 0x40 and 0x80 both switch code 4 on
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 1, 0);
        s.OutFontChange(3);
        swtest::SendText(s, "d");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 0, 0); // one of them off: still italic
        // Underline is still on here, so the size going from 20 to 24 is all that parts "e" from
        // "d".
        s.OutCharSize(24);
        swtest::SendText(s, "e");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 0, 0);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 0, 0); // an extra switch-off stays at none
        s.OutSpecial(SW_SPECIAL_TAB);
        s.OutSpecial(SW_SPECIAL_PAGE_NUMBER);
        s.OutSpecial(SW_SPECIAL_MARK);
        swtest::SendText(s, "f");
        s.OutBreak(SW_BREAK_LINE, 0);
        // No text has come since the line break, so the end of the document adds no second
        // paragraph.
        s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.fonts.size(), 1u);
    EXPECT_EQ(model.fonts[0].name, "Roman 12");
    ASSERT_EQ(model.paragraphs.size(), 1u);
    const std::vector<Span> &spans = model.paragraphs[0].spans;
    ASSERT_EQ(spans.size(), 7u);
    EXPECT_EQ(spans[0].text, "ab c");
    // The values are font, size and attribute bits. The font is still 0 because an entry in the
    // font table selects nothing; only the later OutFontChange does.
    EXPECT_EQ(spans[0].style, (swhost::CharStyle{0, 20, 0}));
    EXPECT_EQ(spans[1].text, "d");
    EXPECT_EQ(spans[1].style, (swhost::CharStyle{3, 20, swhost::AttributeBit(SW_ATTR_UNDERLINE)}));
    EXPECT_EQ(spans[2].text, "e");
    EXPECT_EQ(spans[2].style, (swhost::CharStyle{3, 24, swhost::AttributeBit(SW_ATTR_UNDERLINE)}));
    EXPECT_EQ(spans[3].kind, swhost::ItemKind::kTab);
    // The tab is the first item after the switch-offs, so its style shows that the count has
    // reached 0.
    EXPECT_EQ(spans[3].style.attributes, 0u);
    EXPECT_EQ(spans[4].kind, swhost::ItemKind::kField);
    EXPECT_EQ(spans[4].code, SW_SPECIAL_PAGE_NUMBER);
    EXPECT_EQ(spans[5].kind, swhost::ItemKind::kMark);
    EXPECT_EQ(spans[6].text, "f");
}

// A paragraph's style is taken when its first span arrives, and settings that come later wait for
// the next paragraph. An empty paragraph has no span to fix it, so the second one shows the
// settings that were changed while the first was still open.
TEST(DocumentCollector, ParagraphStyleIsTheOneInForceAtItsFirstSpan) {
    const TabStopRecord stops[] = {{SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 1440}, {SW_TAB_STOP_KIND_2, SW_TAB_STOP_FILL, 0, 2880}};
    swhost::DocumentModel model = ModelOf([&](Sink &s) {
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_CENTRE, 0, 0);
        // The stops arrive one a call between the begin and end settings, and the paragraph keeps
        // them in the order they were sent.
        s.OutSetting(SW_SETTING_TABS_BEGIN, 0, 0, 0);
        s.OutTabStop(&stops[0]);
        s.OutTabStop(&stops[1]);
        s.OutSetting(SW_SETTING_TABS_END, 0, 0, 0);
        swtest::SendText(s, "centred");
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_RIGHT, 0, 0); // mid-paragraph: for the next one
        s.OutSpacing(SW_SPACING_LINE, 480, 0, 0);
        s.OutSetting(SW_SETTING_INDENT, 0, 0, -720);
        // No paragraph-end special came before this break, so the first paragraph is not marked as
        // hard.
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutSpecial(SW_SPECIAL_PARAGRAPH_END); // an extra break: empty, hard
        s.OutBreak(SW_BREAK_LINE, 0);
        swtest::SendText(s, "x");
        s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0); // text before the end makes a paragraph
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.paragraphs.size(), 3u);
    const swhost::Paragraph &first = model.paragraphs[0];
    EXPECT_EQ(first.style.alignment, SW_ALIGN_CENTRE);
    // 240 is the spacing when none has been sent. The 480 came after the paragraph's text had
    // begun and so shows only in the second.
    EXPECT_EQ(first.style.lineSpacingTw, 240);
    ASSERT_EQ(first.style.tabStops.size(), 2u);
    EXPECT_EQ(first.style.tabStops[1].kind, 4);
    EXPECT_EQ(first.style.tabStops[1].positionTw, 2880);
    EXPECT_FALSE(first.hardBreak);
    const swhost::Paragraph &second = model.paragraphs[1];
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(second.hardBreak);
    EXPECT_EQ(second.style.alignment, SW_ALIGN_RIGHT);
    EXPECT_EQ(second.style.lineSpacingTw, 480);
    EXPECT_EQ(second.style.indentTw, -720);
    EXPECT_EQ(model.paragraphs[2].spans[0].text, "x");
}

// The attribute switches that open a read call.
void OpenRead(Sink &s, const std::vector<std::pair<int32_t, int32_t>> &switches) {
    // The pairs are sent in the order given, and a code listed twice is switched twice. That
    // matters because the collector counts the switches of each code.
    for (const auto &[code, on] : switches)
        s.OutSetting(SW_SETTING_ATTRIBUTE, code, on, 0);
}

// The counts start full at each read, with 2 for bold and 2 for underline, and the opening
// switch-offs take away what is clear. Read one: 2 - 2 = 0 for both, then the switch-on makes "b"
// bold. Read two: bold 2 - 1 = 1, underline 2 - 2 = 0. Read three: bold 2 - 1 = 1, underline
// untouched at 2. Counts carried over instead would leave "c" plain, as 1 - 1 = 0.
TEST(DocumentCollector, AttributesRunOnAcrossReadCalls) {
    FileInfo info{};
    swhost::DocumentModel model = ModelOf([&](Sink &s) {
        s.FileInfoWritten(info, false);
        OpenRead(s, {{SW_ATTR_ITALIC, 0}, {SW_ATTR_BOLD, 0}, {SW_ATTR_UNDERLINE, 0}, {SW_ATTR_UNDERLINE, 0}, {SW_ATTR_BOLD, 0}, {SW_ATTR_SUBSCRIPT, 0}, {SW_ATTR_SUPERSCRIPT, 0}}); // bits 0
        swtest::SendText(s, "a");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 1, 0); // bit 0x20: underline
        swtest::SendText(s, "b");
        s.OutBreak(SW_BREAK_LINE, 0);
        s.StreamReadReturned(1);
        // Bits 0x20 from all set: 0x80's switch-off of code 2 leaves 0x20's.
        OpenRead(s, {{SW_ATTR_ITALIC, 0}, {SW_ATTR_UNDERLINE, 0}, {SW_ATTR_UNDERLINE, 0}, {SW_ATTR_BOLD, 0}, {SW_ATTR_SUBSCRIPT, 0}, {SW_ATTR_SUPERSCRIPT, 0}});
        swtest::SendText(s, "c");
        s.OutBreak(SW_BREAK_LINE, 0);
        s.StreamReadReturned(1);
        // No read ever switches underline on. It appears on "d" only because this opening does not
        // switch it off.
        OpenRead(s, {{SW_ATTR_ITALIC, 0}, {SW_ATTR_BOLD, 0}, {SW_ATTR_SUBSCRIPT, 0}, {SW_ATTR_SUPERSCRIPT, 0}}); // bits 0xE0: codes 2 and 4 stay
        swtest::SendText(s, "d");
        s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.paragraphs.size(), 3u);
    EXPECT_EQ(model.paragraphs[0].spans[0].style.attributes, 0u);
    EXPECT_EQ(model.paragraphs[0].spans[1].style.attributes, swhost::AttributeBit(SW_ATTR_BOLD));
    EXPECT_EQ(model.paragraphs[1].spans[0].style.attributes, swhost::AttributeBit(SW_ATTR_BOLD));
    EXPECT_EQ(model.paragraphs[2].spans[0].style.attributes, swhost::AttributeBit(SW_ATTR_BOLD) | swhost::AttributeBit(SW_ATTR_UNDERLINE));
}

// A revisit reads again what the first pass has already given, so collecting it would put the same
// text into the model twice.
TEST(DocumentCollector, LeavesOutCallsAfterTheFirstPass) {
    swhost::DocumentModel model = ModelOf([](Sink &s) {
        swtest::SendText(s, "once");
        s.OutBreak(SW_BREAK_LINE, 0);
        s.StreamReadReturned(1);
        s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
        s.StreamReadReturned(65535);
        // From this call on the collector takes nothing in, though complete lines and a further
        // read result follow.
        s.Revisit(0);
        swtest::SendText(s, "again");
        s.OutBreak(SW_BREAK_LINE, 0);
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.paragraphs.size(), 1u);
    EXPECT_EQ(model.paragraphs[0].spans[0].text, "once");
}

TEST(CharDecoder, DecodesDosCodePagesAndShowsControls) {
    struct Case {
        Encoding encoding;
        // Wide and signed, so that codes outside a byte can be tried: 0x141 must not be cut down
        // to 0x41, an "A", nor -1 to 0xFF.
        int32_t code;
        // The expected bytes, which are UTF-8 for every encoding but raw, where the byte 0xE9
        // comes back alone.
        const char *utf8;
    };
    // A control code below 0x20 shows as U+2400 plus the code, so 0x1B gives U+241B and 0x0A gives
    // U+240A. 0x7F does not follow that sum and has its own picture, U+2421. Raw shows controls
    // the same way, although it passes the upper half untouched.
    const Case cases[] = {
        {Encoding::kCp437, 0x82, "\u00E9"},  // é
        {Encoding::kCp437, 0x9B, "\u00A2"},  // ¢
        {Encoding::kCp437, 0xC9, "\u2554"},  // ╔
        {Encoding::kCp437, 0xE1, "\u00DF"},  // ß
        {Encoding::kCp850, 0x82, "\u00E9"},  // é in both
        {Encoding::kCp850, 0x9B, "\u00F8"},  // ø where cp437 has ¢
        {Encoding::kCp850, 0xD5, "\u0131"},  // dotless i
        {Encoding::kLatin1, 0xE9, "\u00E9"},
        {Encoding::kLatin1, 0x85, "\uFFFD"}, // a C1 control, never raw
        {Encoding::kRaw, 0xE9, "\xE9"},      // untouched
        {Encoding::kCp437, 'A', "A"},
        {Encoding::kCp437, 0x00, "\u2400"},  // control pictures, never raw
        {Encoding::kCp437, 0x1B, "\u241B"},
        {Encoding::kRaw, 0x0A, "\u240A"},
        {Encoding::kCp437, 0x7F, "\u2421"},
        {Encoding::kCp437, 0x141, "\uFFFD"}, // not a character code
        {Encoding::kCp437, -1, "\uFFFD"},
    };
    for (const Case &c : cases) {
        swhost::CharDecoder decoder(c.encoding);
        EXPECT_EQ(decoder.Decode(c.code), c.utf8) << swhost::EncodingName(c.encoding) << " " << c.code;
    }
}

TEST(CharDecoder, NamesRoundTrip) {
    for (const swhost::EncodingInfo &info : swhost::Encodings())
        EXPECT_EQ(swhost::ParseEncoding(info.name), info.encoding) << info.name;
    // Names are matched with their case, so capitals find nothing, and an unknown name gives an
    // empty optional instead of an exception.
    EXPECT_FALSE(swhost::ParseEncoding("CP437").has_value());
    EXPECT_EQ(swhost::Encodings().front().encoding, Encoding::kCp437);
}

// With the options left out, tabs stay tab characters and 0x82 is decoded to é.
std::string TextOfCalls(const std::function<void(Sink &)> &calls, const swhost::OutputOptions &options = {}) {
    return swtest::OutputOfCalls(swhost::OutputFormat::kText, calls, options);
}

TEST(TextSink, WritesLinesWithTabsFieldsAndDecodedCharacters) {
    const TabStopRecord stops[] = {{SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 1440}, {SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 4320}};
    // The same calls are replayed for each set of options, so the three results differ by the
    // options alone. The lambda holds the stops by reference, and they must live as long as it
    // does.
    auto calls = [&](Sink &s) {
        s.OutSetting(SW_SETTING_TABS_BEGIN, 0, 0, 0);
        s.OutTabStop(&stops[0]);
        s.OutTabStop(&stops[1]);
        s.OutSetting(SW_SETTING_TABS_END, 0, 0, 0);
        swtest::SendText(s, "To:");
        s.OutSpecial(SW_SPECIAL_TAB);
        swtest::SendText(s, "Caf");
        s.OutChar(0x82);
        s.OutSpecial(SW_SPECIAL_TAB);
        s.OutSpecial(SW_SPECIAL_PAGE_NUMBER);
        s.OutBreak(SW_BREAK_LINE, 0);
        // The special writes nothing itself. The break after it ends a line that has no text,
        // which gives the empty line in the output.
        s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutSpecial(SW_SPECIAL_DATE);
        // A mark leaves no trace in the text, so the date and the time stand side by side.
        s.OutSpecial(SW_SPECIAL_MARK);
        s.OutSpecial(SW_SPECIAL_TIME);
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
        s.StreamReadReturned(65535);
    };
    EXPECT_EQ(TextOfCalls(calls), "To:\tCaf\u00E9\t{page}\n\n{date}{time}\n");
    swhost::OutputOptions expand;
    // A column is 144 units wide, so 1440 is column 10 and 4320 is column 30. The first tab fills
    // 10 - 3 = 7 spaces and the second 30 - 14 = 16. Columns count characters: é is two bytes in
    // UTF-8 but takes one column.
    expand.expandTabs = true;
    // Stops at columns 10 and 30; "To:" is 3 columns, "Café" ends at 14.
    EXPECT_EQ(TextOfCalls(calls, expand), "To:       Caf\u00E9                {page}\n\n{date}{time}\n");
    swhost::OutputOptions raw;
    // Raw changes only the character 0x82, which stays one byte. Tabs and the names of fields are
    // written as before.
    raw.encoding = Encoding::kRaw;
    EXPECT_EQ(TextOfCalls(calls, raw), "To:\tCaf\x82\t{page}\n\n{date}{time}\n");
}

// A decimal stop at column 20: the whole part of each figure ends at the
// stop, a figure without a point ends there too, and one that would reach
// back over the cell before goes on one space after it.
TEST(TextSink, ExpandedTabsAlignFiguresOnTheirPointsAtADecimalStop) {
    // At 144 units a column, 2880 is column 20. "1,234.75" has five characters before its point
    // and starts at column 15, while "130" starts at 17. "Extension ladders" already reaches
    // column 17, past 15, so its figure follows after one space.
    const TabStopRecord stop = {SW_TAB_STOP_KIND_2, SW_TAB_STOP_FILL, 0, 2880};
    auto rows = [&](Sink &s) {
        // The stops are sent once, before the first row, and stay in force for all the rows.
        s.OutSetting(SW_SETTING_TABS_BEGIN, 0, 0, 0);
        s.OutTabStop(&stop);
        s.OutSetting(SW_SETTING_TABS_END, 0, 0, 0);
        for (const auto &[item, figure] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"Hinges", "4.50"}, {"Cord", "1,234.75"}, {"Screws", "130"}, {"", "9.60"},
                 {"Extension ladders", "1,234.75"}}) {
            swtest::SendText(s, item);
            s.OutSpecial(SW_SPECIAL_TAB);
            swtest::SendText(s, figure);
            s.OutBreak(SW_BREAK_LINE, 0);
        }
        s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
    };
    swhost::OutputOptions expand;
    expand.expandTabs = true;
    EXPECT_EQ(TextOfCalls(rows, expand), "Hinges             4.50\n"
                                         "Cord           1,234.75\n"
                                         "Screws           130\n"
                                         "                   9.60\n"
                                         "Extension ladders 1,234.75\n");
    // Without expansion the kind of stop makes no difference, and each tab is written as one tab
    // character.
    EXPECT_EQ(TextOfCalls(rows), "Hinges\t4.50\nCord\t1,234.75\nScrews\t130\n\t9.60\nExtension ladders\t1,234.75\n");
}

TEST(TextSink, ATabBeyondTheLastStopIsOneSpace) {
    swhost::OutputOptions expand;
    expand.expandTabs = true;
    EXPECT_EQ(TextOfCalls(
                  [](Sink &s) {
                      swtest::SendText(s, "a");
                      s.OutSpecial(SW_SPECIAL_TAB);
                      swtest::SendText(s, "b");
                      // The end of the document closes the open line, so the output ends in a
                      // newline although no line break was sent.
                      s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
                  },
                  expand),
              "a b\n");
}

} // namespace
