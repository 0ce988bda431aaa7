// Where swconv's outputs go: never over one of its inputs, and onto a
// descriptor where the shell put it, as a shell user expects.
#include "process.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using swtest::ReadFile;

// Runs the built swconv through a shell in a temporary folder and checks where its output, its
// report and its warnings land. Letter makes the bytes of a one-paragraph document, which converts
// to the given text and a newline. The tests write such documents into a folder, hand a script to
// Shell, and then read back the exit status, both streams and the files the script left, inputs
// included. The last test does the same with memory or threads running short, which a preloaded
// library brings about.
std::string Letter(const std::string &text) {
    swdoc::DocumentBuilder builder;
    builder.Text(text).ParagraphEnd().End();
    const std::vector<uint8_t> bytes = builder.Build();
    return std::string(bytes.begin(), bytes.end());
}

// `script` run by sh in `folder`, with $SWCONV naming swconv.
swtest::ProcessResult Shell(const std::string &folder, const std::string &script, const std::string &shell = "/bin/sh") {
    // The word sh becomes $0, so the folder is $1 and the program's path $2: passed as arguments,
    // neither is parsed as script text. The scripts expand $SWCONV unquoted, so that path must
    // hold no spaces.
    return swtest::RunProcess({shell, "-c", "cd \"$1\" && SWCONV=\"$2\" && " + script, "sh", folder, SWTEST_SWCONV});
}

TEST(SwconvOutputs, NeverWritesAnOutputOverOneOfItsInputs) {
    const struct {
        // The scripts append with >> because > would make the shell empty a.sw before swconv
        // started, and the comparison with the earlier bytes would fail whatever swconv did.
        const char *script;
        const char *refused; // the input that stays as it was
        const char *message;
    } cases[] = {
        {"$SWCONV -o a.sw a.sw", "a.sw", "swconv: a.sw: is the output too (a.sw): refused"},
        {"$SWCONV -o link.sw b.sw a.sw", "a.sw", "swconv: a.sw: is the output too (link.sw)"},
        {"$SWCONV -o a.sw - < a.sw", "a.sw", "swconv: standard input: is the output too (a.sw)"},
        {"$SWCONV a.sw >> a.sw", "a.sw", "swconv: a.sw: is the output too (standard output)"},
        {"$SWCONV -t trace -o /dev/stdout a.sw >> a.sw", "a.sw", "is the output too (/dev/stdout)"},
        // A document named .txt, converted to text into its own folder.
        {"$SWCONV -q -O . --force memo.txt b.sw", "memo.txt",
         "swconv: memo.txt: its output memo.txt is this input itself, which is never replaced"},
        {"$SWCONV -q -O out --report b.sw b.sw", "b.sw", "swconv: b.sw: is the output too (--report b.sw)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // A folder for each case, so that an input damaged in one case cannot upset the next.
        swtest::TempDir dir;
        dir.Write("a.sw", Letter("brass hinges"));
        dir.Write("b.sw", Letter("copper nails"));
        dir.Write("memo.txt", Letter("a memo"));
        // The link gives a.sw a second name, so comparing the names on the command line is not
        // enough to find that output and input are one file.
        ASSERT_EQ(symlink("a.sw", (dir.path() + "/link.sw").c_str()), 0);
        const std::string before = ReadFile(dir.path() + "/" + c.refused);
        swtest::ProcessResult run = Shell(dir.path(), c.script);
        EXPECT_EQ(run.exitStatus, 9) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(dir.path() + "/" + c.refused), before);
    }
    // The other documents of a batch convert.
    swtest::TempDir dir;
    dir.Write("memo.txt", Letter("a memo"));
    dir.Write("b.sw", Letter("copper nails"));
    // An output takes its input's name with the ending .txt: b.sw becomes b.txt, while memo.txt
    // maps to itself and is refused even with --force. That one refusal sets the status of the
    // whole batch.
    EXPECT_EQ(Shell(dir.path(), "$SWCONV -q -O . --force memo.txt b.sw").exitStatus, 9);
    EXPECT_EQ(ReadFile(dir.path() + "/b.txt"), "copper nails\n");
}

