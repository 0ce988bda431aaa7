// The built swconv, run as a user runs it: exit statuses, messages and
// what reaches standard output.
#include "process.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the built swconv as a child process and checks its exit status, its messages and what it
// writes. The fixture's constructor fills a temporary folder with small inputs, and Run puts the
// program's path before the arguments and captures the result. Some tests load the project's
// filter library; others load a scripted filter, which plays the calls listed in its input file,
// so that a test can bring about an endless document, a refusal or an exact sequence of calls.
// Tests that need a redirected standard input or another program call swtest::RunProcess directly.
class Swconv : public testing::Test {
protected:
    // Each member keeps the path of the file written for it. The script runaway_ never ends its
    // document, noReader_ makes the filter refuse it, and breaks_ is a complete document that
    // shows as "Hi \t\n" in text.
    Swconv()
        : empty_(dir_.Write("empty.sw", "")), notALibrary_(dir_.Write("not-a-library.so", "text")),
          runaway_(dir_.Write("runaway.script", "OutChar 65\nforever\n")),
          noReader_(dir_.Write("no-reader.script", "no-reader\n")),
          breaks_(dir_.Write("breaks.script", "OutChar 72\nOutChar 105\nOutSpecial 6\nOutSpecial 1\n"
                                              "OutBreak 1 0\nOutBreak 2 0\n")) {}

    // The arguments are taken by value, so putting the program in front changes a copy and not the
    // caller's list.
    static swtest::ProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), SWTEST_SWCONV);
        return swtest::RunProcess(args);
    }

    // Must stay declared before the paths: members are initialised in the order of their
    // declaration, and the paths come from dir_.Write.
    swtest::TempDir dir_;
    std::string empty_, notALibrary_, runaway_, noReader_, breaks_;
};

