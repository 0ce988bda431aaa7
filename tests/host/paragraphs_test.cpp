// The rule that makes paragraphs and blocks of lines (swhost/paragraphs.h),
// seen from a writer that records what it is told.
#include "sink_calls.h"

#include <swhost/document.h>
#include <swhost/paragraphs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swhost::BlockKind;
using swhost::LineJoin;

// "[" begins a paragraph, "]" ends it; "{b", "{t", "{h", "{f", "{x" begin a
// drawing, a table, a header, a footer, a text block and "}" ends it; "_" is
// a blank line. Each line is its text after the join: "+" first, "~" a
// further part, "/" a kept break, " " a space, "=" joined with nothing
// between.
class Recorder final : public swhost::ParagraphWriter {
public:
    void Head(const swhost::DocumentHead &) override {}
    void BeginParagraph(const swhost::Line &) override { record += "["; }
    void ParagraphLine(const swhost::Line &line, LineJoin join) override {
        static const char kJoins[] = {'+', '~', '/', ' ', '='};
        record += kJoins[static_cast<int>(join)];
        for (const swhost::LineItem &item : line)
            record += item.kind == swhost::ItemKind::kTab     ? std::string("\t")
                      : item.kind == swhost::ItemKind::kField ? std::string("%p")
                                                              : std::string(line.TextOf(item));
    }
    void EndParagraph() override { record += "]"; }
    void BeginBlock(BlockKind kind, const swhost::Line &first) override {
        static const char kKinds[] = {'p', 'b', 't', 'h', 'f', 'x'};
        if (kind == BlockKind::kParagraph)
            BeginParagraph(first);
        else
            record += std::string("{") + kKinds[static_cast<int>(kind)];
    }
    void EndBlock(BlockKind kind) override { record += kind == BlockKind::kParagraph ? "]" : "}"; }
    void BlankLine(const swhost::Line &) override { record += "_"; }
    void End() override {}
    std::string record;
};

struct LineSpec {
    std::string text; // '\t' a tab, '\f' a page-number field
    bool hardBreak = false;
    int32_t alignment = SW_ALIGN_LEFT;
    int32_t indentTw = 0;
    bool headerText = false; // spaces come as the character, as in running texts
};

struct Grouped {
    std::string record;
    uint32_t wrapWidth;
};

Grouped Paragraphs(const std::vector<LineSpec> &lines, swhost::ParagraphRule rule,
                   std::vector<swhost::RunningText> runningTexts = {}) {
    Recorder recorder;
    swhost::ParagraphGrouper grouper(recorder, rule, std::move(runningTexts));
    swhost::LineAssembler assembler(swhost::Encoding::kCp437, grouper);
    for (const LineSpec &line : lines) {
        assembler.OutSetting(SW_SETTING_ALIGNMENT, line.alignment, 0, 0);
        assembler.OutSetting(SW_SETTING_INDENT, 0, 0, line.indentTw);
        if (line.headerText) {
            for (char c : line.text)
                if (c == '\f')
                    assembler.OutSpecial(SW_SPECIAL_PAGE_NUMBER);
                else
                    assembler.OutChar(static_cast<unsigned char>(c));
        } else {
            swtest::SendText(assembler, line.text);
        }
        if (line.hardBreak)
            assembler.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
        assembler.OutBreak(SW_BREAK_LINE, 0);
    }
    assembler.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
    assembler.StreamReadReturned(0xFFFF);
    assembler.EndDocument();
    return {recorder.record, grouper.wrapWidth()};
}

// A paragraph wrapped at 40 columns: each line is full, as the first word
// of the next would not have fitted after it.
const std::vector<LineSpec> kWrapped = {
    {"Stock held at the three branches rose by"},
    {"a tenth over the quarter, while sales"},
    {"kept pace with the quarter before. The"},
    {"count found nothing missing."},
};
const char *const kWrappedJoined =
    "+Stock held at the three branches rose by a tenth over the quarter, while sales kept pace with the quarter "
    "before. The count found nothing missing.";

