// The document-model formats through the built swconv: each one by its name,
// the same bytes from run to run.
#include "examples.h"
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

// Runs the built swconv on one sample document, once for each set of options in the table, and
// holds every run to four things: exit status 0, nothing on standard error, the expected opening
// text, and the same output from a second run of the same command. Only the opening is pinned, so
// the rest may change freely as long as it does not vary between runs.
TEST(SwconvFormats, WritesTheSampleInEachFormatTheSameWayEveryRun) {
    const std::vector<uint8_t> bytes = swtest::ExampleDocument("sample");
    swtest::TempDir dir;
    const std::string sample = dir.Write("sample.sw", std::string(bytes.begin(), bytes.end()));
    const struct {
        std::vector<std::string> options;
        const char *start;
    } formats[] = {
        {{"markdown"}, "**Harbour Street Supplies**   page {page}\n"},
        {{"markdown", "--keep-lines"}, "**Harbour Street Supplies**   page {page}\\\n"},
        {{"json"}, "{\n  \"schema\": \"swconv-document\",\n  \"version\": 1,\n"},
        {{"pandoc"}, "{\"pandoc-api-version\":[1,22,2,1],\"meta\":{\"source-format\""},
        {{"pandoc", "--pandoc-api", "1.23", "--title", "Memo"},
         "{\"pandoc-api-version\":[1,23,1],\"meta\":{\"title\":{\"t\":\"MetaInlines\",\"c\":[{\"t\":\"Str\",\"c\":\"Memo\"}]}"},
    };
    for (const auto &format : formats) {
        std::vector<std::string> command = {SWTEST_SWCONV, "--to"};
        command.insert(command.end(), format.options.begin(), format.options.end());
        command.push_back(sample);
        // Names at most the first two options, so the last row shows as "pandoc --pandoc-api".
        SCOPED_TRACE(format.options[0] + (format.options.size() > 1 ? " " + format.options[1] : ""));
        swtest::ProcessResult first = swtest::RunProcess(command);
        EXPECT_EQ(first.exitStatus, 0) << first.err;
        EXPECT_EQ(first.err, "");
        // rfind with position 0 can match only at the very start, so 0 means "begins with".
        EXPECT_EQ(first.out.rfind(format.start, 0), 0u) << first.out;
        swtest::ProcessResult again = swtest::RunProcess(command);
        EXPECT_EQ(again.out, first.out);
    }
}

} // namespace
