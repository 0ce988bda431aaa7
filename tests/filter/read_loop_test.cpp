// The read loop: which bytes take a text column, the code table with its
// operands, bytes inside header/footer text, what OutBreak's answer does to a
// call, and how the end of the data and the end code behave on later calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core_trace_helpers.h"

namespace {

using namespace std::string_literals;
using swdoc::DocumentBuilder;
using swtest::BodyLinesOf;
using swtest::CallOpening;
using swtest::FirstCallOpening;
using swtest::Join;
using swtest::Lines;
using swtest::Spaces;

// What a call sends when it meets the end code and the break is answered with 0: a break of kind
// 2, then the result 65535. Expected bodies append these lines because the documents close with
// End().
const Lines kEndLines = {"OutBreak 2 0", "VwStreamRead -> 65535"};

// ---- Which bytes take a column ---------------------------------------------
//
// The column is not sent to the host, but a page layout record met in line
// mode pads the line with spaces up to its left margin column (10 here), so
// the number of padding spaces tells the column the bytes before it reached.

struct ColumnCase {
    // Becomes part of the gtest test name, so it must be unique within its list and hold no spaces
    // or punctuation.
    const char *name;
    std::function<void(DocumentBuilder &)> bytes;
    // Stays empty for bytes that send nothing, as a paragraph end in line mode does, even though
    // it still takes a column.
    Lines sent;  // what the bytes themselves send
    // Keep it at 10 or below: the expected padding is 10 minus this value, so "AB" with column 2
    // expects 8 spaces.
    int column;  // the column they leave
};
// gtest prints a parameter through this operator when a test fails; without it the message would
// show the struct as raw bytes.
std::ostream &operator<<(std::ostream &out, const ColumnCase &c) { return out << c.name; }

class ColumnTaken : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnTaken, ShowsInThePaddingOfALaterLayoutRecord) {
    const ColumnCase &c = GetParam();
    DocumentBuilder doc;
    // Turns line mode on before the case's bytes. Outside line mode the layout record below would
    // send its settings and no padding, and the column would stay hidden.
    doc.LineRecord(0);
    c.bytes(doc);
    // The left margin 1440 at 144 to the column is column 10. The right margin 14400 is column
    // 100, far beyond what a case reaches, because a line already past the right column is broken
    // off instead of padded.
    doc.PageLayout(0, 0, 1440, 14400, 1, 2).End();

    EXPECT_EQ(BodyLinesOf(doc.Build()), Join({c.sent, Spaces(10 - c.column), kEndLines}));
}

