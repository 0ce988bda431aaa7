// The outputs stream: an overlong line is passed on in parts that every
// format joins back, and swconv's memory stays flat however large the
// document, whatever its lines.
#include "external_tools.h"
#include "process.h"
#include "sink_calls.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <swhost/document_model.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using swhost::LineAssembler;
using swhost::OutputFormat;
using swhost::Sink;

size_t Count(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// One line of `letters` characters, a tab every `tabEvery` of them (0: none),
// ended by a hard break.
void SendLongLine(Sink &s, size_t letters, size_t tabEvery) {
    for (size_t i = 0; i < letters; ++i) {
        if (tabEvery != 0 && i % tabEvery == 0)
            s.OutSpecial(SW_SPECIAL_TAB);
        s.OutChar('a' + static_cast<int32_t>(i % 26));
    }
    s.OutSpecial(SW_SPECIAL_PARAGRAPH_END);
    s.OutBreak(SW_BREAK_LINE, 0);
}

std::string ExpectedText(size_t letters, size_t tabEvery) {
    std::string text;
    for (size_t i = 0; i < letters; ++i) {
        if (tabEvery != 0 && i % tabEvery == 0)
            text += '\t';
        text += static_cast<char>('a' + i % 26);
    }
    return text;
}

TEST(LongLines, ArePassedOnInPartsThatEveryFormatJoinsBack) {
    struct Case {
        const char *label;
        size_t letters, tabEvery;
        size_t parts; // into which the line is cut
    };
    const size_t bytes = LineAssembler::kLinePartBytes, items = LineAssembler::kLinePartItems;
    const Case cases[] = {
        {"short", 100, 0, 1},
        {"just under the text bound", bytes - 1, 0, 1},
        {"three times the text bound", 3 * bytes, 0, 4},
        {"more items than the bound", 3 * items, 1, 6}, // a tab and a letter per character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto calls = [&](Sink &s) { SendLongLine(s, c.letters, c.tabEvery); };
        const std::string expected = ExpectedText(c.letters, c.tabEvery);

        swhost::DocumentCollector collector(swhost::Encoding::kCp437);
        calls(collector);
        collector.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
        ASSERT_EQ(collector.model().paragraphs.size(), 1u);
        const swhost::Paragraph &line = collector.model().paragraphs[0];
        EXPECT_TRUE(line.hardBreak);
        std::string joined;
        for (const swhost::Span &span : line.spans)
            joined += span.kind == swhost::ItemKind::kTab ? std::string("\t") : span.text;
        EXPECT_EQ(joined, expected);

        EXPECT_EQ(swtest::OutputOfCalls(OutputFormat::kText, calls), expected + "\n");
        const std::string html = swtest::OutputOfCalls(OutputFormat::kHtml, calls);
        EXPECT_EQ(Count(html, "<p"), 1u);
        const std::string json = swtest::OutputOfCalls(OutputFormat::kJson, calls);
        EXPECT_EQ(Count(json, "\"continues\": true"), c.parts - 1);
        EXPECT_EQ(Count(json, "\"hardBreak\": true"), 1u);
        const std::string markdown = swtest::OutputOfCalls(OutputFormat::kMarkdown, calls);
        EXPECT_EQ(Count(markdown, "\n"), 1u) << "one line, no hard breaks inside";
        const std::string pandoc = swtest::OutputOfCalls(OutputFormat::kPandoc, calls);
        EXPECT_EQ(Count(pandoc, "LineBreak"), 0u);
        EXPECT_EQ(Count(pandoc, "\"Para\""), 1u);
    }
}

// A document file of `size` bytes or a little more: the builder's head,
// `chunk` repeated, the end.
std::string WriteRepeated(const swtest::TempDir &dir, const std::string &name, uint64_t size, const std::string &chunk) {
    swdoc::DocumentBuilder builder;
    const size_t bodyStart = builder.Offset();
    builder.End();
    const std::vector<uint8_t> bytes = builder.Build();
    const std::string path = dir.path() + "/" + name;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return {};
    std::fwrite(bytes.data(), 1, bodyStart, file);
    std::string block;
    while (block.size() < (1u << 20))
        block += chunk;
    for (uint64_t written = bodyStart; written < size; written += block.size())
        std::fwrite(block.data(), 1, block.size(), file);
    std::fwrite(bytes.data() + bodyStart, 1, bytes.size() - bodyStart, file);
    return std::fclose(file) == 0 ? path : std::string();
}

// A text chunk, as one long line or a paragraph each.
std::string WriteDocument(const swtest::TempDir &dir, const std::string &name, uint64_t size, bool lineEnds) {
    swdoc::DocumentBuilder builder;
    const size_t bodyStart = builder.Offset();
    builder.Text("the stock of brass hinges rose by a tenth over the quarter ");
    if (lineEnds)
        builder.ParagraphEnd();
    const std::vector<uint8_t> bytes = builder.Build();
    return WriteRepeated(dir, name, size, std::string(bytes.begin() + static_cast<std::ptrdiff_t>(bodyStart), bytes.end()));
}

// Sanitizers keep shadow memory of their own, so peaks are measured only
// in plain builds.
#ifdef SWTEST_SANITIZED
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif
constexpr long kPeakBoundKilobytes = 16 * 1024;

// swconv's peak converting `document` to `format`, in kilobytes.
long PeakOf(const std::string &format, const std::string &document) {
    swtest::RunOptions options;
    options.standardOutput = "/dev/null";
    const swtest::ProcessResult result = swtest::RunProcess({SWTEST_SWCONV, "-t", format, document}, options);
    EXPECT_EQ(result.exitStatus, 0) << format << ": " << result.err;
    return result.peakKilobytes;
}

// Large documents of text, as one long line or a paragraph each, and
// documents of one code alone, byte after byte: marks, paragraph ends, tabs.
// The bound is the same for every format: 16 MiB, counted above what the
// format takes beyond the text output over a document of one megabyte of
// the same kind (pango's and fontconfig's faces and caches for pdf), so that
// what is measured is the growth with the document.
TEST(SwconvStreams, KeepsItsMemoryFlatOverLargeDocumentsInEveryFormat) {
    if (!kMeasuresMemory)
        GTEST_SKIP() << "peak memory is not measured under the sanitizers";
    swtest::TempDir dir;
    const auto ofCode = [&dir](uint8_t code) {
        return [&dir, code](const std::string &file, uint64_t size) {
            return WriteRepeated(dir, file, size, std::string(1, static_cast<char>(code)));
        };
    };
    std::vector<std::string> everyFormat;
    for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
        everyFormat.push_back(info.name);
    // The book takes the most keeping of the word-processor formats (its chapters).
    std::vector<std::string> gigabyteFormats = {"text", "pandoc"};
    if (swhost::ParseOutputFormat("epub"))
        gigabyteFormats.push_back("epub");
    const struct {
        const char *name;
        uint64_t size;
        // writes the document of `size` bytes to the file and gives its path; empty when it cannot
        std::function<std::string(const std::string &file, uint64_t size)> write;
        std::vector<std::string> formats;
    } cases[] = {
        {"one-line", 64u << 20,
         [&](const std::string &file, uint64_t size) { return WriteDocument(dir, file, size, false); }, everyFormat},
        {"gigabyte", 1u << 30,
         [&](const std::string &file, uint64_t size) { return WriteDocument(dir, file, size, true); },
         gigabyteFormats},
        {"marks", 16u << 20, ofCode(0xE8), everyFormat},
        {"paragraph-ends", 16u << 20, ofCode(0xEF), everyFormat},
        {"tabs", 16u << 20, ofCode(0xFA), everyFormat},
    };
    for (const auto &c : cases) {
        const std::string small = c.write(std::string(c.name) + "-small.sw", 1u << 20);
        ASSERT_FALSE(small.empty()) << c.name;
        const long textSmall = PeakOf("text", small);
        std::map<std::string, long> bound;
        for (const std::string &format : c.formats)
            bound[format] = kPeakBoundKilobytes + std::max(0L, PeakOf(format, small) - textSmall);
        std::remove(small.c_str());
        const std::string document = c.write(std::string(c.name) + ".sw", c.size);
        ASSERT_FALSE(document.empty()) << c.name;
        for (const std::string &format : c.formats) {
            swtest::RunOptions options;
            options.standardOutput = "/dev/null";
            const swtest::ProcessResult result = swtest::RunProcess({SWTEST_SWCONV, "-t", format, document}, options);
            EXPECT_EQ(result.exitStatus, 0) << c.name << " " << format << ": " << result.err;
            EXPECT_LT(result.peakKilobytes, bound[format]) << c.name << " " << format;
        }
        std::remove(document.c_str());
    }
}

// A package past the size from which it is deflated on a thread of its own
// reads back whole: every member's checksum holds, and it holds the
// document's text as often as the text output does.
TEST(SwconvStreams, LargePackagesReadBackWhole) {
    swtest::TempDir dir;
    const std::string document = WriteDocument(dir, "large.sw", 24u << 20, true);
    ASSERT_FALSE(document.empty());
    swtest::RunOptions toText;
    toText.standardOutput = dir.path() + "/large.txt";
    ASSERT_EQ(swtest::RunProcess({SWTEST_SWCONV, document}, toText).exitStatus, 0);
    const char kCount[] = R"py(
import sys, zipfile
package, text = open(sys.argv[1]).read().split()
archive = zipfile.ZipFile(package)
assert archive.testzip() is None
found = sum(archive.read(name).count(b'brass hinges') for name in archive.namelist())
print(found, open(text, 'rb').read().count(b'brass hinges'))
)py";
    for (const char *format : {"odt", "docx", "epub"}) {
        if (!swhost::ParseOutputFormat(format))
            continue;
        SCOPED_TRACE(format);
        const std::string package = dir.path() + "/large." + format;
        const swtest::ProcessResult converted = swtest::RunProcess({SWTEST_SWCONV, "-t", format, "-o", package, document});
        ASSERT_EQ(converted.exitStatus, 0) << converted.err;
        std::optional<swtest::ProcessResult> counted = swtest::RunPython(kCount, package + " " + toText.standardOutput);
        if (!counted)
            GTEST_SKIP() << "python3 is not installed";
        ASSERT_EQ(counted->exitStatus, 0) << counted->err;
        const size_t space = counted->out.find(' ');
        ASSERT_NE(space, std::string::npos) << counted->out;
        EXPECT_EQ(counted->out.substr(0, space) + "\n", counted->out.substr(space + 1)) << counted->out;
        EXPECT_GT(std::stoul(counted->out), 100000u);
    }
}

