// The json output: its schema written exactly, and what a real JSON parser
// reads from it for documents that go through the filter.
#include "document_builder.h"
#include "examples.h"
#include "external_tools.h"
#include "sink_calls.h"

#include <swhost/code_page.h>
#include <swhost/convert.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

namespace {

using swhost::Encoding;
using swhost::Sink;

std::string JsonOfCalls(const std::function<void(Sink &)> &calls, const swhost::OutputOptions &options = {}) {
    return swtest::OutputOfCalls(swhost::OutputFormat::kJson, calls, options);
}

TEST(JsonSink, WritesTheSchemaWithTheInputFactsTheFontsAndEveryItem) {
    const TabStopRecord stops[] = {{SW_TAB_STOP_PLAIN, SW_TAB_STOP_FILL, 0, 1440}, {SW_TAB_STOP_KIND_2, SW_TAB_STOP_FILL, 0, -720}};
    auto calls = [&](Sink &s) {
        FileInfo info;
        std::memset(&info, 0, sizeof info);
        std::memcpy(info.formatName, "SmartWare II", 12);
        s.FileInfoWritten(info, false);
        s.OutFontTableStart();
        s.OutFontTableEntry(3, 1, "Roman \"12\"\\");
        s.OutFontTableEnd();
        s.OutSetting(SW_SETTING_ALIGNMENT, SW_ALIGN_CENTRE, 0, 0);
        s.OutSpacing(SW_SPACING_LINE, 480, 0, 0);
        s.OutSetting(SW_SETTING_INDENT, 0, 0, -144);
        s.OutSetting(SW_SETTING_TABS_BEGIN, 0, 0, 0);
        s.OutTabStop(&stops[0]);
        s.OutTabStop(&stops[1]);
        s.OutSetting(SW_SETTING_TABS_END, 0, 0, 0);
        s.OutFontChange(3);
        s.OutCharSize(24);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 1, 0);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUBSCRIPT, 1, 0);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 1, 0);
        swtest::SendText(s, "Hi");
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_BOLD, 0, 0);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUBSCRIPT, 0, 0);
        s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_UNDERLINE, 0, 0);
        s.OutSpecial(SW_SPECIAL_TAB);
        s.OutSpecial(SW_SPECIAL_PAGE_NUMBER);
        s.OutSpecial(SW_SPECIAL_MARK);
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
        s.OutBreak(SW_BREAK_LINE, 0);
        s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
        s.StreamReadReturned(65535);
    };
    swhost::OutputOptions options;
    // A file name need not be UTF-8, and may hold control characters: the
    // lone 0xE9 becomes the lone surrogate U+DCE9 (as os.fsdecode reads it),
    // the well-formed C3 A9 stays é.
    options.input = {"dir/memo \"q\"\n\xE9\xC3\xA9.sw", 1234, "00ff"};
    swhost::Identification damaged;
    damaged.verdict = swhost::Verdict::kDamaged;
    damaged.findings = {{700, "ends without the end-of-document code: \"cut off\"?"}};
    options.identification = damaged;
    EXPECT_EQ(JsonOfCalls(calls, options),
              R"({
  "schema": "swconv-document",
  "version": 1,
  "input": {"name": "dir/memo \"q\"\u000a\udce9é.sw", "size": 1234, "sha256": "00ff"},
  "identification": {"verdict": "damaged", "reasons": [{"offset": 700, "reason": "ends without the end-of-document code: \"cut off\"?"}]},
  "format": "SmartWare II",
  "encoding": "cp437",
  "fonts": [
    {"number": 3, "name": "Roman \"12\"\\"}
  ],
  "paragraphs": [
    {"alignment": "center", "indentTwips": -144, "lineSpacingTwips": 480, "hardBreak": false,
     "tabStops": [
       {"kind": 1, "positionTwips": 1440, "fill": "."},
       {"kind": 4, "positionTwips": -720, "fill": "."}
     ],
     "items": [
       {"type": "text", "text": "Hi", "font": 3, "halfPoints": 24, "attributes": ["bold", "underline", "subscript"]},
       {"type": "tab", "font": 3, "halfPoints": 24, "attributes": []},
       {"type": "field", "field": "page", "font": 3, "halfPoints": 24, "attributes": []},
       {"type": "mark", "code": 3, "font": 3, "halfPoints": 24, "attributes": []}
     ]},
    {"alignment": "center", "indentTwips": -144, "lineSpacingTwips": 480, "hardBreak": true,
     "tabStops": [
       {"kind": 1, "positionTwips": 1440, "fill": "."},
       {"kind": 4, "positionTwips": -720, "fill": "."}
     ],
     "items": []}
  ]
}
)");

    // A name alone: the digest is not known. No name: nothing is known.
    options.input = {"-", 0, ""};
    EXPECT_NE(JsonOfCalls(calls, options).find(R"("input": {"name": "-", "size": 0, "sha256": null},)"),
              std::string::npos);
    EXPECT_NE(JsonOfCalls(calls).find("\"input\": null,"), std::string::npos);
    // raw has no Unicode form: the strings are read as latin1.
    swhost::OutputOptions raw;
    raw.encoding = Encoding::kRaw;
    EXPECT_NE(JsonOfCalls(calls, raw).find("\"encoding\": \"latin1\","), std::string::npos);

    EXPECT_EQ(JsonOfCalls([](Sink &s) { s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0); }),
              "{\n  \"schema\": \"swconv-document\",\n  \"version\": 1,\n  \"input\": null,\n"
              "  \"identification\": null,\n  \"format\": \"\",\n  \"encoding\": \"cp437\",\n  \"fonts\": [],\n  \"paragraphs\": []\n}\n");
}