// Sending a character and taking a column are separate matters. E4, E5 and F0 all send OutChar 32,
// yet only the first two move the column, so MixedSpaces counts A, E4 and B and leaves 3. Bytes
// such as 0x7E and 0xDF are sent without moving it.
INSTANTIATE_TEST_SUITE_P(
    ReadLoop, ColumnTaken,
    ::testing::Values(
        ColumnCase{"PrintableBytes", [](DocumentBuilder &d) { d.Text("AB"); },
                   {"OutChar 65", "OutChar 66"}, 2},
        ColumnCase{"SpaceByte", [](DocumentBuilder &d) { d.Space(); }, {"OutSpecial 6"}, 1},
        ColumnCase{"ControlAndHighBytes",
                   [](DocumentBuilder &d) { d.Raw({0x01, 0x1F, 0x7E, 0x7F, 0x80, 0xDF}); },
                   {"OutChar 1", "OutChar 31", "OutChar 126", "OutChar 127", "OutChar 128", "OutChar 223"},
                   0},
        ColumnCase{"CodeF6", [](DocumentBuilder &d) { d.Code(SW_CODE_CHAR_F6); }, {"OutChar 246"}, 0},
        ColumnCase{"SpacesE4AndE5",
                   [](DocumentBuilder &d) { d.Code(SW_CODE_SPACE_E4).Code(SW_CODE_SPACE_E5); },
                   {"OutChar 32", "OutChar 32"}, 2},
        ColumnCase{"SpaceF0", [](DocumentBuilder &d) { d.Code(SW_CODE_SPACE_F0); }, {"OutChar 32"}, 0},
        ColumnCase{"LiteralsOfZeroLineRecordAndEndCode",
                   [](DocumentBuilder &d) { d.Literal('A').Literal(0x00).Literal(0xE6).Literal(0xEE); },
                   {"OutChar 65", "OutChar 0", "OutChar 230", "OutChar 238"}, 0},
        ColumnCase{"SpecialsE8AndE9",
                   [](DocumentBuilder &d) { d.Code(SW_CODE_MARK_E8).Code(SW_CODE_MARK_E9); },
                   {"OutSpecial 3", "OutSpecial 3"}, 0},
        ColumnCase{"ParagraphEndInLineMode", [](DocumentBuilder &d) { d.ParagraphEnd(); }, {}, 1},
        ColumnCase{"SkippedBytesIncludingCodes",
                   [](DocumentBuilder &d) {
                       // The skipped bytes include the end code 0xEE, so reading them as body
                       // would end the document before "D". The s suffix keeps the embedded zero,
                       // where a plain literal would be cut off at it. The skips of length 0 must
                       // leave the following byte alone.
                       d.Skip("AB\xEE\x00\xE6"s).SkipF8("C\xEF"s).Skip("", 0).SkipF8("", 0).Text("D");
                   },
                   {"OutChar 68"}, 1},
        ColumnCase{"CodesWithoutOperands",
                   [](DocumentBuilder &d) {
                       // The letter after each code shows that the code takes no operand: a code
                       // that swallowed a byte would lose its letter and leave the column below 6.
                       d.Code(SW_CODE_NOTHING_E1).Text("a").Code(SW_CODE_NOTHING_EC).Text("b");
                       d.Code(SW_CODE_NOTHING_ED).Text("c").Code(SW_CODE_NOTHING_F3).Text("d");
                       d.Code(SW_CODE_NOTHING_F5).Text("e").Code(SW_CODE_NOTHING_F9).Text("f");
                   },
                   {"OutChar 97", "OutChar 98", "OutChar 99", "OutChar 100", "OutChar 101", "OutChar 102"}, 6},
        ColumnCase{"Skip92", [](DocumentBuilder &d) { d.Skip92("AB\xEE\x00\xE6"s).Text("C"); },
                   {"OutChar 67"}, 1},
        ColumnCase{"OneByteSkipsFDAndFE",
                   [](DocumentBuilder &d) {
                       // If FD skipped nothing, the 'A' would be sent as OutChar 65; if FE took
                       // more than one byte, "B" would be lost.
                       d.SkipByte('A', SW_CODE_SKIP_BYTE_FD).SkipByte(0x00, SW_CODE_SKIP_BYTE_FE).Text("B");
                   },
                   {"OutChar 66"}, 1},
        ColumnCase{"MixedSpaces",
                   [](DocumentBuilder &d) { d.Text("A").Code(SW_CODE_SPACE_E4).Code(SW_CODE_SPACE_F0).Text("B"); },
                   {"OutChar 65", "OutChar 32", "OutChar 32", "OutChar 66"}, 3}),
    [](const ::testing::TestParamInfo<ColumnCase> &info) { return std::string(info.param.name); });

// ---- Bytes inside header/footer text ------------------------------------------

std::string EveryTextByteButZeroAndPercent() {
    // The space belongs here because the body loop sends it as OutSpecial 6, while inside text it
    // must arrive as OutChar 32.
    std::string bytes = " \x01\x1F\x7E\xDF";
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int b = 0xE0; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    return bytes;
}
Lines CharsOf(const std::string &bytes) {
    Lines lines;
    // Read as unsigned char so that 0xE0 gives 224; where plain char is signed it would give -32.
    for (unsigned char b : bytes) lines.push_back("OutChar " + std::to_string(b));
    return lines;
}