TEST_F(Swconv, RefusesWhatItCannotDoWithOneLineAndAStatus) {
    const std::string filter = SWTEST_FILTER_LIBRARY;
    const std::string scripted = SWTEST_SCRIPTED_FILTER;
    const struct {
        // Most of the usage cases also name a readable file, so that the option alone is at fault.
        // Numbers are tried just past their range: 4294967296 and 0x100000000 are both 2^32, one
        // more than 32 bits hold. The option --any-file lets an input that is no document get as
        // far as the filter or the output.
        std::vector<std::string> args;
        int status;
        // A part of the message is enough, but the runaway case pins the limit on calls: 10000000
        // plus 4 for each input byte. Its script has 19 bytes (sizeof counts the ending null,
        // hence the - 1), which gives 10000076.
        std::string message;
    } cases[] = {
        // Usage: 2.
        {{"--bogus", empty_}, 2, "unknown option --bogus"},
        {{"-x", empty_}, 2, "unknown option -x"},
        {{"--to", "rtf", empty_}, 2, "unknown output format 'rtf' (use text, html"},
        {{"--pandoc-api", "1.21", empty_}, 2, "--pandoc-api needs 1.22 (pandoc 2.x) or 1.23 (pandoc 3.x), not '1.21'"},
        {{"--title=", empty_}, 2, "--title needs a text"},
        {{"--compression", "best", empty_}, 2, "--compression needs fast or small, not 'best'"},
        {{"-e", "cp1252", empty_}, 2, "unknown encoding 'cp1252' (use cp437, "},
        {{empty_, "--to"}, 2, "option --to needs a value"},
        {{empty_, "-t"}, 2, "option -t needs a value"},
        {{"--break-every", "0", empty_}, 2, "--break-every needs a whole number"},
        {{"--break-every", "-1", empty_}, 2, "--break-every needs a whole number"},
        {{"--break-every", "1.5", empty_}, 2, "--break-every needs a whole number"},
        {{"--break-every", "0x10", empty_}, 2, "--break-every needs a whole number"},
        {{"--break-every", "4294967296", empty_}, 2, "--break-every needs a whole number"},
        {{"--break-every=", empty_}, 2, "--break-every needs a whole number"},
        {{"--break-value", "4294967296", empty_}, 2, "--break-value needs a 32-bit unsigned number"},
        {{"--break-value", "-1", empty_}, 2, "--break-value needs a 32-bit unsigned number"},
        {{"--break-value", "0x", empty_}, 2, "--break-value needs a 32-bit unsigned number"},
        {{"--break-value", "0x100000000", empty_}, 2, "--break-value needs a 32-bit unsigned number"},
        {{"--revisit=yes", empty_}, 2, "option --revisit takes no value"},
        {{"-j", "0", "-O", dir_.path(), empty_}, 2, "--jobs needs a whole number from 1 to 1024"},
        {{"-t", "html", empty_, empty_}, 2, "several inputs make one html output only with -O DIR"},
        {{"-o", "x", "-O", "y", empty_}, 2, "-o and -O do not go together"},
        {{"-r", empty_}, 2, "--recursive needs -O DIR"},
        {{"--report", "r.jsonl", empty_}, 2, "--report needs -O DIR"},
        {{"-O", "y", "--force", "--skip-existing", empty_}, 2, "--force and --skip-existing do not go together"},
        {{"-", "-"}, 2, "standard input named more than once"},
        {{"--info", empty_}, 2, "--info takes no FILE"},
        {{"--library", "", empty_}, 2, "--library needs a path"},
        // An input that cannot be read: 5.
        {{dir_.path() + "/missing.sw"}, 5, "cannot open " + dir_.path() + "/missing.sw: No such file or directory"},
        {{dir_.path()}, 5, dir_.path() + ": is a folder: use -r -O DIR"},
        {{"-O", dir_.path() + "/out", "--files-from", dir_.path() + "/missing.txt"}, 5,
         "cannot read the list " + dir_.path() + "/missing.txt: No such file or directory"},
        {{"-O", dir_.path() + "/out", "--files-from", dir_.path()}, 5,
         "cannot read the list " + dir_.path() + ": Is a directory"},
        // A filter library that cannot be loaded: 6.
        {{"--library", dir_.path() + "/missing.so", empty_}, 6, "cannot load filter library"},
        {{"--library", notALibrary_, empty_}, 6, "cannot load filter library " + notALibrary_},
        {{"--library", SWTEST_NO_ENTRY_LIBRARY, empty_}, 6, "has no entry point VwGetRtns"},
        {{"--library", SWTEST_SCRIPTED_FILTER_SHORT_TABLE, empty_}, 6, "position 13 (VwSetSoRtn)"},
        {{"--info", "--library", SWTEST_NO_ENTRY_LIBRARY}, 6, "has no entry point VwGetRtns"},
        // An output that cannot be written: 7.
        {{"-o", dir_.path() + "/no/such/folder/out.txt", "--any-file", empty_}, 7, "cannot write " + dir_.path() + "/no/such/folder/out.txt"},
        {{"-o", dir_.path(), "--any-file", empty_}, 7, "cannot write " + dir_.path()},
        // A filter that never ends the document: 3.
        {{"--library", scripted, "--any-file", runaway_}, 3, runaway_ + ": the filter did not end the document within " +
                                                   std::to_string(10000000 + 4 * (sizeof "OutChar 65\nforever\n" - 1)) +
                                                   " VwStreamRead calls"},
        // A filter that refuses the document: 4.
        {{"--library", SWTEST_SCRIPTED_FILTER_NO_BLOCK, "--any-file", empty_}, 4, "VwAllocProc returned null"},
        {{"--library", scripted, "--any-file", noReader_}, 4, "VwLocalUp stored null"},
    };
    for (const auto &c : cases) {
        std::string commandLine;
        for (const std::string &arg : c.args)
            commandLine += " " + arg;
        SCOPED_TRACE("swconv" + commandLine);
        swtest::ProcessResult result = Run(c.args);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        // rfind from position 0 can match only at the start, so this is a test of the prefix.
        EXPECT_EQ(result.err.rfind("swconv: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The first newline must be the last character. On an empty standard error both sides
        // would equal npos and this would pass; the check of the prefix is what catches that.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        // A document that fails writes nothing.
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Swconv, HelpDescribesTheOptionsAndStatuses) {
    swtest::ProcessResult result = Run({"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // Looks for parts and not the whole text, so the help can be reworded while the options and
    // the statuses 7 and 130 must stay in it.
    for (const char *part : {"Usage: swconv", "-t, --to FORMAT", "-o, --output FILE", "-e, --encoding NAME",
                             "-O, --output-dir DIR", "--files-from LIST", "-j, --jobs N", "--report FILE",
                             "--break-every N", "--break-value V", "--revisit", "--library PATH", "--info",
                             "--list-output-formats", "--list-encodings", "--version", "Exit status:", "  7  ",
                             "  130  "})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

TEST_F(Swconv, FindsTheFilterBesideItselfByDefault) {
    // No --library here or in the --info run below, so both succeed only if swconv finds the
    // filter without being told where it is.
    swtest::ProcessResult trace = Run({"--to", "trace", "--any-file", empty_});
    EXPECT_EQ(trace.exitStatus, 0) << trace.err;
    EXPECT_EQ(trace.out.rfind("FileInfo 65792 \"SmartWare II\"\n", 0), 0u) << trace.out;
    EXPECT_EQ(trace.err, "");

    // The parts looked for begin with a newline, which ties them to the start of a line; the
    // newline put before the output lets its first line match too.
    swtest::ProcessResult info = Run({"--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    // Each item with what it is for.
    for (const char *line : {"\nsave area size: 88 bytes  (item 1: the reading state a host saves",
                             "\nfile types: 1010  (item 7: ", "\nitem 12: 0x12345678  (", "\nformat name: SmartWare II  ("})
        EXPECT_NE(("\n" + info.out).find(line), std::string::npos) << line << " in\n" << info.out;
}

TEST_F(Swconv, PassesTheDriveOptionsOn) {
    const std::string scripted = SWTEST_SCRIPTED_FILTER;
    const struct {
        std::vector<std::string> args;
        // In the traces, --break-every 2 ends a read at the second break with the value given,
        // 0x1234, shown as 4660; without the option one read runs to the end and returns 65535.
        // With a break at every 1 there are three reads, and --revisit then plays each of them
        // again, numbered 0 to 2, with the same calls and results.
        std::string out;
    } cases[] = {
        {{breaks_}, "Hi \t\n"},
        {{"--to=text", breaks_}, "Hi \t\n"},
        {{"-ttext", breaks_}, "Hi \t\n"},
        {{breaks_, breaks_}, "Hi \t\nHi \t\n"},
        {{"--to", "trace", "--break-every", "2", "--break-value", "0x1234", breaks_},
         "FileInfo 7 \"scripted\"\nOutChar 72\nOutChar 105\nOutSpecial 6\nOutSpecial 1\n"
         "OutBreak 1 0\nOutBreak 2 0\nVwStreamRead -> 4660\nVwStreamRead -> 65535\n"},
        {{"--to", "trace", "--break-every=1", "--break-value=7", "--revisit", breaks_},
         "FileInfo 7 \"scripted\"\nOutChar 72\nOutChar 105\nOutSpecial 6\nOutSpecial 1\n"
         "OutBreak 1 0\nVwStreamRead -> 7\nOutBreak 2 0\nVwStreamRead -> 7\nVwStreamRead -> 65535\n"
         "Revisit 0\nOutChar 72\nOutChar 105\nOutSpecial 6\nOutSpecial 1\nOutBreak 1 0\nVwStreamRead -> 7\n"
         "Revisit 1\nOutBreak 2 0\nVwStreamRead -> 7\n"
         "Revisit 2\nVwStreamRead -> 65535\n"},
        {{"--to", "trace", "--", breaks_}, "FileInfo 7 \"scripted\"\nOutChar 72\nOutChar 105\nOutSpecial 6\n"
                                           "OutSpecial 1\nOutBreak 1 0\nOutBreak 2 0\nVwStreamRead -> 65535\n"},
    };
    // A copy, since the next line adds to its arguments. They go in front because after the case's
    // -- they would be taken for file names.
    for (auto c : cases) {
        c.args.insert(c.args.begin(), {"--library", scripted, "--any-file"});
        swtest::ProcessResult result = Run(c.args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

} // namespace

namespace {

std::string AsString(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

using swtest::Entries;
using swtest::ReadFile;

TEST_F(Swconv, ReadsStandardInputAndWritesAnOutputFileOnlyWhenComplete) {
    const std::string scripted = SWTEST_SCRIPTED_FILTER;
    swtest::RunOptions fromBreaks;
    fromBreaks.standardInput = breaks_;
    // No FILE at all and the name - both mean standard input, and must give the same text.
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"-"}}) {
        std::vector<std::string> full = {SWTEST_SWCONV, "--library", scripted, "--any-file"};
        full.insert(full.end(), args.begin(), args.end());
        swtest::ProcessResult result = swtest::RunProcess(full, fromBreaks);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "Hi \t\n");
    }

    // A folder apart from the fixture's, whose own files would show up in the listings below.
    swtest::TempDir out;
    const std::string target = out.path() + "/out.txt";
    swtest::ProcessResult written = Run({"--library", scripted, "--any-file", "-o", target, breaks_});
    EXPECT_EQ(written.exitStatus, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(ReadFile(target), "Hi \t\n");

    // A failing document leaves the earlier output as it was, and no
    // temporary file behind.
    swtest::ProcessResult failed = Run({"--library", scripted, "--any-file", "-o", target, runaway_});
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_EQ(ReadFile(target), "Hi \t\n");
    EXPECT_EQ(Entries(out.path()), std::vector<std::string>{"out.txt"});
    // The same failure with a target that does not exist yet: new.txt must not appear, not even
    // empty or half written.
    swtest::ProcessResult fresh = Run({"--library", scripted, "--any-file", "-o", out.path() + "/new.txt", runaway_});
    EXPECT_EQ(fresh.exitStatus, 3);
    EXPECT_EQ(Entries(out.path()), std::vector<std::string>{"out.txt"});
}

// A pipe that stays open and silent must not keep an interrupt waiting:
// swconv stops while the pipe is still open and leaves no temporary file.
// Converting or identifying: an interrupt is no verdict, and nothing is
// told of the input but that.
TEST_F(Swconv, StopsOnAnInterruptWhileStandardInputStaysOpen) {
    for (const bool identify : {false, true}) {
        SCOPED_TRACE(identify ? "--identify" : "converting");
        swtest::TempDir out;
        const std::string fifo = out.path() + "/input";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opened for both reading and writing, which on Linux does not wait for a reader as
        // opening for writing alone would. O_CLOEXEC keeps swconv from inheriting this end;
        // otherwise the pipe would stay open even after the closer thread closed it.
        const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC); // a writer that sends nothing
        ASSERT_GE(writer, 0);
        // Should swconv wait for the end anyway, the pipe ends after a while:
        // the test then fails instead of hanging.
        std::mutex lock;
        std::condition_variable ended;
        // The lock guards done, which tells the closer thread that swconv has returned;
        // closedFirst records that the 20 seconds ran out before that.
        bool done = false, closedFirst = false;
        std::thread closer([&] {
            std::unique_lock<std::mutex> hold(lock);
            // With a predicate, wait_for returns its last value: false means the time ran out with
            // done still unset. The pipe is closed either way.
            closedFirst = !ended.wait_for(hold, std::chrono::seconds(20), [&] { return done; });
            close(writer);
        });
        swtest::RunOptions options;
        options.standardInput = fifo;
        // Long enough for swconv to be waiting on the silent pipe, and far short of the closer's
        // 20 seconds.
        options.interruptAfterMs = 300;
        swtest::ProcessResult result = swtest::RunProcess(
            identify ? std::vector<std::string>{SWTEST_SWCONV, "--identify"}
                     : std::vector<std::string>{SWTEST_SWCONV, "-o", out.path() + "/out.txt"},
            options);
        {
            // Set under the lock so that the change cannot fall between the closer's look at done
            // and its going to sleep, where the notification would be lost.
            std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        ended.notify_one();
        // Joined before closedFirst is read, as the thread writes it, and before the lock and the
        // condition it uses go out of scope.
        closer.join();
        EXPECT_FALSE(closedFirst) << "swconv waited for the end of its standard input";
        // 130 is 128 plus 2, the number of SIGINT, as shells report a program that an interrupt
        // ended.
        EXPECT_EQ(result.exitStatus, 130) << result.Describe() << result.err;
        EXPECT_EQ(result.err, "swconv: standard input: interrupted\n");
        EXPECT_EQ(result.out, "");
        // Just the pipe made above is left: neither out.txt nor a temporary file.
        EXPECT_EQ(Entries(out.path()), std::vector<std::string>{"input"});
    }
}

TEST_F(Swconv, ListsItsFormatsAndEncodings) {
    swtest::ProcessResult formats = Run({"--list-output-formats"});
    EXPECT_EQ(formats.exitStatus, 0);
    EXPECT_EQ(formats.out.rfind("text ", 0), 0u) << formats.out;
    EXPECT_NE(formats.out.find("\ntrace "), std::string::npos) << formats.out;
    swtest::ProcessResult encodings = Run({"--list-encodings"});
    EXPECT_EQ(encodings.exitStatus, 0);
    // The space after each name keeps it from matching the beginning of a longer one.
    for (const char *name : {"cp437 ", "\ncp850 ", "\nlatin1 ", "\nraw "})
        EXPECT_NE(("\n" + encodings.out).find(name), std::string::npos) << name;
    swtest::ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("swconv ", 0), 0u);
}

TEST_F(Swconv, DecodesTheDosCodePageItIsTold) {
    // 0x82, 0x9B and 0xC9 are text bytes; 0xE1 is a code in the body and
    // reaches the filter's output through the literal code.
    swdoc::DocumentBuilder builder;
    builder.Text("Caf\x82 \x9B \xC9").Literal(0xE1).LineEnd().End();
    const std::string document = dir_.Write("dos.sw", AsString(builder.Build()));
    const struct {
        const char *encoding;
        // The byte 0x9B shows the difference between the pages: a cent sign in cp437, an o with a
        // stroke in cp850, and in latin1 a control code, which comes out as U+FFFD. The name raw
        // hands the bytes on unchanged, so its expected text is not UTF-8.
        std::string text;
    } cases[] = {
        {"cp437", "Caf\u00E9 \u00A2 \u2554\u00DF\n"},
        {"cp850", "Caf\u00E9 \u00F8 \u2554\u00DF\n"},
        {"latin1", "Caf\uFFFD \uFFFD \u00C9\u00E1\n"},
        {"raw", "Caf\x82 \x9B \xC9\xE1\n"},
    };
    for (const auto &c : cases) {
        swtest::ProcessResult result = Run({"-e", c.encoding, document});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.text) << c.encoding;
    }
}

} // namespace

namespace {

TEST(ReadmeExample, ConvertsTheSampleAsSwconvDoes) {
    swtest::TempDir dir;
    const std::string sample = dir.path() + "/sample.sw";
    swtest::ProcessResult composed =
        swtest::RunProcess({SWTEST_SWCOMPOSE, SWTEST_SOURCE_DIR "/examples/sample.swsrc", "-o", sample});
    // Stops here on failure, since the programs below would have no sample to read.
    ASSERT_EQ(composed.exitStatus, 0) << composed.err;
    swtest::ProcessResult example = swtest::RunProcess({SWTEST_README_EXAMPLE, sample});
    EXPECT_EQ(example.exitStatus, 0) << example.err;
    // Looks for a known heading first, so that the comparison below cannot pass on two empty
    // outputs.
    EXPECT_NE(example.out.find("MEMORANDUM\n"), std::string::npos) << example.out;
    // The encoding is named because the example's output is compared byte for byte with swconv's
    // under cp850.
    swtest::ProcessResult swconv = swtest::RunProcess({SWTEST_SWCONV, "-e", "cp850", sample});
    EXPECT_EQ(example.out, swconv.out);
}

} // namespace