std::vector<LineSpec> With(std::vector<LineSpec> lines, const std::vector<LineSpec> &more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST(Paragraphs, JoinALineOnlyWhereItWasFull) {
    const struct {
        const char *label;
        std::vector<LineSpec> lines;
        std::string reflowed;
    } cases[] = {
        {"a wrapped paragraph", kWrapped, "[+Stock held at the three branches rose by a tenth over the quarter, while sales "
                                          "kept pace with the quarter before. The count found nothing missing.]"},
        // Short lines ended by hand, before and after the paragraph: an
        // address read before any long line has been seen, a signature.
        {"an address and a signature",
         With(With({{"Northgate Hardware Ltd"}, {"3 Mill Lane"}, {"Northgate NG4 2PL"}, {""}}, kWrapped),
              {{""}, {"Daniel Reyes"}, {"Accounts office"}}),
         "[+Northgate Hardware Ltd/3 Mill Lane/Northgate NG4 2PL]_[" + std::string(kWrappedJoined) +
             "]_[+Daniel Reyes/Accounts office]"},
        {"a heading, then the paragraph", With({{"Summary"}}, kWrapped),
         "[+Summary/" + std::string(kWrappedJoined).substr(1) + "]"},
        // A paragraph ended by nothing but its short last line.
        {"paragraphs without a blank line", With(kWrapped, kWrapped),
         "[" + std::string(kWrappedJoined) + "][" + kWrappedJoined + "]"},
        {"a line that ends in a space", With({{"closing "}, {"time."}}, kWrapped),
         "[+closing /time.][" + std::string(kWrappedJoined) + "]"},
        {"a word broken at the end", With(kWrapped, {{"Deliveries of the shelving were incom-"}, {"plete."}}),
         "[" + std::string(kWrappedJoined) + "][+Deliveries of the shelving were incom-=plete.]"},
        {"a hard end", With({{kWrapped[0].text, true}}, {kWrapped.begin() + 1, kWrapped.end()}),
         "[+Stock held at the three branches rose by][+a tenth over the quarter, while sales kept pace with the "
         "quarter before. The count found nothing missing.]"},
        {"a list item after a full line",
         With(kWrapped, {{"The branches are asked to send their counts"}, {"1. by Friday"}, {"2. by post"}}),
         "[" + std::string(kWrappedJoined) + "][+The branches are asked to send their counts][+1. by Friday][+2. by post]"},
        {"a hanging list item",
         With(kWrapped, {{"1. The branches are asked to send their"}, {"   counts by Friday."}, {"2. The rest"}}),
         "[" + std::string(kWrappedJoined) + "][+1. The branches are asked to send their counts by Friday.][+2. The rest]"},
        {"an item hung near its text",
         With(kWrapped, {{"1.  The branches are asked to send their"}, {"   counts by Friday."}, {"2. The rest"}}),
         "[" + std::string(kWrappedJoined) + "][+1.  The branches are asked to send their counts by Friday.][+2. The rest]"},
        // A full line before a label: the lines of a memo's head, or of those present.
        {"a label after a full line",
         With(kWrapped, {{"Present: Helen Okafor, Daniel Reyes"}, {"Apologies: Susan Lind"}}),
         "[" + std::string(kWrappedJoined) + "][+Present: Helen Okafor, Daniel Reyes/Apologies: Susan Lind]"},
        {"an indented first line", With(kWrapped, {{"     The branches are asked to send"}, {"their counts by Friday."}}),
         "[" + std::string(kWrappedJoined) + "][+     The branches are asked to send their counts by Friday.]"},
        {"a rule line is never joined", With(kWrapped, {{"----------------------------------------"}, {"Next"}}),
         "[" + std::string(kWrappedJoined) + "][+----------------------------------------][+Next]"},
        {"columns set with spaces", With(kWrapped, {{"Hinges       412     9,870  41,204.50"}, {"Fareham      388"}}),
         "[" + std::string(kWrappedJoined) + "][+Hinges       412     9,870  41,204.50/Fareham      388]"},
        {"a change of settings", With({{kWrapped[0].text}}, {{kWrapped[1].text, false, SW_ALIGN_CENTRE}}),
         "[+Stock held at the three branches rose by][+a tenth over the quarter, while sales]"},
        {"a blank line", {{"a"}, {" "}, {"b"}}, "[+a]_[+b]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Paragraphs(c.lines, {}).record, c.reflowed);
    }
}

TEST(Paragraphs, LearnTheWrapWidthFromTheLinesNotFromWhatIsWiderThanThem) {
    // A drawing and a table set with spaces, both wider than the prose,
    // leave the width where the prose's lines put it.
    const std::string box(60, '\xC4');
    std::vector<LineSpec> lines = {{"\xDA" + box + "\xBF"}, {"\xB3 Branch" + std::string(52, ' ') + "\xB3"},
                                   {"\xC0" + box + "\xD9"}, {"Portsea      412      9,870      41,204.50      22,960.75"}};
    lines.insert(lines.end(), kWrapped.begin(), kWrapped.end());
    const Grouped grouped = Paragraphs(lines, {});
    EXPECT_EQ(grouped.wrapWidth, 40u);
    EXPECT_EQ(grouped.record.substr(0, 2), "{b") << "the drawing is a block of its own";
    EXPECT_NE(grouped.record.find("/\xE2\x94\x82 Branch"), std::string::npos) << grouped.record;
    EXPECT_NE(grouped.record.find(kWrappedJoined + 1), std::string::npos) << grouped.record;

    // A document of short lines alone was wrapped by nobody: nothing joins.
    const std::vector<LineSpec> note = {{"Dear Mrs Okafor,"}, {"The units left today"}, {"and arrive on Friday."},
                                        {"Yours sincerely,"}, {"Daniel Reyes"}};
    const Grouped unwrapped = Paragraphs(note, {});
    EXPECT_EQ(unwrapped.wrapWidth, 0u);
    EXPECT_EQ(unwrapped.record,
              "[+Dear Mrs Okafor,/The units left today/and arrive on Friday.][+Yours sincerely,/Daniel Reyes]");
}

TEST(Paragraphs, TabRowsAtTheSameStopsMakeATableALetterheadStaysLines) {
    const struct {
        const char *label;
        std::vector<LineSpec> lines;
        const char *record;
    } cases[] = {
        {"a table", {{"Table 1"}, {"Branch\tLines"}, {"Portsea\t412"}, {"Fareham\t388"}, {"After"}},
         "[+Table 1]{t+Branch\tLines/Portsea\t412/Fareham\t388}[+After]"},
        {"a letterhead at a stop", {{"\tHarbour Street Supplies"}, {"\t14 Harbour Street"}, {"Dear Sir,"}},
         "[+\tHarbour Street Supplies/\t14 Harbour Street/Dear Sir,]"},
        {"one row", {{"x"}, {"a\tb"}, {"y"}}, "[+x/a\tb/y]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Paragraphs(c.lines, {}).record, c.record);
    }
}

TEST(Paragraphs, RunningTextsBecomeBlocksOfTheirOwn) {
    // The texts as the file holds them: a definition at the start, one
    // later after the hard end it gives the line before, a text block.
    const std::vector<swhost::RunningText> texts = {
        {swhost::RunningTextKind::kHeader, 0, std::string("Harbour Street\0Quarterly report", 31)},
        {swhost::RunningTextKind::kFooter, 0, "Page %p"},
        {swhost::RunningTextKind::kHeader, 0, "Appendix"},
        {swhost::RunningTextKind::kFooter, 0, "- %p -"},
        {swhost::RunningTextKind::kTextBlock, 0, "Note"},
    };
    std::vector<LineSpec> lines = {{"Harbour Street", false, SW_ALIGN_LEFT, 0, true},
                                   {"Quarterly report", false, SW_ALIGN_LEFT, 0, true},
                                   {"Page \f", false, SW_ALIGN_LEFT, 0, true}};
    lines.insert(lines.end(), kWrapped.begin(), kWrapped.end());
    lines.push_back({"", true});
    lines.push_back({"Appendix", false, SW_ALIGN_LEFT, 0, true});
    lines.push_back({"- \f -", false, SW_ALIGN_LEFT, 0, true});
    lines.push_back({"Appendix"}); // the same word in the body, once the header is read, is body
    lines.push_back({""});
    lines.push_back({"Note", false, SW_ALIGN_LEFT, 0, true});
    EXPECT_EQ(Paragraphs(lines, {}, texts).record, "{h+Harbour Street/Quarterly report}{f+Page %p}[" +
                                                      std::string(kWrappedJoined) +
                                                      "]_{h+Appendix}{f+- %p -}[+Appendix]_{x+Note}");
    // Without the texts read from the file, they are lines of the body.
    EXPECT_EQ(Paragraphs(lines, {}).record.substr(0, 41), "[+Harbour Street/Quarterly report/Page %p");
}

TEST(Paragraphs, KeptLinesKeepEveryBreak) {
    const struct {
        const char *label;
        std::vector<LineSpec> lines;
        const char *keptLines; // grouped by alignment
    } cases[] = {
        {"a wrapped paragraph", kWrapped,
         "[+Stock held at the three branches rose by/a tenth over the quarter, while sales/kept pace with the "
         "quarter before. The/count found nothing missing.]"},
        {"a blank line separates", {{"a"}, {" "}, {"b"}}, "[+a]_[+b]"},
        {"a hard end ends", {{"a", true}, {"b"}}, "[+a][+b]"},
        {"other alignment, other paragraph", {{"a"}, {"b", false, SW_ALIGN_CENTRE}}, "[+a][+b]"},
        {"other indent, same paragraph", {{"a", false, SW_ALIGN_LEFT, 720}, {"b"}}, "[+a/b]"},
        {"rows set with tabs", {{"x"}, {"a\tb"}, {"c\td"}, {"y"}}, "[+x/a\tb/c\td/y]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Paragraphs(c.lines, {true, true}).record, c.keptLines);
    }
}

TEST(Paragraphs, PartsOfAnOverlongLineGoStraightOn) {
    const std::string longText(swhost::LineAssembler::kLinePartBytes + 10, 'w');
    const std::string record = Paragraphs({{"a"}, {longText}, {"b"}}, {}).record;
    EXPECT_EQ(record, "[+a/" + longText.substr(0, swhost::LineAssembler::kLinePartBytes) + "~" +
                          longText.substr(swhost::LineAssembler::kLinePartBytes) + "/b]");
}

// A line's shape counts characters, not bytes, and finds two spaces
// together wherever they stand, on either side of every sixteen bytes.
TEST(Paragraphs, AShapeCountsCharactersAndFindsColumnsAnywhere) {
    struct Recorded final : swhost::DocumentWriter {
        void Head(const swhost::DocumentHead &) override {}
        void WriteLine(const swhost::Line &line) override { shapes.push_back(swhost::ShapeOf(line)); }
        void End() override {}
        std::vector<swhost::LineShape> shapes;
    };
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t gapAt = 1; gapAt + 1 < length; gapAt += 3) {
            SCOPED_TRACE("length " + std::to_string(length) + ", two spaces after " + std::to_string(gapAt));
            std::string accented(length, '\x82'); // é, two bytes of UTF-8
            std::string spaced = std::string(gapAt, 'a') + "  " + std::string(length - gapAt - 1, 'b');
            Recorded recorded;
            swhost::LineAssembler assembler(swhost::Encoding::kCp437, recorded);
            for (const std::string &text : {accented, spaced}) {
                swtest::SendText(assembler, text);
                assembler.OutBreak(SW_BREAK_LINE, 0);
            }
            assembler.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
            ASSERT_EQ(recorded.shapes.size(), 2u);
            EXPECT_EQ(recorded.shapes[0].columns, length);
            EXPECT_EQ(recorded.shapes[0].firstWord, length);
            EXPECT_FALSE(recorded.shapes[0].spaced);
            EXPECT_EQ(recorded.shapes[1].columns, length + 1);
            EXPECT_TRUE(recorded.shapes[1].spaced);
        }
    }
}

} // namespace