// Whatever phase the interrupt finds (copying standard input, the digest,
// a line that does not end, a document of many lines), nothing is committed.
TEST(SwconvStreams, CommitsNoOutputOfAnInterruptedConversion) {
    swtest::TempDir dir;
    const std::string document = WriteDocument(dir, "big.sw", 512u << 20, true);
    const std::string oneLine = WriteDocument(dir, "one-line.sw", 512u << 20, false);
    ASSERT_FALSE(document.empty());
    ASSERT_FALSE(oneLine.empty());
    struct Case {
        const char *format;
        std::string input;        // empty: standard input
        std::string standardInput;
    };
    const Case cases[] = {
        {"text", document, "/dev/null"},   {"html", document, "/dev/null"},  {"json", document, "/dev/null"},
        {"html", oneLine, "/dev/null"},    {"trace", oneLine, "/dev/null"},  {"text", "", "/dev/zero"},
        {"json", "", "/dev/zero"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (swhost::ParseOutputFormat("docx"))
        all.push_back({"docx", document, "/dev/null"}); // a package, made in a temporary file while it is written
    swtest::TempDir out;
    for (const Case &c : all) {
        SCOPED_TRACE(std::string(c.format) + " " + (c.input.empty() ? c.standardInput : c.input));
        const char *format = c.format;
        swtest::RunOptions options;
        options.interruptAfterMs = 300;
        options.standardInput = c.standardInput;
        options.environment = {"TMPDIR=" + dir.path()};
        std::vector<std::string> args = {SWTEST_SWCONV, "-t", format, "-o", out.path() + "/out"};
        if (!c.input.empty())
            args.push_back(c.input);
        const swtest::ProcessResult result = swtest::RunProcess(args, options);
        EXPECT_EQ(result.exitStatus, 130) << format << ": " << result.Describe() << " " << result.err;
        ASSERT_TRUE(std::filesystem::is_directory(out.path()));
        EXPECT_EQ(swtest::Entries(out.path()), std::vector<std::string>{}) << format;
    }
}

} // namespace
