// The document-model formats through the built swconv: each one by its name,
// the same bytes from run to run.
#include "document_source.h"
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

TEST(SwconvFormats, WritesTheSampleInEachFormatTheSameWayEveryRun) {
    std::ifstream source(std::string(SWTEST_SOURCE_DIR) + "/examples/sample.swsrc");
    const std::string sourceText((std::istreambuf_iterator<char>(source)), {});
    const std::vector<uint8_t> bytes = swdoc::ComposeDocument(sourceText).Build();
    swtest::TempDir dir;
    const std::string sample = dir.Write("sample.sw", std::string(bytes.begin(), bytes.end()));
    const struct {
        const char *name;
        const char *start;
    } formats[] = {
        {"markdown", "**Harbour Street Supplies**   page {page}\n"},
        {"json", "{\n  \"schema\": \"swconv-document\",\n  \"version\": 1,\n"},
        {"pandoc", "{\"pandoc-api-version\":[1,22,2,1],"},
    };
    for (const auto &format : formats) {
        SCOPED_TRACE(format.name);
        swtest::ProcessResult first = swtest::RunProcess({SWTEST_SWCONV, "--to", format.name, sample});
        EXPECT_EQ(first.exitStatus, 0) << first.err;
        EXPECT_EQ(first.err, "");
        EXPECT_EQ(first.out.rfind(format.start, 0), 0u) << first.out;
        swtest::ProcessResult again = swtest::RunProcess({SWTEST_SWCONV, "--to", format.name, sample});
        EXPECT_EQ(again.out, first.out);
    }
}

} // namespace
