// The example documents that the build composes from examples/*.swsrc,
// converted by the built swconv: each trace must be the one checked in,
// tests/examples/NAME.trace (in the form of a conformance fixture, whose
// `# args:` apply), or, where the trace runs to megabytes, the SHA-256 and
// line count in tests/examples/NAME.digest.
#include "fixture.h"
#include "process.h"

#include <swhost/digest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The digest files are written with the ordinary sha256sum.
std::string Sha256Hex(const std::string &data) {
    swhost::Sha256 digest;
    digest.Update(data);
    return digest.Hex();
}

// Binary mode keeps line ends as they are, which both the hash and the trace comparison depend on.
// A file that cannot be opened reads as empty text.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// NAME.digest: comment lines starting with '#', then "sha256 HEX",
// "lines N" (of the trace) and "document-bytes N" (of the composed file).
struct Digest {
    // The order of the fields matters: TraceIsTheOneCheckedIn fills a Digest by position. The -1
    // defaults can never equal a real count, so a line left out of the digest file shows up as a
    // mismatch.
    std::string sha256;
    long long lines = -1;
    long long documentBytes = -1;
};

// Lines may come in any order, and a repeated key overwrites the earlier value. An unknown key
// fails the running test but parsing goes on.
Digest ParseDigest(const std::string &text) {
    Digest digest;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "sha256") words >> digest.sha256;
        else if (key == "lines") words >> digest.lines;
        else if (key == "document-bytes") words >> digest.documentBytes;
        else ADD_FAILURE() << "unknown line in a digest file: " << line;
    }
    return digest;
}

// Counts newlines, so an unterminated last line is left out: "a\nb" gives 1.
long long CountLines(const std::string &text) {
    return static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
}

// Every examples/NAME.swsrc. The folder is read with exceptions: a suite
// instantiated over a folder that is not there fails, and so does one over
// an empty list (GoogleTest reports a suite that generates no test).
std::vector<std::string> ExampleNames() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(std::string(SWTEST_SOURCE_DIR) + "/examples"))
        if (entry.path().extension() == ".swsrc") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Examples : public testing::TestWithParam<std::string> {};

TEST_P(Examples, TraceIsTheOneCheckedIn) {
    const std::string name = GetParam();
    const std::string expectedDir = SWTEST_EXAMPLES_EXPECTED;
    const std::string document = std::string(SWTEST_EXAMPLE_DOCUMENTS) + "/" + name + ".sw";
    const std::string tracePath = expectedDir + "/" + name + ".trace";
    const std::string digestPath = expectedDir + "/" + name + ".digest";
    ASSERT_TRUE(std::filesystem::exists(document)) << "the build did not compose " << document;
    const bool hasTrace = std::filesystem::exists(tracePath);
    // Two different booleans mean that exactly one of the files exists; having both is refused
    // just like having neither.
    ASSERT_NE(hasTrace, std::filesystem::exists(digestPath))
        << "examples/" << name << ".swsrc needs one of tests/examples/" << name << ".trace and "
        << name << ".digest";

    std::vector<std::string> command = {SWTEST_SWCONV, "--library", SWTEST_FILTER_LIBRARY, "--to", "trace"};
    swtest::Fixture fixture;
    if (hasTrace) {
        fixture = swtest::ParseFixture(expectedDir, name, ReadFile(tracePath));
        ASSERT_EQ(fixture.problem, "") << tracePath;
        // Without a source line ParseFixture sets this very path, so any other value shows that
        // the trace file names its own document. The path is only compared, never opened.
        ASSERT_EQ(fixture.sourcePath, expectedDir + "/" + name + ".swsrc")
            << tracePath << ": an example's document is the one the build composed; '# source:' does not apply";
        // Only a trace file can carry extra arguments; a digest example runs with the fixed ones
        // alone.
        command.insert(command.end(), fixture.args.begin(), fixture.args.end());
    }
    command.push_back(document);
    const swtest::ProcessResult converted = swtest::RunProcess(command);
    ASSERT_EQ(converted.exitStatus, 0) << "swconv: " << converted.Describe() << "\n" << converted.err;

    if (hasTrace) {
        const std::string difference = swtest::DescribeDifference(fixture.expected, converted.out);
        if (!difference.empty()) ADD_FAILURE() << tracePath << ": " << difference;
        return;
    }
    const Digest expected = ParseDigest(ReadFile(digestPath));
    // Built in the same form as the expected digest, from the trace just produced and the size of
    // the document on disk.
    const Digest actual{Sha256Hex(converted.out), CountLines(converted.out),
                        static_cast<long long>(std::filesystem::file_size(document))};
    // The size comes first because a changed document explains a changed trace. None of the three
    // checks ends the test, so one run reports every value that differs.
    EXPECT_EQ(actual.documentBytes, expected.documentBytes) << digestPath << ": the composed document";
    EXPECT_EQ(actual.lines, expected.lines) << digestPath << ": the trace's line count";
    EXPECT_EQ(actual.sha256, expected.sha256)
        << digestPath << ": the trace changed. Read the new trace through before taking its values "
        << "(the rule is written in the digest file).";
}

// Takes the text before the first blank of each line as the format name; a line without a blank is
// taken whole. The exit status is not looked at here: a listing that fails without output leaves
// the list empty, and the caller's minimum catches that.
std::vector<std::string> OutputFormats() {
    const swtest::ProcessResult listed = swtest::RunProcess({SWTEST_SWCONV, "--list-output-formats"});
    std::vector<std::string> names;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// Every example in every format swconv lists: converted, and the same bytes
// on a second run (printed at the same time: pdf fills in the time of
// printing).
TEST_P(Examples, ConvertsToEveryFormat) {
    const std::string document = std::string(SWTEST_EXAMPLE_DOCUMENTS) + "/" + GetParam() + ".sw";
    const std::vector<std::string> formats = OutputFormats();
    ASSERT_GE(formats.size(), 6u);
    swtest::RunOptions printed;
    printed.environment = {"SOURCE_DATE_EPOCH=1000000000"};
    for (const std::string &format : formats) {
        std::vector<std::string> command = {SWTEST_SWCONV, "--library", SWTEST_FILTER_LIBRARY, "-t", format, document};
        const swtest::ProcessResult first = swtest::RunProcess(command, printed);
        EXPECT_EQ(first.exitStatus, 0) << format << ": " << first.Describe() << "\n" << first.err;
        EXPECT_EQ(first.err, "") << format;
        EXPECT_GT(first.out.size(), 100u) << format;
        EXPECT_EQ(swtest::RunProcess(command, printed).out, first.out) << format << " differs from run to run";
    }
}

// ExampleNames runs while gtest registers the tests, so a new source in the examples folder gets
// both tests without a change here.
INSTANTIATE_TEST_SUITE_P(Descriptions, Examples, testing::ValuesIn(ExampleNames()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             // gtest accepts only letters, digits and '_' in a test name, so the
                             // others are replaced in a copy; GetParam still returns the real file
                             // name. Two examples that differ only in such characters would
                             // collide. The cast is needed because isalnum is undefined for
                             // negative char values.
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
