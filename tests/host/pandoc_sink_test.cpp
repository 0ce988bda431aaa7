// The pandoc output: the tree python3's json reads from it, and the sample
// through swconv and Debian's pandoc into a .docx and back.
#include "examples.h"
#include "external_tools.h"
#include "temp_dir.h"
#include "sink_calls.h"

#include <swhost/convert.h>
#include <swhost/document_model.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

namespace {

using swhost::Sink;

std::string PandocOfCalls(const std::function<void(Sink &)> &calls, const swhost::OutputOptions &options) {
    return swtest::OutputOfCalls(swhost::OutputFormat::kPandoc, calls, options);
}

// The document as an outline: Str as its quoted text, Space as _, LineBreak
// as /, other elements as Name(...) with their attributes in [].
const char kOutline[] = R"py(
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
def attrs(a):
    ident, classes, pairs = a
    return "[" + " ".join(["." + c for c in classes] + [k + "=" + v for k, v in pairs]) + "]"
def inline(x):
    t, c = x["t"], x.get("c")
    if t == "Str": return json.dumps(c, ensure_ascii=False)
    if t == "Space": return "_"
    if t == "LineBreak": return "/"
    if t == "Span": return "Span" + attrs(c[0]) + "(" + inlines(c[1]) + ")"
    return t + "(" + inlines(c) + ")"
def inlines(xs): return " ".join(inline(x) for x in xs)
def block(b):
    if b["t"] == "Para": return "Para(" + inlines(b["c"]) + ")"
    if b["t"] == "Div": return "Div" + attrs(b["c"][0]) + "(" + " ".join(block(x) for x in b["c"][1]) + ")"
    return b["t"]
def meta(v):
    t, c = v["t"], v.get("c")
    if t == "MetaString": return c
    if t == "MetaInlines": return inlines(c)
    if t == "MetaList": return "; ".join(meta(x) for x in c)
    if t == "MetaMap": return ", ".join(k + ": " + meta(v) for k, v in c.items())
    return t
print("api", ".".join(str(n) for n in doc["pandoc-api-version"]))
for key, value in doc["meta"].items():
    print(key, "=", meta(value))
for b in doc["blocks"]:
    print(block(b))
)py";

TEST(PandocSink, WritesPandocsTreeOfBlocksInlinesAndMeta) {
    auto calls = [](Sink &s) {
        FileInfo info;
        std::memset(&info, 0, sizeof info);
        std::memcpy(info.formatName, "SmartWare II", 12);
        s.FileInfoWritten(info, false);
        s.OutFontTableEntry(1, 1, "Mono 10");
        s.OutFontTableEntry(5, 1, "Roman \"12\"");
        swtest::SendText(s, "To:\tAll ");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 1, 0);
        swtest::SendText(s, " bold ");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_ITALIC, 1, 0);
        swtest::SendText(s, "both");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 0, 0);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_ITALIC, 0, 0);
        s.OutSpecial(SW_SPECIAL_MARK); // a mark shows nothing
        swtest::SendText(s, "  \f");
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 1, 0);
        swtest::SendText(s, "u");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 0, 0);
        swtest::SendText(s, "x");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUPERSCRIPT, 1, 0);
        swtest::SendText(s, "2");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUPERSCRIPT, 0, 0);
        swtest::SendText(s, "H");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUBSCRIPT, 1, 0);
        swtest::SendText(s, "2");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUBSCRIPT, 0, 0);
        swtest::SendText(s, "O\x82\x01\"\\");
        s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_CENTRE, 0, 0);
        swtest::SendText(s, "centred");
        s.OutBreak(SW_BREAK_LINE, 0);
        swtest::SendText(s, "too");
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_JUSTIFY, 0, 0); // a new alignment, a new paragraph
        swtest::SendText(s, "justified");
        s.OutBreak(SW_BREAK_LINE, 0);
        swtest::SendText(s, " \t");
        s.OutBreak(SW_BREAK_LINE, 0);
    };
    // The input's name is no title; a title is written only when asked for.
    swhost::OutputOptions options;
    options.input.name = "letters/my memo.sw";
    options.title = "My memo";
    const std::string json = PandocOfCalls(calls, options);
    std::optional<swtest::ProcessResult> outline = swtest::RunPython(kOutline, json);
    if (!outline)
        GTEST_SKIP() << "python3 is not installed: the pandoc JSON is not read back";
    ASSERT_EQ(outline->exitStatus, 0) << outline->err << json;
    // The first line holds a tab, a row: it keeps its break; so do short
    // lines, which nobody wrapped.
    const std::string blocks = "Para(\"To:\" \"\\t\" \"All\" _ _ Strong(\"bold\") _ Strong(Emph(\"both\")) _ _ "
                               "Span[.field field=page](\"{page}\") / Underline(\"u\") \"x\" Superscript(\"2\") \"H\" "
                               "Subscript(\"2\") \"O\u00E9\u2401\\\"\\\\\")\n"
                               "Div[align=center](Para(\"centred\" / \"too\"))\n"
                               "Div[align=justify](Para(\"justified\"))\n";
    EXPECT_EQ(outline->out, "api 1.22.2.1\n"
                            "title = \"My\" _ \"memo\"\n"
                            "source-format = SmartWare II\n"
                            "fonts = number: 1, name: Mono 10; number: 5, name: Roman \"12\"\n" + blocks)
        << json;

    // pandoc itself takes it as a document of its own version.
    std::optional<swtest::ProcessResult> native = swtest::RunOnText("pandoc", {"-f", "json", "-t", "native"}, json);
    if (native) {
        EXPECT_EQ(native->exitStatus, 0) << native->err;
        EXPECT_NE(native->out.find("Superscript [ Str \"2\" ]"), std::string::npos) << native->out;
    }

    // No title asked for: none, whatever the input is called. API 1.23, for
    // pandoc 3, has the same elements under its own version.
    options.title.clear();
    options.pandocApi = swhost::PandocApi::k1_23;
    outline = swtest::RunPython(kOutline, PandocOfCalls(calls, options));
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->out, "api 1.23.1\n"
                            "source-format = SmartWare II\n"
                            "fonts = number: 1, name: Mono 10; number: 5, name: Roman \"12\"\n" + blocks);

    // --keep-lines: the lines of a paragraph keep their breaks.
    options.keepLines = true;
    outline = swtest::RunPython(kOutline, PandocOfCalls(calls, options));
    ASSERT_TRUE(outline);
    EXPECT_NE(outline->out.find("Div[align=center](Para(\"centred\" / \"too\"))"), std::string::npos) << outline->out;
}

