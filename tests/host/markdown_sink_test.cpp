// The markdown output, driven by calls made directly and by the sample
// through the filter. Where pandoc is installed, its CommonMark reader
// checks that the output means what it should.
#include "examples.h"
#include "external_tools.h"
#include "sink_calls.h"

#include <swhost/convert.h>
#include <swhost/document_model.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <vector>

namespace {

using swhost::AttributeBit;
using swhost::AttributeSet;
using swhost::Encoding;
using swhost::Sink;

constexpr AttributeSet kBold = AttributeBit(SW_ATTR_BOLD);
constexpr AttributeSet kItalic = AttributeBit(SW_ATTR_ITALIC);
constexpr AttributeSet kUnderline = AttributeBit(SW_ATTR_UNDERLINE);
constexpr AttributeSet kSuper = AttributeBit(SW_ATTR_SUPERSCRIPT);
constexpr AttributeSet kSub = AttributeBit(SW_ATTR_SUBSCRIPT);

void SwitchAttributes(Sink &sink, AttributeSet from, AttributeSet to) {
    for (int32_t code = 0; code < 32; ++code)
        if ((from & AttributeBit(code)) != (to & AttributeBit(code)))
            sink.OutSetting(SW_SETTING_ATTRIBUTE, code, (to & AttributeBit(code)) != 0 ? 1 : 0, 0);
}

std::string MarkdownOfCalls(const std::function<void(Sink &)> &calls, Encoding encoding = Encoding::kCp437) {
    swhost::OutputOptions options;
    options.encoding = encoding;
    return swtest::OutputOfCalls(swhost::OutputFormat::kMarkdown, calls, options);
}

std::string MarkdownOfLine(std::string_view text, Encoding encoding = Encoding::kCp437) {
    return MarkdownOfCalls(
        [&](Sink &s) {
            swtest::SendText(s, text);
            s.OutBreak(SW_BREAK_LINE, 0);
        },
        encoding);
}

// What pandoc's CommonMark reader makes of `markdown`, written in `to`;
// nothing when pandoc is not installed.
std::optional<std::string> PandocReads(const std::string &markdown, const char *to) {
    std::optional<swtest::ProcessResult> run =
        swtest::RunOnText("pandoc", {"-f", "commonmark", "-t", to, "--wrap=none"}, markdown);
    if (!run)
        return std::nullopt;
    EXPECT_EQ(run->exitStatus, 0) << run->err;
    return run->out;
}

TEST(MarkdownSink, EscapesWhatMarkdownWouldReadAsMarkup) {
    const struct {
        const char *text;
        const char *markdown;
    } cases[] = {
        // Inline markup is escaped wherever it stands; the rest only where
        // it would open a block at a line's start.
        {R"(\`*_{}[]<>()#+-.!|~&)", R"(\\\`\*\_{}\[\]\<>()#+-.!|~\&)"},
        {"closing time. Aisles 1-4 (and 5).", "closing time. Aisles 1-4 (and 5)."},
        {"1. First", R"(1\. First)"},
        {"2) Second", R"(2\) Second)"},
        {"123456789. Nine digits", R"(123456789\. Nine digits)"},
        {"1234567890. Ten digits", "1234567890. Ten digits"},
        {"1.5 litres", "1.5 litres"},
        {"- item", R"(\- item)"},
        {"+ item", R"(\+ item)"},
        {"* item", R"(\* item)"},
        {"# Title", R"(\# Title)"},
        {"> quote", R"(\> quote)"},
        {"===", R"(\===)"}, // a setext underline at the start of a line only
        {"a = b", "a = b"},
        {"---", R"(\---)"},
        {"```", R"(\`\`\`)"},
        {"~~~", R"(\~~~)"},
        {"&amp; &#42; A & B", R"(\&amp; \&#42; A & B)"},
        {"<div>", R"(\<div>)"},
        {"<http://x.org>", R"(\<http://x.org>)"},
        {"[x](y) ![i](p)", R"(\[x\](y) !\[i\](p))"},
        {"a|b", "a|b"},
        {"a_b_c", R"(a\_b\_c)"},
        {"{page} \f", "{page} {page}"}, // text, then the field: both read the same
        // Blanks at the ends of a line go; four spaces would make code.
        {"    code?", "code?"},
        {"\t x \t", "x"},
        {"a\tb  c", "a\tb  c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string markdown = MarkdownOfLine(c.text);
        EXPECT_EQ(markdown, std::string(c.markdown) + "\n");
        // A CommonMark reader gives back the text: no markup was made.
        std::optional<std::string> plain = PandocReads(markdown, "plain");
        if (plain) {
            std::string text = c.text;
            for (size_t at; (at = text.find('\f')) != std::string::npos;)
                text.replace(at, 1, "{page}");
            EXPECT_EQ(swtest::NormalizedText(*plain), swtest::NormalizedText(text));
        }
    }
}

TEST(MarkdownSink, DecodesWithTheChosenEncodingAndRawPassesBytes) {
    EXPECT_EQ(MarkdownOfLine("Caf\x82"), "Caf\u00E9\n");
    EXPECT_EQ(MarkdownOfLine("Caf\x82", Encoding::kRaw), "Caf\x82\n");
    EXPECT_EQ(MarkdownOfLine("\x9B", Encoding::kCp850), "\u00F8\n");
    EXPECT_EQ(MarkdownOfLine("\x01"), "\u2401\n");
}

struct StyledText {
    AttributeSet attributes;
    std::string text;
};

std::string MarkdownOfRuns(const std::vector<StyledText> &runs) {
    return MarkdownOfCalls([&](Sink &s) {
        AttributeSet current = 0;
        for (const StyledText &run : runs) {
            SwitchAttributes(s, current, run.attributes);
            current = run.attributes;
            swtest::SendText(s, run.text);
        }
        s.OutBreak(SW_BREAK_LINE, 0);
    });
}

TEST(MarkdownSink, PlacesEmphasisSoThatItParses) {
    const struct {
        const char *label;
        std::vector<StyledText> runs;
        const char *markdown;
        const char *html; // as pandoc's CommonMark reader reads the markdown
    } cases[] = {
        {"bold", {{kBold, "bold"}}, "**bold**", "<strong>bold</strong>"},
        {"italic", {{kItalic, "it"}}, "*it*", "<em>it</em>"},
        {"both", {{kBold | kItalic, "both"}}, "***both***", "<em><strong>both</strong></em>"},
        {"spaces move outside", {{0, "a"}, {kBold, " bold "}, {0, "b"}}, "a **bold** b",
         "a <strong>bold</strong> b"},
        {"inside a word", {{0, "a"}, {kBold, "b"}, {0, "c"}}, "a**b**c", "a<strong>b</strong>c"},
        // '*' next to punctuation inside a word neither opens nor closes.
        {"punctuation inside a word", {{0, "a"}, {kBold, "(b)"}, {0, "c"}}, "a<strong>(b)</strong>c",
         "a<strong>(b)</strong>c"},
        {"punctuation before a letter", {{kBold, "a."}, {0, "b"}}, "<strong>a.</strong>b",
         "<strong>a.</strong>b"},
        {"punctuation before a space", {{kBold, "a."}, {0, " b"}}, "**a.** b", "<strong>a.</strong> b"},
        // Delimiters back to back would make one run.
        {"bold then italic", {{kBold, "a"}, {kItalic, "b"}}, "**a**<em>b</em>", "<strong>a</strong><em>b</em>"},
        {"bold, both, bold", {{kBold, "a"}, {kBold | kItalic, "b"}, {kBold, "c"}},
         "**a**<strong><em>b</em></strong>**c**",
         "<strong>a</strong><strong><em>b</em></strong><strong>c</strong>"},
        {"underline", {{kUnderline, "u"}}, "<u>u</u>", "<u>u</u>"},
        {"super- and subscript", {{0, "x"}, {kSuper, "2"}, {0, " H"}, {kSub, "2"}, {0, "O"}},
         "x<sup>2</sup> H<sub>2</sub>O", "x<sup>2</sup> H<sub>2</sub>O"},
        {"underlined bold", {{0, "a"}, {kUnderline | kBold, "(b)"}, {0, "c"}}, "a<u>**(b)**</u>c",
         "a<u><strong>(b)</strong></u>c"},
        {"a tab inside", {{kBold, "a\tb"}}, "**a\tb**", "<strong>a b</strong>"},
        {"blanks alone take no emphasis", {{0, "a"}, {kBold, "\t "}, {0, "b"}}, "a\t b", "a b"},
        {"the ends of the line", {{kItalic, "  x  "}}, "*x*", "<em>x</em>"},
        {"a field", {{kBold, "\f"}}, "**{page}**", "<strong>{page}</strong>"},
        {"a setext marker behind emphasis", {{kBold, "=x"}}, "**=x**", "<strong>=x</strong>"},
        // cp437: 0x82 é is a letter; 0xC4 is a box-drawing symbol, which
        // readers disagree on; 0xFF is a no-break space.
        {"a letter of the code page", {{0, "x"}, {kBold, "caf\x82"}}, "x**caf\u00E9**",
         "x<strong>caf\u00E9</strong>"},
        {"a symbol after a letter", {{0, "x"}, {kBold, "\xC4y"}}, "x<strong>\u2500y</strong>",
         "x<strong>\u2500y</strong>"},
        {"a symbol after a space", {{0, "x "}, {kBold, "\xC4y"}}, "x **\u2500y**", "x <strong>\u2500y</strong>"},
        {"a no-break space inside", {{kBold, "\xFFx"}}, "<strong>\u00A0x</strong>", "<strong>\u00A0x</strong>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string markdown = MarkdownOfRuns(c.runs);
        EXPECT_EQ(markdown, std::string(c.markdown) + "\n");
        std::optional<std::string> html = PandocReads(markdown, "html");
        if (html) {
            EXPECT_EQ(*html, "<p>" + std::string(c.html) + "</p>\n");
        }
    }
}

struct LineSpec {
    std::string text;
    bool hardBreak = false;
    int32_t alignment = SW_ALIGN_LEFT;
};

TEST(MarkdownSink, ReflowsParagraphsOrKeepsTheirLines) {
    const struct {
        const char *label;
        std::vector<LineSpec> lines;
        const char *reflowed;  // a line break inside a paragraph is a soft one
        const char *keptLines; // --keep-lines: hard line breaks
    } cases[] = {
        // Full lines make a paragraph whose breaks are soft ones; short lines
        // were ended by hand and keep their breaks.
        {"a wrapped paragraph",
         {{"Stock held at the three branches rose by"}, {"a tenth over the quarter, while sales"},
          {"kept pace with the quarter before. The"}, {"count found nothing missing."}},
         "Stock held at the three branches rose by\na tenth over the quarter, while sales\nkept pace with the quarter "
         "before. The\ncount found nothing missing.\n",
         "Stock held at the three branches rose by\\\na tenth over the quarter, while sales\\\nkept pace with the "
         "quarter before. The\\\ncount found nothing missing.\n"},
        {"short lines", {{"a"}, {"b"}, {"c"}}, "a\\\nb\\\nc\n", "a\\\nb\\\nc\n"},
        {"an empty line ends a paragraph", {{"a"}, {""}, {"b"}}, "a\n\nb\n", "a\n\nb\n"},
        {"empty lines are not kept", {{""}, {""}, {"a"}, {""}, {""}, {"b"}, {""}}, "a\n\nb\n", "a\n\nb\n"},
        {"blanks alone make an empty line", {{"a"}, {" \t "}, {"b"}}, "a\n\nb\n", "a\n\nb\n"},
        {"a hard break ends a paragraph", {{"a", true}, {"b"}}, "a\n\nb\n", "a\n\nb\n"},
        {"an empty hard line", {{"a"}, {"", true}, {"b"}}, "a\n\nb\n", "a\n\nb\n"},
        // Reflowed, a paragraph has one set of settings; kept lines show no alignment.
        {"a change of alignment", {{"a"}, {"b", false, SW_ALIGN_CENTRE}}, "a\n\nb\n", "a\\\nb\n"},
        // A row set with tabs keeps its breaks on both sides.
        // Rows at the same stops are a table: a paragraph of their own.
        {"rows set with tabs", {{"x"}, {"a\tb"}, {"c\td"}, {"y"}}, "x\n\na\tb\\\nc\td\n\ny\n",
         "x\\\na\tb\\\nc\td\\\ny\n"},
        {"a backslash before the break", {{"back\\"}, {"x"}}, "back\\\\\\\nx\n", "back\\\\\\\nx\n"},
        // Every source line starts afresh: what would open a block is escaped.
        {"a line starting with a list marker", {{"the items"}, {"- one"}, {"2. two"}},
         "the items\n\n\\- one\n\n2\\. two\n",
         "the items\\\n\\- one\\\n2\\. two\n"},
        {"nothing at all", {}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool keepLines : {false, true}) {
            swhost::OutputOptions options;
            options.keepLines = keepLines;
            const std::string markdown = swtest::OutputOfCalls(
                swhost::OutputFormat::kMarkdown,
                [&](Sink &s) {
                    for (const LineSpec &line : c.lines) {
                        s.OutSetting(SW_SETTING_ALIGNMENT, line.alignment, 0, 0);
                        swtest::SendText(s, line.text);
                        if (line.hardBreak)
                            s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
                        s.OutBreak(SW_BREAK_LINE, 0);
                    }
                },
                options);
            EXPECT_EQ(markdown, keepLines ? c.keptLines : c.reflowed) << (keepLines ? "kept lines" : "reflowed");
            // Either way a CommonMark reader finds the text and no other markup.
            std::optional<std::string> plain = PandocReads(markdown, "plain");
            if (plain) {
                std::string text;
                for (const LineSpec &line : c.lines)
                    text += line.text + "\n";
                EXPECT_EQ(swtest::WordsOf(*plain), swtest::WordsOf(text)) << markdown;
            }
        }
    }
    // A line of nothing but a mark is empty too.
    EXPECT_EQ(MarkdownOfCalls([](Sink &s) {
                  swtest::SendText(s, "a");
                  s.OutBreak(SW_BREAK_LINE, 0);
                  s.OutSpecial(SW_SPECIAL_MARK);
                  s.OutBreak(SW_BREAK_LINE, 0);
                  swtest::SendText(s, "b");
                  s.OutBreak(SW_BREAK_LINE, 0);
              }),
              "a\n\nb\n");
}

TEST(MarkdownSink, ACommonMarkReaderFindsEveryLineOfTheSample) {
    const std::vector<uint8_t> bytes = swtest::ExampleDocument("sample");
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    const std::string markdown = swhost::OutputOf(filter, bytes, swhost::OutputFormat::kMarkdown);
    std::optional<std::string> plain = PandocReads(markdown, "plain");
    if (!plain)
        GTEST_SKIP() << "pandoc is not installed: the markdown is not read back";
    EXPECT_EQ(swtest::WordsOf(*plain), swtest::WordsOf(swhost::TextOf(filter, bytes))) << markdown;
}

// cmark, CommonMark's reference renderer, reads every example as its text:
// no markup but paragraphs, line breaks, the emphasis and tags written and
// the code blocks of drawings.
TEST(MarkdownSink, TheReferenceRendererReadsEveryExampleAsItsText) {
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    for (const char *example : {"sample", "letter", "report", "codepage"}) {
        SCOPED_TRACE(example);
        const std::vector<uint8_t> bytes = swtest::ExampleDocument(example);
        const std::string markdown = swhost::OutputOf(filter, bytes, swhost::OutputFormat::kMarkdown);
        std::optional<swtest::ProcessResult> html = swtest::RunOnText("cmark", {"--unsafe"}, markdown); // inline HTML kept
        if (!html)
            GTEST_SKIP() << "cmark is not installed (apt-get install cmark)";
        ASSERT_EQ(html->exitStatus, 0) << html->err;
        std::set<std::string> elements;
        for (size_t at = html->out.find('<'); at != std::string::npos; at = html->out.find('<', at)) {
            const size_t end = html->out.find('>', at);
            if (end == std::string::npos)
                break;
            std::string tag = html->out.substr(at + 1, end - at - 1);
            elements.insert(tag.substr(tag[0] == '/' ? 1 : 0, tag.find_first_of(" /", 1) - (tag[0] == '/' ? 1 : 0)));
            at = end + 1;
        }
        EXPECT_EQ(swtest::WordsOf(swtest::TextOfHtml(html->out)), swtest::WordsOf(swhost::TextOf(filter, bytes))) << markdown;
        for (const std::string &element : elements)
            EXPECT_TRUE(std::set<std::string>({"p", "br", "strong", "em", "u", "sup", "sub", "pre", "code"}).count(element))
                << element << " in\n" << html->out;
    }
}

} // namespace
