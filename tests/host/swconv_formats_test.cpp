// The document-model formats through the built swconv: each one by its name,
// the same bytes from run to run.
#include "examples.h"
#include "process.h"
#include "temp_dir.h"

#include "external_tools.h"

#include <swhost/writers.h>

#include <gtest/gtest.h>

namespace {

// Checks how each output begins, not its full text, and then runs the same command again to
// compare the two outputs in full.
TEST(SwconvFormats, WritesTheSampleInEachFormatTheSameWayEveryRun) {
    const std::vector<uint8_t> bytes = swtest::ExampleDocument("sample");
    swtest::TempDir dir;
    const std::string sample = dir.Write("sample.sw", std::string(bytes.begin(), bytes.end()));
    const struct {
        // The first entry is the format's name and has to stay first, because the list is put
        // straight after --to.
        std::vector<std::string> options;
        const char *start;
    } formats[] = {
        {{"markdown"}, "**Harbour Street Supplies**   page {page}\n"},
        // The running header and footer are paragraphs of their own, kept lines or not.
        {{"markdown", "--keep-lines"}, "**Harbour Street Supplies**   page {page}\n\nPrinted {date} at {time}\n"},
        {{"json"}, "{\n  \"schema\": \"swconv-document\",\n  \"version\": 1,\n"},
        {{"pandoc"}, "{\"pandoc-api-version\":[1,22,2,1],\"meta\":{\"source-format\""},
        {{"pandoc", "--pandoc-api", "1.23", "--title", "Memo"},
         "{\"pandoc-api-version\":[1,23,1],\"meta\":{\"title\":{\"t\":\"MetaInlines\",\"c\":[{\"t\":\"Str\",\"c\":\"Memo\"}]}"},
    };
    for (const auto &format : formats) {
        std::vector<std::string> command = {SWTEST_SWCONV, "--to"};
        command.insert(command.end(), format.options.begin(), format.options.end());
        command.push_back(sample);
        // Names the format and its first extra option in a failure message, which tells the two
        // markdown and the two pandoc cases apart.
        SCOPED_TRACE(format.options[0] + (format.options.size() > 1 ? " " + format.options[1] : ""));
        swtest::ProcessResult first = swtest::RunProcess(command);
        EXPECT_EQ(first.exitStatus, 0) << first.err;
        EXPECT_EQ(first.err, "");
        EXPECT_EQ(first.out.rfind(format.start, 0), 0u) << first.out;
        // Anything that changes between runs, such as a time or an unordered container's order,
        // would show here.
        swtest::ProcessResult again = swtest::RunProcess(command);
        EXPECT_EQ(again.out, first.out);
    }
}

// XML 1.0 cannot carry C0 controls, not even as character references: a
// title holding them shows them as their pictures, as html does, and every
// part of a package stays well-formed.
TEST(SwconvFormats, ATitleWithControlCharactersKeepsThePackagesWellFormed) {
    const std::vector<uint8_t> bytes = swtest::ExampleDocument("sample");
    swtest::TempDir dir;
    const std::string sample = dir.Write("sample.sw", std::string(bytes.begin(), bytes.end()));
    // Holds two C0 controls, DEL, markup characters and a byte that is not UTF-8.
    const std::string title = "Brass\x01 & <hinges>\x1b[2J\x7f\xff";
    // A control is shown as U+2400 plus its code, so 0x01 becomes U+2401 and 0x1b becomes U+241B.
    // DEL has its own picture, U+2421, and the stray byte becomes U+FFFD.
    const std::string shown = "Brass\u2401 & <hinges>\u241b[2J\u2421\ufffd";
    // The script gets the package's path and the expected title as two lines of one file. It
    // parses each XML part, which raises an error on ill-formed text, and collects title elements
    // of any namespace; one of them has to match.
    const char *const kCheck = R"(
import sys, zipfile, xml.etree.ElementTree as ET
path, expected = open(sys.argv[1]).read().split('\n')[:2]
found = []
with zipfile.ZipFile(path) as package:
    for name in package.namelist():
        if name.endswith(('.xml', '.opf', '.ncx', '.xhtml', '.rels')):
            root = ET.fromstring(package.read(name))  # raises on ill-formed XML
            found += [e.text for e in root.iter() if e.tag.endswith('}title') and e.text]
assert expected in found, (expected, found)
print('ok')
)";
    // The loop follows the format table of the build, so a new zip format is tested without a
    // change here.
    for (const swhost::OutputFormatInfo &info : swhost::OutputFormats()) {
        if (!info.Has(swhost::kZipPackage))
            continue;
        const std::string format = info.name;
        SCOPED_TRACE(format);
        const std::string output = dir.path() + "/titled." + format;
        swtest::ProcessResult run = swtest::RunProcess({SWTEST_SWCONV, "-t", format, "--title", title, "-o", output, sample});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        std::optional<swtest::ProcessResult> checked = swtest::RunPython(kCheck, output + "\n" + shown + "\n");
        if (!checked)
            GTEST_SKIP() << "python3 is not installed: the package is not read back";
        EXPECT_EQ(checked->out, "ok\n") << checked->err;
    }
    // pandoc hands the title on to what it writes, html shows it.
    swtest::ProcessResult pandoc = swtest::RunProcess({SWTEST_SWCONV, "-t", "pandoc", "--title", title, sample});
    // The title is split at its spaces, so the first word with its control picture is a string of
    // its own.
    EXPECT_NE(pandoc.out.find("\"Brass\u2401\""), std::string::npos) << pandoc.out.substr(0, 300);
    swtest::ProcessResult html = swtest::RunProcess({SWTEST_SWCONV, "-t", "html", "--title", title, sample});
    // Here the markup characters appear as entities, while the XML reader above had already turned
    // them back.
    EXPECT_NE(html.out.find("<title>Brass\u2401 &amp; &lt;hinges&gt;\u241b[2J\u2421\ufffd</title>"), std::string::npos);
}

} // namespace
