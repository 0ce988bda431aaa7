// The one rule that makes paragraphs of lines (swhost/paragraphs.h), seen
// from a writer that records what it is told.
#include "sink_calls.h"

#include <swhost/document.h>
#include <swhost/paragraphs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swhost::LineJoin;

// "[" begins a paragraph, "]" ends it, "_" is a blank line; each line is its
// text after the join: "+" first, "~" a further part, "/" a kept break,
// " " a space, "=" joined with nothing between.
class Recorder final : public swhost::ParagraphWriter {
public:
    void Head(const swhost::DocumentHead &) override {}
    void BeginParagraph(const swhost::Line &) override { record += "["; }
    void ParagraphLine(const swhost::Line &line, LineJoin join) override {
        // The join's numeric value is the index, so these characters must keep the order of
        // LineJoin's enumerators, and a new enumerator needs a character here.
        static const char kJoins[] = {'+', '~', '/', ' ', '='};
        record += kJoins[static_cast<int>(join)];
        for (const swhost::LineItem &item : line)
            record += item.kind == swhost::ItemKind::kTab ? std::string("\t") : std::string(line.TextOf(item));
    }
    void EndParagraph() override { record += "]"; }
    void BlankLine(const swhost::Line &) override { record += "_"; }
    void End() override {}
    std::string record;
};

// The defaults make {"a"} a left-aligned line without indent or hard end, so a case spells out
// only what sets a line apart.
struct LineSpec {
    std::string text;
    bool hardBreak = false;
    int32_t alignment = SW_ALIGN_LEFT;
    int32_t indentTw = 0;
};

// Runs the lines through the whole chain: the assembler makes lines of sink calls, the grouper
// makes paragraphs of these, and the recorder notes what it is told. Each takes its receiver in
// the constructor, so the chain is built from the receiving end.
std::string Paragraphs(const std::vector<LineSpec> &lines, swhost::ParagraphRule rule) {
    Recorder recorder;
    swhost::ParagraphGrouper grouper(recorder, rule);
    swhost::LineAssembler assembler(swhost::Encoding::kCp437, grouper);
    for (const LineSpec &line : lines) {
        // Both settings are sent before every line, also when unchanged, so none carries over:
        // after an indent of 720 the next line gets an explicit 0.
        assembler.OutSetting(SW_SETTING_ALIGNMENT, line.alignment, 0, 0);
        assembler.OutSetting(SW_SETTING_INDENT, 0, 0, line.indentTw);
        swtest::SendText(assembler, line.text);
        if (line.hardBreak)
            assembler.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
        assembler.OutBreak(SW_BREAK_LINE, 0);
    }
    // The last paragraph has no following line to close it, so its "]" depends on these calls
    // coming before the record is read.
    assembler.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
    assembler.StreamReadReturned(0xFFFF);
    assembler.EndDocument();
    return recorder.record;
}

// By the default rule an indent of 720 followed by 0 splits "a" and "b"; grouped by alignment
// alone they stay together as [+a/b]. A row with a tab keeps the break on both its sides, while
// "y" and "z" after it join with a space.
TEST(Paragraphs, JoinTheLinesOfAParagraphByOneRule) {
    const struct {
        const char *label;
        std::vector<LineSpec> lines;
        const char *reflowed;
        const char *keptLines; // ParagraphRule::keepLines, grouped by alignment
    } cases[] = {
        {"a space where the line broke", {{"one"}, {"two"}}, "[+one two]", "[+one/two]"},
        {"none where the line ends in one", {{"one "}, {"two"}}, "[+one =two]", "[+one /two]"},
        {"a blank line separates", {{"a"}, {" "}, {"b"}}, "[+a]_[+b]", "[+a]_[+b]"},
        {"a hard end ends", {{"a", true}, {"b"}}, "[+a][+b]", "[+a][+b]"},
        {"other alignment, other paragraph", {{"a"}, {"b", false, SW_ALIGN_CENTRE}}, "[+a][+b]", "[+a][+b]"},
        {"other indent, other paragraph", {{"a", false, SW_ALIGN_LEFT, 720}, {"b"}}, "[+a][+b]", "[+a/b]"},
        {"rows set with tabs keep their breaks", {{"x"}, {"a\tb"}, {"c\td"}, {"y"}, {"z"}},
         "[+x/a\tb/c\td/y z]", "[+x/a\tb/c\td/y/z]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Paragraphs(c.lines, {}), c.reflowed);
        EXPECT_EQ(Paragraphs(c.lines, {true, true}), c.keptLines);
    }
}

TEST(Paragraphs, PartsOfAnOverlongLineGoStraightOn) {
    // Ten bytes over the bound give two parts, the second of ten letters after "~"; "b" then joins
    // that part with a space, like an ordinary next line.
    const std::string longText(swhost::LineAssembler::kLinePartBytes + 10, 'w');
    const std::string record = Paragraphs({{"a"}, {longText}, {"b"}}, {});
    EXPECT_EQ(record, "[+a " + longText.substr(0, swhost::LineAssembler::kLinePartBytes) + "~" +
                          longText.substr(swhost::LineAssembler::kLinePartBytes) + " b]");
}

} // namespace