TEST(SwconvOutputs, WritesADescriptorNameWhereTheShellPointsIt) {
    const std::string text = "brass hinges\n";
    const struct {
        // The cases tell writing to the open descriptor from opening its file anew: a new opening
        // would start at offset 0 and write over HDR, and a replaced or emptied file would lose
        // the earlier line. In the bash case, wait $! holds the script until cat has filled got.
        const char *script;
        const char *file;     // what the script leaves
        const char *expected; // its contents; "@" stands for the converted text
        const char *shell;
    } cases[] = {
        {"$SWCONV -o /dev/stdout a.sw | cat > got", "got", "@", "/bin/sh"},
        {"echo earlier > got; $SWCONV -o /dev/stdout a.sw >> got", "got", "earlier\n@", "/bin/sh"},
        {"(echo HDR; $SWCONV -o /dev/stdout a.sw; echo END) > got", "got", "HDR\n@END\n", "/bin/sh"},
        {"$SWCONV -o /dev/fd/3 a.sw 3> got", "got", "@", "/bin/sh"},
        {"$SWCONV -o /proc/self/fd/1 a.sw | cat > got", "got", "@", "/bin/sh"},
        {"$SWCONV -o >(cat > got) a.sw; wait $!", "got", "@", "/bin/bash"},
        {"ln -s /dev/stdout out.txt; $SWCONV -o out.txt a.sw | cat > got", "got", "@", "/bin/sh"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // Process substitution, >(...), needs bash; where that shell is not installed its case is
        // passed over and the others still run.
        if (access(c.shell, X_OK) != 0)
            continue;
        swtest::TempDir dir;
        dir.Write("a.sw", Letter("brass hinges"));
        swtest::ProcessResult run = Shell(dir.path(), c.script, c.shell);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::string expected = c.expected;
        // Puts the converted text in place of the first @: "HDR\n@END\n" becomes "HDR\nbrass
        // hinges\nEND\n". Every expected string must hold an @, since replace throws
        // std::out_of_range when find returns npos.
        expected.replace(expected.find('@'), 1, text);
        EXPECT_EQ(ReadFile(dir.path() + "/" + c.file), expected);
    }
}

TEST(SwconvOutputs, WritesTheReportToStandardOutputOrADescriptor) {
    for (const char *script : {"$SWCONV -q -O out --report - a.sw > got",
                               "$SWCONV -q -O out --report /dev/stdout a.sw | cat > got",
                               "echo earlier > got; $SWCONV -q -O out --report /dev/stdout a.sw >> got"}) {
        SCOPED_TRACE(script);
        swtest::TempDir dir;
        dir.Write("a.sw", Letter("brass hinges"));
        swtest::ProcessResult run = Shell(dir.path(), script);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::string report = ReadFile(dir.path() + "/got");
        // The line that the third script wrote first is 8 bytes with its newline; taking it off
        // lets the same checks serve all three scripts.
        if (report.rfind("earlier\n", 0) == 0)
            report.erase(0, 8);
        EXPECT_EQ(report.rfind("{\"input\":\"a.sw\",\"output\":\"out/a.txt\"", 0), 0u) << report;
        // One document makes one line of report, ended by a newline.
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
        EXPECT_EQ(ReadFile(dir.path() + "/out/a.txt"), "brass hinges\n");
        struct stat status;
        EXPECT_NE(stat((dir.path() + "/-").c_str(), &status), 0) << "a file named - was made";
    }
}

TEST(SwconvOutputs, RefusesALinkLoopAndLeavesItAlone) {
    swtest::TempDir dir;
    dir.Write("a.sw", Letter("brass hinges"));
    // The first ln makes a link to a name that does not exist yet, which is allowed; the second
    // closes the loop.
    swtest::ProcessResult run = Shell(dir.path(), "ln -s loop2 loop1 && ln -s loop1 loop2 && $SWCONV -o loop1 a.sw");
    EXPECT_EQ(run.exitStatus, 7);
    EXPECT_NE(run.err.find("swconv: cannot write loop1: Too many levels of symbolic links"), std::string::npos)
        << run.err;
    struct stat status;
    // lstat looks at the link itself, where stat would follow the loop and fail. A link still
    // there shows that no new file was put in its place.
    ASSERT_EQ(lstat((dir.path() + "/loop1").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

// An input the filter finds nothing in (a file that is no document,
// converted anyway) gives an empty output: a warning says so, wherever the
// outcome goes.
TEST(SwconvOutputs, WarnsWhenAnInputConvertsToNothing) {
    swtest::TempDir dir;
    dir.Write("notes", "root:x:0:0:root:/root:/bin/bash\n");
    const std::string warning = "notes: nothing was written: the filter found nothing to show in its 32 bytes";
    swtest::ProcessResult single = Shell(dir.path(), "$SWCONV --any-file notes");
    EXPECT_EQ(single.exitStatus, 0);
    EXPECT_EQ(single.out, "");
    EXPECT_EQ(single.err, "swconv: " + warning + "\n");
    // The warning must come through although -q is given, and must stand in the report as well.
    swtest::ProcessResult batch = Shell(dir.path(), "$SWCONV -q --any-file -O out --report report.jsonl notes");
    EXPECT_EQ(batch.exitStatus, 0);
    EXPECT_EQ(batch.err, "swconv: " + warning + "\n");
    EXPECT_NE(ReadFile(dir.path() + "/report.jsonl").find("\"warnings\":[\"nothing was written"), std::string::npos);
    // An output that shows more than the text is not empty: no warning.
    EXPECT_EQ(Shell(dir.path(), "$SWCONV --any-file -t html notes > /dev/null").err, "");
}

} // namespace

namespace {

// Under limits that the system sets (ulimit -v, ulimit -u, a cgroup's pids
// limit), swconv says what ran short and keeps its own statuses; a batch
// runs on the threads it gets. A preloaded library imitates the limits.
TEST(SwconvLimits, RunsShortOfMemoryOrThreadsWithAStatusOfItsOwn) {
#ifdef SWTEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime must come first, before any preloaded library";
#endif
    swtest::TempDir dir;
    for (const char *name : {"a.sw", "b.sw", "c.sw", "d.sw"})
        dir.Write(name, Letter(std::string("the letter ") + name));
    const std::string preload = "LD_PRELOAD=" SWTEST_SCARCE_RESOURCES;
    const struct {
        const char *limit;
        const char *script;
        int status;
        const char *message; // what standard error holds, line by line
    } cases[] = {
        {"SWTEST_LARGEST_ALLOCATION=200000", "$SWCONV a.sw", 10, "swconv: out of memory\n"},
        {"SWTEST_LARGEST_ALLOCATION=200000", "$SWCONV -q -j 1 -O out a.sw b.sw", 1,
         "swconv: a.sw: out of memory\nswconv: b.sw: out of memory\n"},
        {"SWTEST_THREADS_ALLOWED=0", "$SWCONV -q -j 8 -O out a.sw b.sw c.sw d.sw", 0, ""},
        {"SWTEST_THREADS_ALLOWED=1", "$SWCONV -q -j 8 -O out a.sw b.sw c.sw d.sw", 0, ""},
        {"SWTEST_THREADS_ALLOWED=5", "$SWCONV -q -j 8 -O out a.sw b.sw c.sw d.sw", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " " + c.script);
        // The rm clears the outputs of the case before, which could otherwise pass for this one's.
        // The limits are exported after it, so they bear on swconv and not on rm or on the shell
        // already running.
        swtest::ProcessResult run = Shell(dir.path(), "rm -rf out; export " + preload + " " + c.limit + "; " + c.script);
        // Out of memory is status 10 for a single document but 1 for a batch, which goes on to its
        // next document and names each that failed. With 0, 1 or 5 threads allowed of the 8 asked
        // for, the batch still succeeds.
        EXPECT_EQ(run.exitStatus, c.status) << run.Describe() << run.err;
        // Compared whole, so a batch that gets fewer threads than it asked for must finish without
        // a word about it.
        EXPECT_EQ(run.err, c.message);
        if (c.status == 0)
            for (const char *name : {"a", "b", "c", "d"})
                EXPECT_EQ(ReadFile(dir.path() + "/out/" + name + ".txt"), std::string("the letter ") + name + ".sw\n");
    }
}

} // namespace