TEST(TextBytes, CodesAndSpacesInsideATextBlockAreCharacters) {
    const std::string text = EveryTextByteButZeroAndPercent();
    // The text contains 0xEE, so a loop that still obeyed codes here would send OutBreak 2 0
    // before the text was through. A text block breaks both before and after its text.
    EXPECT_EQ(BodyLinesOf(DocumentBuilder().TextBlock(text).End().Build()),
              Join({{"OutBreak 1 0"}, CharsOf(text), {"OutBreak 1 0"}, kEndLines}));
}

TEST(TextBytes, CodesAndSpacesInsideAHeaderFooterTextAreCharacters) {
    const std::string text = EveryTextByteButZeroAndPercent();
    // At the section start the definition breaks nothing before its text.
    EXPECT_EQ(BodyLinesOf(DocumentBuilder().HeaderFooter(text, "x").End().Build()),
              Join({CharsOf(text), {"OutBreak 1 0", "OutChar 120", "OutBreak 1 0"}, kEndLines}));
}

// ---- OutBreak's answer ----------------------------------------------------------

struct BreakCase {
    const char *name;
    // Wider than the 16 bits that count, so that a case can set bits above them: 0x12345 leaves
    // 0x2345, which is 9029, and 0x10000 leaves 0.
    uint32_t breakValue;
    Lines body;  // after the first call's opening
};
std::ostream &operator<<(std::ostream &out, const BreakCase &c) { return out << c.name; }

class BreakAnswer : public ::testing::TestWithParam<BreakCase> {};

// Every OutBreak answers the case's value; only its low 16 bits count.
TEST_P(BreakAnswer, EndsTheCallUnlessItsLow16BitsAreZero) {
    const BreakCase &c = GetParam();
    swhost::DriveOptions options;
    options.breakEvery = 1;
    options.breakValue = c.breakValue;
    // Two line ends and the end code make three breaks. A stopping answer therefore splits the
    // document into four calls, three returning the answer and the last 65535.
    const swdoc::Bytes doc = DocumentBuilder().Text("a").LineEnd().Text("b").LineEnd().End().Build();
    EXPECT_EQ(BodyLinesOf(doc, options), c.body);
}

// The result is the decimal text of the answer's low 16 bits. The first group has no opening
// because BodyLinesOf starts after it; each later call brings its own.
Lines StoppedAtEveryBreak(const std::string &result) {
    const std::string returned = "VwStreamRead -> " + result;
    return Join({{"OutChar 97", "OutBreak 1 0", returned}, CallOpening(),
                 {"OutChar 98", "OutBreak 1 0", returned}, CallOpening(),
                 // The end code's break stops the call too; the next call then
                 // ends the document before it reads a byte.
                 {"OutBreak 2 0", returned}, CallOpening(), {"VwStreamRead -> 65535"}});
}

INSTANTIATE_TEST_SUITE_P(
    ReadLoop, BreakAnswer,
    ::testing::Values(BreakCase{"Five", 5, StoppedAtEveryBreak("5")},
                      BreakCase{"HighBitsDropped", 0x12345, StoppedAtEveryBreak("9029")},
                      BreakCase{"LowBitsZeroGoesOn", 0x10000,
                                {"OutChar 97", "OutBreak 1 0", "OutChar 98", "OutBreak 1 0", "OutBreak 2 0",
                                 "VwStreamRead -> 65535"}}),
    [](const ::testing::TestParamInfo<BreakCase> &info) { return std::string(info.param.name); });

// ---- The end, and the calls after it --------------------------------------------

struct EndCase {
    const char *name;
    swdoc::Bytes document;
    std::vector<uint32_t> breakAnswers;  // in order; 0 after these
    Lines firstCall;                     // after its opening
    std::vector<Lines> laterCalls;       // each after its opening
};
std::ostream &operator<<(std::ostream &out, const EndCase &c) { return out << c.name; }

