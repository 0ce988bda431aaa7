// The pdf writer is a module loaded on first use: one that is missing, is no
// shared object or is of another build fails the conversion with the
// loader's reason, before any output is made, and pdf stays listed.
#include "examples.h"
#include "process.h"
#include "temp_dir.h"

#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(PdfModule, AModuleThatCannotBeLoadedFailsTheConversionAndPdfStaysListed) {
    if (!swhost::ParseOutputFormat("pdf"))
        GTEST_SKIP() << "this build has no pdf output (Debian: libcairo2-dev, libpango1.0-dev)";
    swtest::TempDir dir;
    const std::vector<uint8_t> bytes = swtest::ExampleDocument("sample");
    const std::string sample = dir.Write("sample.sw", std::string(bytes.begin(), bytes.end()));
    const std::string missing = dir.path() + "/missing.so";
    const std::string notModule = dir.Write("text.so", "not a shared object\n");
    const struct {
        const char *label;
        std::string module;
        std::string reason; // what stderr holds
    } cases[] = {
        {"missing", missing,
         "cannot load the pdf writer's module " + missing + ": " + missing +
             ": cannot open shared object file: No such file or directory"},
        {"no shared object", notModule, "cannot load the pdf writer's module " + notModule + ": " + notModule + ": "},
        {"another build", SWTEST_STALE_PDF_MODULE,
         std::string("the pdf writer's module ") + SWTEST_STALE_PDF_MODULE +
             " is of another build of swfilter (it has no entry swhost_pdf_writer_"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        swtest::RunOptions options;
        options.environment = {"SWHOST_PDF_MODULE=" + test.module};
        const std::string output = dir.path() + "/out.pdf";
        const std::string folder = dir.path() + "/out";
        for (const std::vector<std::string> &command :
             {std::vector<std::string>{SWTEST_SWCONV, "-t", "pdf", "-o", output, sample},
              std::vector<std::string>{SWTEST_SWCONV, "-t", "pdf", "-O", folder, sample}}) {
            const swtest::ProcessResult run = swtest::RunProcess(command, options);
            EXPECT_EQ(run.exitStatus, 7) << run.err; // as for an output that cannot be written
            EXPECT_EQ(run.err.rfind("swconv: " + test.reason, 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
        EXPECT_FALSE(Exists(output));
        EXPECT_FALSE(Exists(folder + "/sample.pdf"));
        const swtest::ProcessResult listed = swtest::RunProcess({SWTEST_SWCONV, "--list-output-formats"}, options);
        EXPECT_EQ(listed.exitStatus, 0);
        EXPECT_NE(listed.out.find("\npdf "), std::string::npos) << listed.out;
        // The other formats do not need it.
        const swtest::ProcessResult text = swtest::RunProcess({SWTEST_SWCONV, "-t", "html", sample}, options);
        EXPECT_EQ(text.exitStatus, 0) << text.err;
    }
}

} // namespace
