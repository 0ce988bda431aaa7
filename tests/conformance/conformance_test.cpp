// Runs every conformance fixture through the built swcompose and swconv.
#include "fixture.h"
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace swtest {
// Names the fixture in gtest's messages instead of dumping its bytes.
void PrintTo(const Fixture &fixture, std::ostream *out) { *out << fixture.name; }
} // namespace swtest

namespace {

using swtest::Fixture;

// The first text has no '#' line, so the whole of it is expected output and the source falls back
// to the .swsrc of the same name. The '-' in "plain-one" becomes '_' because gtest accepts only
// letters, digits and underscores in a test name.
TEST(FixtureFile, ReadsDirectivesAndKeepsTheRestExactly) {
    Fixture plain = swtest::ParseFixture("/f", "plain-one", "FileInfo 1 \"x\"\nVwStreamRead -> 65535\n");
    EXPECT_EQ(plain.testName, "plain_one");
    EXPECT_EQ(plain.sourcePath, "/f/plain-one.swsrc");
    EXPECT_TRUE(plain.composed);
    EXPECT_TRUE(plain.args.empty());
    EXPECT_EQ(plain.expected, "FileInfo 1 \"x\"\nVwStreamRead -> 65535\n");
    EXPECT_EQ(plain.problem, "");

    // "a comment" holds a blank, so its colon does not make it a directive, and "#plain comment"
    // has no colon at all. "OutChar 35" ends the header, which is why the '#' line after it stays
    // in the expected text.
    Fixture directed = swtest::ParseFixture(
        "/f", "d", "# source: raw/doc.bin\n# a comment: with a colon, not a directive\n#plain comment\n"
                   "#args:  --break-every 3\t--revisit \nOutChar 35\n# not a directive here\n");
    EXPECT_EQ(directed.sourcePath, "/f/raw/doc.bin");
    EXPECT_FALSE(directed.composed);
    EXPECT_EQ(directed.args, (std::vector<std::string>{"--break-every", "3", "--revisit"}));
    EXPECT_EQ(directed.expected, "OutChar 35\n# not a directive here\n");
    EXPECT_EQ(directed.problem, "");

    // A single word before the colon counts as a directive, so a misspelt one is reported instead
    // of passing as a comment.
    EXPECT_NE(swtest::ParseFixture("/f", "t", "# sourc: x.swsrc\n").problem, "");
    EXPECT_NE(swtest::ParseFixture("/f", "t", "# source:\n").problem, "");
}

TEST(FixtureFile, DifferenceNamesTheFirstDifferingLine) {
    EXPECT_EQ(swtest::DescribeDifference("a\nb\n", "a\nb\n"), "");
    // The cases cover a changed line, an output that stops early, and texts that differ only in
    // the final newline.
    const struct {
        const char *expected, *actual, *description;
    } cases[] = {
        {"a\nb\nc\n", "a\nx\nc\n",
         "the trace differs first at line 2 (expected 3 lines, got 3)\n    a\n  expected: b\n  actual:   x\n"},
        {"a\nb\n", "a\n", "the trace differs first at line 2 (expected 2 lines, got 1)\n    a\n"
                            "  expected: b\n  actual:   <end of output>\n"},
        {"a\n", "a", "the trace differs first at line 1 (expected 1 lines, got 1)\n"
                     "  expected: a\n  actual:   a (no newline at the end)\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(swtest::DescribeDifference(c.expected, c.actual), c.description);
}

class Conformance : public testing::TestWithParam<Fixture> {};

TEST_P(Conformance, TraceMatches) {
    const Fixture &fixture = GetParam();
    ASSERT_EQ(fixture.problem, "") << fixture.tracePath;
    ASSERT_TRUE(std::filesystem::exists(fixture.sourcePath))
        << fixture.tracePath << ": the source " << fixture.sourcePath << " does not exist";

    // Declared outside the if below because swconv still has to read the composed document from
    // this folder.
    swtest::TempDir dir;
    std::string document = fixture.sourcePath;
    if (fixture.composed) {
        document = dir.path() + "/" + fixture.name + ".sw";
        swtest::ProcessResult composed = swtest::RunProcess({SWTEST_SWCOMPOSE, fixture.sourcePath, "-o", document});
        ASSERT_EQ(composed.exitStatus, 0) << "swcompose " << fixture.sourcePath << ": " << composed.Describe()
                                          << "\n" << composed.err;
    }

    // The fixtures hold damaged and empty documents on purpose: their traces
    // are the filter's, whatever identification makes of them.
    std::vector<std::string> command = {SWTEST_SWCONV, "--library", SWTEST_FILTER_LIBRARY, "--to", "trace",
                                        "--any-file"};
    command.insert(command.end(), fixture.args.begin(), fixture.args.end());
    command.push_back(document);
    swtest::ProcessResult converted = swtest::RunProcess(command);
    // Not an ASSERT, so that after a bad exit status the trace is still compared and both failures
    // are shown.
    EXPECT_EQ(converted.exitStatus, 0) << "swconv: " << converted.Describe() << "\n" << converted.err;
    std::string difference = swtest::DescribeDifference(fixture.expected, converted.out);
    if (!difference.empty())
        ADD_FAILURE() << fixture.tracePath << ": " << difference;
}

// ListFixtures runs while gtest registers the tests, before any test body. The names must be
// unique: a-b.trace and a_b.trace would both give a_b, which gtest rejects.
INSTANTIATE_TEST_SUITE_P(Fixtures, Conformance, testing::ValuesIn(swtest::ListFixtures(SWTEST_FIXTURE_DIR)),
                         [](const testing::TestParamInfo<Fixture> &info) { return info.param.testName; });

} // namespace