TEST(PandocSink, PandocMakesADocxOfTheSampleThatHoldsItsText) {
    const std::string pandoc = swtest::FindProgram("pandoc");
    if (pandoc.empty())
        GTEST_SKIP() << "pandoc is not installed (apt-get install pandoc): no .docx is made";
    const std::vector<uint8_t> bytes = swtest::ExampleDocument("sample");
    swtest::TempDir dir;
    const std::string sample = dir.Write("sample.sw", std::string(bytes.begin(), bytes.end()));

    swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "--to", "pandoc", sample});
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    const std::string json = dir.Write("sample.pandoc.json", converted.out);
    const std::string docx = dir.path() + "/sample.docx";
    swtest::ProcessResult written = swtest::RunProcess({pandoc, "-f", "json", "-o", docx, json});
    ASSERT_EQ(written.exitStatus, 0) << written.err;

    swtest::ProcessResult plain = swtest::RunProcess({pandoc, "-f", "docx", "-t", "plain", "--wrap=none", docx});
    ASSERT_EQ(plain.exitStatus, 0) << plain.err;
    // The same words as the text, and no title the document does not hold;
    // plain text draws the memo's table with rules of dashes.
    std::string words;
    std::istringstream read(swtest::WordsOf(plain.out));
    for (std::string word; read >> word;)
        if (word.find_first_not_of('-') != std::string::npos)
            words += (words.empty() ? "" : " ") + word;
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    EXPECT_EQ(words, swtest::WordsOf(swhost::TextOf(filter, bytes)));

    // The memo's bold heading, underlined subject and italic table head.
    swtest::ProcessResult native = swtest::RunProcess({pandoc, "-f", "docx", "-t", "native", docx});
    ASSERT_EQ(native.exitStatus, 0) << native.err;
    for (const char *styled : {"Strong [ Str \"MEMORANDUM\" ]", "Underline", "Emph"})
        EXPECT_NE(native.out.find(styled), std::string::npos) << styled << " in\n" << native.out;
}

// The blocks that are no paragraphs, as pandoc reads them: the running
// header and footer in Divs of their classes, a drawing in a code block,
// rows set with tabs in a table; the running texts are in the body no more.
TEST(PandocSink, RunningTextsDrawingsAndTablesAreBlocksOfTheirOwn) {
    const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    const std::string report = swhost::OutputOf(filter, swtest::ExampleDocument("report"), swhost::OutputFormat::kPandoc);
    const std::string codepage =
        swhost::OutputOf(filter, swtest::ExampleDocument("codepage"), swhost::OutputFormat::kPandoc);
    std::optional<swtest::ProcessResult> outline = swtest::RunPython(kOutline, report);
    if (!outline)
        GTEST_SKIP() << "python3 is not installed: the pandoc JSON is not read back";
    const std::string &blocks = outline->out;
    EXPECT_EQ(blocks.find("Div[.header](Para(Strong(\"Harbour\" _ \"Street\" _ \"Supplies\") / \"Quarterly\""), blocks.find("Div["))
        << blocks;
    EXPECT_NE(blocks.find("Div[.footer](Para(\"Page\" _ Span[.field field=page]"), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("Div[.header](Para(Strong(\"Appendix\")"), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("\nTable\n"), std::string::npos) << blocks;
    EXPECT_EQ(blocks.find("Para(Strong(\"Appendix\")"), blocks.find("Div[.header](Para(Strong(\"Appendix\")") + 13)
        << "the later header stands in its Div alone";
    for (const std::string *json : {&report, &codepage}) {
        std::optional<swtest::ProcessResult> native = swtest::RunOnText("pandoc", {"-f", "json", "-t", "native"}, *json);
        if (!native)
            GTEST_SKIP() << "pandoc is not installed";
        EXPECT_EQ(native->exitStatus, 0) << native->err;
        if (json == &codepage)
            EXPECT_NE(native->out.find("CodeBlock\n    ( \"\" , [ \"box-drawing\" ] , [] )\n    \"\\9556\\9552"), std::string::npos)
                << native->out;
        else
            EXPECT_NE(native->out.find("TableHead"), std::string::npos) << native->out;
    }
}

} // namespace
