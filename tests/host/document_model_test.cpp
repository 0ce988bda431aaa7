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

// Plays the calls straight into a collector, with no filter or drive behind it, and hands back
// what it gathered. The calls must therefore include whatever a test depends on, such as the
// results of the reads.
swhost::DocumentModel ModelOf(const std::function<void(Sink &)> &calls, Encoding encoding = Encoding::kCp437) {
    swhost::DocumentCollector collector(encoding);
    calls(collector);
    return collector.model();
}

TEST(DocumentCollector, SplitsSpansAtStyleChangesAndCountsAttributeSwitches) {
    swhost::DocumentModel model = ModelOf([](Sink &s) {
        // The entry for font 3 comes before the change to it. The first text is sent before that
        // change and so still carries font 0.
        s.OutFontTableEntry(3, 1, "Roman 12");
        s.OutCharSize(20);
        swtest::SendText(s, "ab c");
        // Switches for one code are counted. Two on and one off leave 1, so "e" keeps the
        // attribute, and it takes the second switch-off to clear it.
        s.OutSetting(8, 4, 1, 0); // bits 0x40 and 0x80 both switch code 4 on
        s.OutSetting(8, 4, 1, 0);
        s.OutFontChange(3);
        swtest::SendText(s, "d");
        s.OutSetting(8, 4, 0, 0); // one of them off: still italic
        s.OutCharSize(24);
        swtest::SendText(s, "e");
        s.OutSetting(8, 4, 0, 0);
        s.OutSetting(8, 4, 0, 0); // an extra switch-off stays at none
        // The tab, the field and the mark become spans of their own, between the text before and
        // after them.
        s.OutSpecial(1);
        s.OutSpecial(8);
        s.OutSpecial(3);
        swtest::SendText(s, "f");
        // This break closes the paragraph. The next one, of kind 2, finds nothing gathered and
        // adds no paragraph, hence the single paragraph expected below.
        s.OutBreak(1, 0);
        s.OutBreak(2, 0);
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.fonts.size(), 1u);
    EXPECT_EQ(model.fonts[0].name, "Roman 12");
    ASSERT_EQ(model.paragraphs.size(), 1u);
    const std::vector<Span> &spans = model.paragraphs[0].spans;
    // In order: "ab c", "d", "e", tab, field, mark, "f". The space does not split the first text,
    // since the style is the same on both sides of it.
    ASSERT_EQ(spans.size(), 7u);
    EXPECT_EQ(spans[0].text, "ab c");
    // The three numbers are font, size and attribute bits. The next span differs from this one in
    // font and attributes, the one after that in size alone.
    EXPECT_EQ(spans[0].style, (swhost::CharStyle{0, 20, 0}));
    EXPECT_EQ(spans[1].text, "d");
    EXPECT_EQ(spans[1].style, (swhost::CharStyle{3, 20, swhost::AttributeBit(4)}));
    EXPECT_EQ(spans[2].text, "e");
    EXPECT_EQ(spans[2].style, (swhost::CharStyle{3, 24, swhost::AttributeBit(4)}));
    EXPECT_EQ(spans[3].kind, swhost::ItemKind::kTab);
    EXPECT_EQ(spans[3].style.attributes, 0u);
    EXPECT_EQ(spans[4].kind, swhost::ItemKind::kField);
    EXPECT_EQ(spans[4].code, SW_SPECIAL_PAGE_NUMBER);
    EXPECT_EQ(spans[5].kind, swhost::ItemKind::kMark);
    EXPECT_EQ(spans[6].text, "f");
}

TEST(DocumentCollector, ParagraphStyleIsTheOneInForceAtItsFirstSpan) {
    // The first number comes back as the stop's kind and the last as its position in twips.
    const TabStopRecord stops[] = {{1, 46, 0, 1440}, {4, 46, 0, 2880}};
    swhost::DocumentModel model = ModelOf([&](Sink &s) {
        s.OutSetting(12, 3, 0, 0);
        // Settings 21 and 23 enclose the list of tab stops, and the stops sent between them are
        // kept in the order of the calls.
        s.OutSetting(21, 0, 0, 0);
        s.OutTabStop(&stops[0]);
        s.OutTabStop(&stops[1]);
        s.OutSetting(23, 0, 0, 0);
        swtest::SendText(s, "centred");
        // The first span has already fixed this paragraph's style. Alignment, spacing and indent
        // changed from here on must not reach back to "centred", but must show in the following
        // paragraph.
        s.OutSetting(12, 2, 0, 0); // mid-paragraph: for the next one
        s.OutSpacing(3, 480, 0, 0);
        s.OutSetting(13, 0, 0, -720);
        s.OutBreak(1, 0);
        // Together with the break after it this gives one empty paragraph, not two. An empty
        // paragraph has no first span to fix its style, yet it must still carry the settings now
        // in force.
        s.OutSpecial(4); // an extra break: empty, hard
        s.OutBreak(1, 0);
        swtest::SendText(s, "x");
        s.OutBreak(2, 0); // text before the end makes a paragraph
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.paragraphs.size(), 3u);
    const swhost::Paragraph &first = model.paragraphs[0];
    EXPECT_EQ(first.style.alignment, SW_ALIGN_CENTRE);
    // No spacing was sent before this paragraph, so 240 is the collector's own starting value.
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
    // The pairs go out in the order given, and a code may come twice because two bits can stand
    // for it, as with 2 and 4 below.
    for (const auto &[code, on] : switches)
        s.OutSetting(8, code, on, 0);
}

TEST(DocumentCollector, AttributesRunOnAcrossReadCalls) {
    FileInfo info{};
    // A read opens with switch-offs for the bits that are clear, so its count has to start from
    // all bits set and not from what the last read left. Codes 2 and 4 have two bits each. In the
    // second read, one switch-off of code 2 leaves 2 - 1 = 1, so underline stays, while two of
    // code 4 leave 0. Subtracting from the running count instead would take the 1 left by "b" to 0
    // and lose the underline on "c".
    swhost::DocumentModel model = ModelOf([&](Sink &s) {
        s.FileInfoWritten(info, false);
        OpenRead(s, {{3, 0}, {2, 0}, {4, 0}, {4, 0}, {2, 0}, {11, 0}, {10, 0}}); // bits 0
        swtest::SendText(s, "a");
        s.OutSetting(8, 2, 1, 0); // bit 0x20: underline
        swtest::SendText(s, "b");
        s.OutBreak(1, 0);
        s.StreamReadReturned(1);
        // Bits 0x20 from all set: 0x80's switch-off of code 2 leaves 0x20's.
        OpenRead(s, {{3, 0}, {4, 0}, {4, 0}, {2, 0}, {11, 0}, {10, 0}});
        swtest::SendText(s, "c");
        s.OutBreak(1, 0);
        s.StreamReadReturned(1);
        // Code 4 becomes active here without a single switch-on: no switch-off for it arrives, so
        // both its bits count as set.
        OpenRead(s, {{3, 0}, {2, 0}, {11, 0}, {10, 0}}); // bits 0xE0: codes 2 and 4 stay
        swtest::SendText(s, "d");
        s.OutBreak(2, 0);
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.paragraphs.size(), 3u);
    EXPECT_EQ(model.paragraphs[0].spans[0].style.attributes, 0u);
    EXPECT_EQ(model.paragraphs[0].spans[1].style.attributes, swhost::AttributeBit(2));
    EXPECT_EQ(model.paragraphs[1].spans[0].style.attributes, swhost::AttributeBit(2));
    EXPECT_EQ(model.paragraphs[2].spans[0].style.attributes, swhost::AttributeBit(2) | swhost::AttributeBit(4));
}

TEST(DocumentCollector, LeavesOutCallsAfterTheFirstPass) {
    swhost::DocumentModel model = ModelOf([](Sink &s) {
        swtest::SendText(s, "once");
        s.OutBreak(1, 0);
        s.StreamReadReturned(1);
        s.OutBreak(2, 0);
        // 65535 ends the document, and with it the first pass. Whatever a revisit sends afterwards
        // repeats text already gathered, so taking it in would double the paragraphs.
        s.StreamReadReturned(65535);
        s.Revisit(0);
        swtest::SendText(s, "again");
        s.OutBreak(1, 0);
        s.StreamReadReturned(65535);
    });
    ASSERT_EQ(model.paragraphs.size(), 1u);
    EXPECT_EQ(model.paragraphs[0].spans[0].text, "once");
}

TEST(CharDecoder, DecodesDosCodePagesThroughTheSystemConverter) {
    struct Case {
        Encoding encoding;
        int32_t code;
        const char *utf8;
    };
    // The two codes outside a byte catch a decoder that merely truncates: 0x141 would turn into
    // 0x41, a plain "A", and -1 into 0xFF. Control codes map to U+2400 plus the code, so 0x1B
    // gives U+241B, while 0x7F has its own picture at U+2421. This holds for raw output too, where
    // a line feed sent as a character would otherwise look like the end of a line.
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
    // Names are matched with their case, so the upper-case spelling finds nothing.
    EXPECT_FALSE(swhost::ParseEncoding("CP437").has_value());
    EXPECT_EQ(swhost::Encodings().front().encoding, Encoding::kCp437);
}

// Runs the calls through the text writer. With no options given, characters are decoded as code
// page 437 and tabs stay tab characters.
std::string TextOfCalls(const std::function<void(Sink &)> &calls, const swhost::OutputOptions &options = {}) {
    return swtest::OutputOfCalls(swhost::OutputFormat::kText, calls, options);
}

TEST(TextSink, WritesLinesWithTabsFieldsAndDecodedCharacters) {
    const TabStopRecord stops[] = {{1, 46, 0, 1440}, {1, 46, 0, 4320}};
    auto calls = [&](Sink &s) {
        s.OutSetting(21, 0, 0, 0);
        s.OutTabStop(&stops[0]);
        s.OutTabStop(&stops[1]);
        s.OutSetting(23, 0, 0, 0);
        swtest::SendText(s, "To:");
        s.OutSpecial(1);
        swtest::SendText(s, "Caf");
        s.OutChar(0x82);
        s.OutSpecial(1);
        // Specials 8, 9 and 10 come out as the page, date and time placeholders. Special 3, sent
        // between date and time, is a mark and leaves nothing in the text.
        s.OutSpecial(8);
        s.OutBreak(1, 0);
        s.OutSpecial(4);
        s.OutBreak(1, 0);
        s.OutSpecial(9);
        s.OutSpecial(3);
        s.OutSpecial(10);
        s.OutBreak(1, 0);
        // The line is already closed, so this last break adds no empty line to the output.
        s.OutBreak(2, 0);
        s.StreamReadReturned(65535);
    };
    EXPECT_EQ(TextOfCalls(calls), "To:\tCaf\u00E9\t{page}\n\n{date}{time}\n");
    swhost::OutputOptions expand;
    // 1440 twips fall on column 10, which makes a column 144 twips and puts 4320 on column 30. The
    // pads are therefore 7 and 16 spaces. The two UTF-8 bytes of é must count as one column, or
    // the second pad would be one space short.
    expand.expandTabs = true;
    // Stops at columns 10 and 30; "To:" is 3 columns, "Café" ends at 14.
    EXPECT_EQ(TextOfCalls(calls, expand), "To:       Caf\u00E9                {page}\n\n{date}{time}\n");
    swhost::OutputOptions raw;
    raw.encoding = Encoding::kRaw;
    // Raw output passes byte 0x82 through as it came, so the result is not valid UTF-8.
    EXPECT_EQ(TextOfCalls(calls, raw), "To:\tCaf\x82\t{page}\n\n{date}{time}\n");
}

TEST(TextSink, ATabBeyondTheLastStopIsOneSpace) {
    // No stops are set at all here, so the tab has nothing to reach for, but must still keep the
    // two words apart.
    swhost::OutputOptions expand;
    expand.expandTabs = true;
    EXPECT_EQ(TextOfCalls(
                  [](Sink &s) {
                      swtest::SendText(s, "a");
                      s.OutSpecial(1);
                      swtest::SendText(s, "b");
                      s.OutBreak(2, 0);
                  },
                  expand),
              "a b\n");
}

} // namespace
