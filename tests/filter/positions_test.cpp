// The saved position at the section start, and a block used for a second
// document: VwStreamOpen resets the character state but leaves the page
// layout to the next VwStreamSection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "core_trace_helpers.h"

namespace {

using namespace std::string_view_literals;
using swdoc::DocumentBuilder;
using swtest::CallOpening;
using swtest::DirectSession;
using swtest::FirstCallOpening;
using swtest::Join;
using swtest::Lines;

struct SectionCase {
    const char *name;
    swdoc::Bytes document;
    bool bodyOffsetKnown;  // false where the file ends before its body
    size_t bodyOffset;
};
std::ostream &operator<<(std::ostream &out, const SectionCase &c) { return out << c.name; }

SectionCase Case(const char *name, const DocumentBuilder &doc) {
    return {name, doc.Build(), true, doc.BodyOffset()};
}

// The body's first byte comes with the second read of the file.
DocumentBuilder BodyAtTheSecondBlock() {
    const size_t withoutPadding = DocumentBuilder().Font(9, "Boundary Roman").BodyOffset();
    DocumentBuilder doc;
    doc.BeforeMarker(std::string(2048 - withoutPadding, '.')).Font(9, "Boundary Roman").Text("a").End();
    return doc;
}

class SavedPositionAtSectionStart : public ::testing::TestWithParam<SectionCase> {};

TEST_P(SavedPositionAtSectionStart, IsTheBodyStartAndTellKeepsIt) {
    const SectionCase &c = GetParam();
    DirectSession session(c.document);
    session.Open();
    session.Section();
    const DirectSession::SaveArea afterSection = session.GetData();
    session.Tell();
    const DirectSession::SaveArea afterTell = session.GetData();

    EXPECT_EQ(afterTell, afterSection);
    if (c.bodyOffsetKnown) {
        EXPECT_EQ(DirectSession::SavedPosOf(afterSection), c.bodyOffset);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, SavedPositionAtSectionStart,
    ::testing::Values(Case("NoFontTable", DocumentBuilder().Text("a").End()),
                      Case("FontTable", DocumentBuilder().Font(1, "A").ShortFont().Font(2, "B").Text("a").End()),
                      Case("LongPreludeBlock", DocumentBuilder().Prelude(7).Text("a").End()),
                      Case("BodyAtTheSecondBlock", BodyAtTheSecondBlock()),
                      // Cut after an entry's flag word: the five unused words
                      // and the name each take their bytes from the end of data,
                      // and the separator read there is given back: 218 + 11.
                      SectionCase{"CutInsideAFontEntry",
                                  DocumentBuilder()
                                      .RawFontEntry("\x03\x00\x00\x05\x00\x00\x00\x00\x64\x00\x00\x00\x00\x00"sv)
                                      .Build(),
                                  true, 229},
                      SectionCase{"ShorterThanTheHeader", swdoc::Bytes(50, 0), false, 0},
                      SectionCase{"EmptyFile", {}, false, 0}),
    [](const ::testing::TestParamInfo<SectionCase> &info) { return std::string(info.param.name); });

TEST(StreamOpenAgain, KeepsThePageLayoutUntilTheNextSection) {
    DirectSession session(DocumentBuilder().PageLayout(720, 0, 1440, 10800, 0, 3).Text("a").End().Build());
    session.Open();
    session.Section();
    session.Read();
    ASSERT_EQ(session.TakeLines(),
              Join({{"OutSectionStart 0 0 0"}, FirstCallOpening(),
                    {"OutSetting 13 0 0 720", "OutSetting 12 4 0 0", "OutSpacing 3 360 0 0", "OutChar 97",
                     "OutBreak 2 0", "VwStreamRead -> 65535"}}));

    // A second document on the same block, read before its section starts:
    // the layout of the first section is announced, the size again since
    // the open forgot what was sent.
    session.ReplaceFile(DocumentBuilder().NoPrelude().Text("b").End().Build());
    session.Open(0x12345678);
    EXPECT_EQ(session.info().hostWord, 0x12345678u);
    EXPECT_EQ(session.info().formatTag, 0x00010100u);
    EXPECT_STREQ(session.info().formatName, "SmartWare II");
    session.Read();
    EXPECT_EQ(session.TakeLines(), Join({CallOpening(4, 360, 720), {"OutCharSize 20", "OutChar 98", "OutBreak 2 0",
                                                                    "VwStreamRead -> 65535"}}));

    session.Section();
    session.Read();
    EXPECT_EQ(session.TakeLines(),
              Join({{"OutSectionStart 0 0 0"}, CallOpening(), {"OutBreak 2 0", "VwStreamRead -> 65535"}}));
}

}  // namespace

// The left margin comes back with a saved position as the host hands it;
// tab stop positions are reckoned from it as the 32-bit word it is.
TEST(RestoredPosition, TakesTheMarginAsAnUnsignedWord) {
    DirectSession session(DocumentBuilder().Ruler({{1, 720}}).End().Build());
    session.Open();
    session.Section();
    DirectSession::SaveArea area = session.GetData();
    const uint32_t margin = 0x80000000u;
    std::memcpy(area.data() + 32, &margin, sizeof margin);  // leftMarginTw
    session.SetData(area);
    session.Seek();
    session.TakeLines();
    session.Read();
    const Lines lines = session.TakeLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OutTabStop 1 46 0 -2147482928"), lines.end());
}