swhost::FilterLibrary LoadFilter() { return swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY); }

// Prints, one per line, the font names and then every paragraph's text with
// tabs as \t and fields as {name}, as Python read them; exits 1 when the
// file is no JSON of the schema.
const char kReadBack[] = R"(
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    doc = json.load(f)
if doc["schema"] != "swconv-document" or doc["version"] != 1:
    sys.exit(1)
lines = [font["name"] for font in doc["fonts"]]
for p in doc["paragraphs"]:
    parts = []
    for item in p["items"]:
        if item["type"] == "text": parts.append(item["text"])
        elif item["type"] == "tab": parts.append("\t")
        elif item["type"] == "field": parts.append("{" + item["field"] + "}")
    lines.append("".join(parts))
sys.stdout.buffer.write("\n".join(lines).encode("utf-8"))
)";

TEST(JsonSink, ARealParserReadsEveryCharacterUnderEveryEncoding) {
    // Quotes, backslashes, control bytes and bytes above 0x7F, in the text
    // and in a font name; 0xE0 and above go in as literals.
    const std::string text = "q\"b\\s/\x01\x1f\x7f\x80\xa0\xdf";
    swdoc::DocumentBuilder builder;
    builder.Font(1, "N\"\\\x01\xe9").Text(text).Literal(0xE9).Literal(0xFF).LineEnd().End();
    const swhost::FilterLibrary filter = LoadFilter();
    for (const swhost::EncodingInfo &encoding : swhost::Encodings()) {
        SCOPED_TRACE(encoding.name);
        swhost::OutputOptions options;
        options.encoding = encoding.encoding;
        const std::string json = swhost::OutputOf(filter, builder.Build(), swhost::OutputFormat::kJson, options);
        std::optional<swtest::ProcessResult> python = swtest::RunPython(kReadBack, json);
        if (!python)
            GTEST_SKIP() << "python3 is not installed: the output is not checked with a JSON parser";
        ASSERT_EQ(python->exitStatus, 0) << python->err << json;

        const swhost::CharDecoder decoder(swhost::UnicodeEncodingFor(encoding.encoding));
        std::string expected = swhost::DecodeBytes(decoder, "N\"\\\x01\xe9") + "\n" +
                               swhost::DecodeBytes(decoder, text + "\xe9\xff");
        EXPECT_EQ(python->out, expected) << json;
    }
}

TEST(JsonSink, ARealParserReadsTheSample) {
    const std::vector<uint8_t> bytes = swtest::ExampleDocument("sample");
    const swhost::FilterLibrary filter = LoadFilter();
    const std::string json = swhost::OutputOf(filter, bytes, swhost::OutputFormat::kJson);
    std::optional<swtest::ProcessResult> python = swtest::RunPython(kReadBack, json);
    if (!python)
        GTEST_SKIP() << "python3 is not installed: the output is not checked with a JSON parser";
    ASSERT_EQ(python->exitStatus, 0) << python->err << json;
    // The same lines as the text output, after the font names.
    EXPECT_EQ(python->out + "\n", "Mono 10\nquality\nRoman 12 Italic\ndraft\nRoman 12 Bold\n" +
                                      swhost::TextOf(filter, bytes));
}

} // namespace