class EndOfDocument : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfDocument, LaterCallsGoOnFromWhereTheLastOneStopped) {
    const EndCase &c = GetParam();
    // The session is driven call by call, which lets the test read again after a result of 65535.
    swtest::DirectSession session(c.document);
    session.Open();
    session.Section();
    // Taking the section's line now leaves only the first call's lines for the next TakeLines.
    EXPECT_EQ(session.TakeLines(), Lines{"OutSectionStart 0 0 0"});
    session.ScriptBreaks(c.breakAnswers);

    session.Read();
    EXPECT_EQ(session.TakeLines(), Join({FirstCallOpening(), c.firstCall}));
    for (size_t i = 0; i < c.laterCalls.size(); ++i) {
        session.Read();
        // The first call is number 1 and was checked above, so index 0 here is call 2.
        EXPECT_EQ(session.TakeLines(), Join({CallOpening(), c.laterCalls[i]})) << "call " << i + 2;
    }
}

// When the final break is answered with 0, the call returns 65535 and the next one reads on behind
// the end code. When the answer stops the call, the next call only returns 65535, without a break
// or a byte, and the one after it reads on: in StoppedAtTheEndCodeThenReadsOn the results are 5,
// 65535, and then "b" is sent. At the end of the data, each further call repeats the break and
// 65535.
INSTANTIATE_TEST_SUITE_P(
    ReadLoop, EndOfDocument,
    ::testing::Values(
        EndCase{"ReadsOnAfterTheEndCode",
                DocumentBuilder().Text("a").End().Text("b").End().Build(),
                {},
                {"OutChar 97", "OutBreak 2 0", "VwStreamRead -> 65535"},
                {{"OutChar 98", "OutBreak 2 0", "VwStreamRead -> 65535"},
                 {"OutBreak 2 0", "VwStreamRead -> 65535"}}},
        EndCase{"StoppedAtTheEndCodeThenReadsOn",
                DocumentBuilder().Text("a").End().Text("b").Build(),
                {5},
                {"OutChar 97", "OutBreak 2 0", "VwStreamRead -> 5"},
                {{"VwStreamRead -> 65535"},
                 {"OutChar 98", "OutBreak 2 0", "VwStreamRead -> 65535"}}},
        EndCase{"EndOfDataWithoutEndCode",
                DocumentBuilder().Text("a").Build(),
                {},
                {"OutChar 97", "OutBreak 2 0", "VwStreamRead -> 65535"},
                {{"OutBreak 2 0", "VwStreamRead -> 65535"}, {"OutBreak 2 0", "VwStreamRead -> 65535"}}},
        EndCase{"EndOfDataWithAStoppingBreak",
                DocumentBuilder().Text("a").Build(),
                {7},
                {"OutChar 97", "OutBreak 2 0", "VwStreamRead -> 7"},
                {{"VwStreamRead -> 65535"}, {"OutBreak 2 0", "VwStreamRead -> 65535"}}},
        // The length 5 promises more text than the file holds.
        EndCase{"EndOfDataInsideHeaderFooterText",
                DocumentBuilder().Code(SW_CODE_HEADER_FOOTER).Raw({0x00, 0x05, 0x00}).Text("ab").Build(),
                {},
                {"OutChar 97", "OutChar 98", "OutBreak 2 0", "VwStreamRead -> 65535"},
                {{"OutBreak 2 0", "VwStreamRead -> 65535"}, {"OutBreak 2 0", "VwStreamRead -> 65535"}}},
        EndCase{"LiteralCodeAsTheLastByte",
                DocumentBuilder().Text("a").Code(SW_CODE_LITERAL).Build(),
                {},
                {"OutChar 97", "OutBreak 2 0", "VwStreamRead -> 65535"},
                {{"OutBreak 2 0", "VwStreamRead -> 65535"}}}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

}  // namespace
