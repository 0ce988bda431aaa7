// swconv among misused files and hostile names: outputs that are no plain
// files, inputs that change or outgrow the format, signals, concurrent runs
// and names made to forge messages.
#include "process.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

using swtest::Entries;
using swtest::ReadFile;

swtest::ProcessResult Swconv(std::vector<std::string> args, const swtest::RunOptions &options = {}) {
    args.insert(args.begin(), SWTEST_SWCONV);
    return swtest::RunProcess(args, options);
}

std::string SmallDocument(const std::string &text) {
    swdoc::DocumentBuilder builder;
    builder.Text(text).ParagraphEnd().End();
    const std::vector<uint8_t> bytes = builder.Build();
    return std::string(bytes.begin(), bytes.end());
}

mode_t TypeOf(const std::string &path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

TEST(SwconvOutputFile, WritesWhatIsNoPlainFileInPlaceAndReplacesFilesKeepingTheirMode) {
    swtest::TempDir dir;
    const std::string input = dir.Write("in.sw", SmallDocument("brass hinges"));
    const std::string expected = "brass hinges\n";

    // A FIFO is written, not replaced by a file.
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string fromFifo;
    std::thread reader([&] { fromFifo = ReadFile(fifo); });
    swtest::ProcessResult toFifo = Swconv({"-o", fifo, input});
    reader.join();
    EXPECT_EQ(toFifo.exitStatus, 0) << toFifo.err;
    EXPECT_EQ(fromFifo, expected);
    EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));
    // With no reader, opening it waits; an interrupt ends the wait.
    swtest::RunOptions interrupt;
    interrupt.interruptAfterMs = 200;
    swtest::ProcessResult unread = Swconv({"-o", fifo, input}, interrupt);
    EXPECT_EQ(unread.exitStatus, 130) << unread.Describe() << " " << unread.err;
    EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));

    // A device (the null device's numbers; making one needs root).
    const std::string device = dir.path() + "/null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        swtest::ProcessResult toDevice = Swconv({"-o", device, input});
        EXPECT_EQ(toDevice.exitStatus, 0) << toDevice.err;
        EXPECT_EQ(TypeOf(device), static_cast<mode_t>(S_IFCHR));
    }

    // A link is followed: the file it names is replaced, keeping its mode,
    // and the link stays a link.
    const std::string target = dir.Write("target.txt", "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string symbolic = dir.path() + "/link.txt";
    ASSERT_EQ(symlink("target.txt", symbolic.c_str()), 0);
    swtest::ProcessResult throughLink = Swconv({"-o", symbolic, input});
    EXPECT_EQ(throughLink.exitStatus, 0) << throughLink.err;
    EXPECT_EQ(TypeOf(symbolic), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(ReadFile(target), expected);
    struct stat status;
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // A hard link keeps the old contents: the name gets a new file.
    const std::string linked = dir.Write("linked.txt", "old");
    ASSERT_EQ(link(linked.c_str(), (dir.path() + "/other-name.txt").c_str()), 0);
    EXPECT_EQ(Swconv({"-o", linked, input}).exitStatus, 0);
    EXPECT_EQ(ReadFile(linked), expected);
    EXPECT_EQ(ReadFile(dir.path() + "/other-name.txt"), "old");

    // A link to a name not yet taken makes that file.
    const std::string dangling = dir.path() + "/dangling.txt";
    ASSERT_EQ(symlink("made.txt", dangling.c_str()), 0);
    EXPECT_EQ(Swconv({"-o", dangling, input}).exitStatus, 0);
    EXPECT_EQ(ReadFile(dir.path() + "/made.txt"), expected);
    EXPECT_EQ(TypeOf(dangling), static_cast<mode_t>(S_IFLNK));

    // A folder is refused with a reason.
    swtest::ProcessResult toFolder = Swconv({"-o", dir.path(), input});
    EXPECT_EQ(toFolder.exitStatus, 7);
    EXPECT_NE(toFolder.err.find("it is a folder"), std::string::npos) << toFolder.err;
    for (const std::string &name : Entries(dir.path()))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// Every name under `folder` that is a temporary file of an output.
std::vector<std::string> Temporaries(const std::string &folder) {
    std::vector<std::string> found;
    for (const std::string &name : Entries(folder)) {
        if (name.find(".part") != std::string::npos)
            found.push_back(name);
        else if (TypeOf(folder + "/" + name) == S_IFDIR)
            for (const std::string &inner : Temporaries(folder + "/" + name))
                found.push_back(name + "/" + inner);
    }
    return found;
}

// A script for the scripted filter: no document, so the runs over scripts
// give --any-file.
std::string SlowScript(int ms) { return "OutChar 65\npause " + std::to_string(ms) + "\nOutBreak 1 0\n"; }

// timeout signals swconv, then its whole group, and a terminal signals
// the group: swconv gets the signal twice, the second maybe while it cleans
// up. The cleanup still finishes.
TEST(SwconvSignals, ASecondSignalDuringTheCleanupLeavesNoTemporaryAndTheReportWhole) {
    for (int signal : {SIGINT, SIGTERM}) {
        for (int gapMs : {0, 40, 90}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", the second " + std::to_string(gapMs) + " ms later");
            swtest::TempDir dir;
            for (int n = 0; n < 16; ++n)
                dir.Write("in/slow" + std::to_string(n) + ".script", SlowScript(150));
            const std::string report = dir.path() + "/report.jsonl";
            swtest::RunOptions twice;
            twice.interruptAfterMs = 400;
            twice.interruptSignal = signal;
            twice.interrupts = 2;
            twice.interruptGapMs = gapMs;
            swtest::ProcessResult result = Swconv({"--library", SWTEST_SCRIPTED_FILTER, "--any-file", "-j", "4", "-O",
                                                   dir.path() + "/out", "-r", dir.path() + "/in", "--report", report},
                                                  twice);
            EXPECT_EQ(result.exitStatus, 130) << result.Describe() << " " << result.err;
            EXPECT_EQ(Temporaries(dir.path() + "/out"), std::vector<std::string>{});
            const std::string lines = ReadFile(report);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 16) << lines;
            EXPECT_NE(lines.find("\"status\":\"not-done\""), std::string::npos) << lines;
        }
    }
}

// A write that waits on a pipe nobody reads does not look at the interrupt:
// the third signal ends swconv at once.
// A FIFO that no one writes keeps its reader waiting for ever: one signal
// ends the wait, whichever thread waits, with no verdict and no output.
TEST(SwconvSignals, TheFirstSignalEndsTheWaitForAFifoWithNoWriter) {
    swtest::TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> runs[] = {
        {fifo}, {"-q", "-O", dir.path() + "/out", fifo}, {"-q", "-j", "2", "-O", dir.path() + "/out", "--files-from",
                                                          dir.Write("list", fifo + "\n")},
        {"--identify", fifo}, {"--identify", "--files-from", dir.path() + "/list"},
    };
    for (const std::vector<std::string> &args : runs) {
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(args[0] + " " + args.back() + ", signal " + std::to_string(signal));
            swtest::RunOptions once;
            once.interruptAfterMs = 300;
            once.interruptSignal = signal;
            swtest::ProcessResult run = Swconv(args, once);
            EXPECT_EQ(run.exitStatus, 130) << run.Describe() << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

TEST(SwconvSignals, AThirdSignalEndsAWriteThatWaitsOnAPipe) {
    swtest::TempDir dir;
    swdoc::DocumentBuilder builder;
    for (int line = 0; line < 2000; ++line)
        builder.Text("Line " + std::to_string(line) + " of a trace longer than a pipe holds").LineEnd();
    const std::vector<uint8_t> bytes = builder.End().Build();
    const std::string input = dir.Write("long.sw", std::string(bytes.begin(), bytes.end()));
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // open, never read
    ASSERT_GE(reader, 0);
    swtest::RunOptions thrice;
    thrice.interruptAfterMs = 300;
    thrice.interrupts = 3;
    thrice.interruptGapMs = 100;
    swtest::ProcessResult result = Swconv({"-t", "trace", "-o", fifo, input}, thrice);
    close(reader);
    EXPECT_EQ(result.signal, SIGINT) << result.Describe() << " " << result.err;
}

// SIGKILL leaves the temporary files of the documents in progress; the
// next run that writes those outputs takes them over.
TEST(SwconvSignals, ARunAfterAKilledOneRemovesItsStaleTemporaries) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        swtest::TempDir dir;
        std::vector<std::string> args = {"--library", SWTEST_SCRIPTED_FILTER, "--any-file", "-q", "-j", "2",
                                         "-O", dir.path() + "/out", "-r", dir.path() + "/in"};
        for (int n = 0; n < 8; ++n)
            dir.Write("in/sub/slow" + std::to_string(n) + ".script", SlowScript(200));
        swtest::RunOptions kill;
        kill.interruptAfterMs = 300;
        kill.interruptSignal = SIGKILL;
        swtest::ProcessResult killed = Swconv(args, kill);
        EXPECT_EQ(killed.signal, SIGKILL) << killed.Describe();
        EXPECT_FALSE(Temporaries(dir.path() + "/out").empty());

        args.push_back("--skip-existing");
        swtest::ProcessResult resumed = Swconv(args);
        EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
        EXPECT_EQ(Temporaries(dir.path() + "/out"), std::vector<std::string>{});
        EXPECT_EQ(Entries(dir.path() + "/out/sub").size(), 8u);
    }
}

// A temporary file locked by a live run is that run's: another run writes
// beside it and leaves it alone.
TEST(SwconvSignals, LeavesTheTemporaryOfARunStillWritingAlone) {
    swtest::TempDir dir;
    const std::string input = dir.Write("in.sw", SmallDocument("hinges"));
    const std::string held = dir.Write("out/.in.txt.part", "in progress");
    const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    swtest::ProcessResult result = Swconv({"-q", "-O", dir.path() + "/out", input});
    close(fd);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(ReadFile(held), "in progress");
    EXPECT_EQ(ReadFile(dir.path() + "/out/in.txt"), "hinges\n");
    EXPECT_EQ(Temporaries(dir.path() + "/out"), std::vector<std::string>{".in.txt.part"});
}

// The README's recipe: several runs with --skip-existing into one folder.
// A document another run committed first is skipped, not failed.
TEST(SwconvConcurrency, RunsSharingAFolderWithSkipExistingConvertEachDocumentOnce) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        swtest::TempDir dir;
        for (int n = 0; n < 24; ++n)
            dir.Write("in/d" + std::to_string(n) + ".script", SlowScript(10 + n % 3 * 10));
        const std::string swconv = std::string(SWTEST_SWCONV) + " --library " + SWTEST_SCRIPTED_FILTER +
                                   " --any-file -j 3 --skip-existing -O " + dir.path() + "/out -r " + dir.path() + "/in";
        swtest::ProcessResult both = swtest::RunProcess(
            {"/bin/sh", "-c", swconv + " 2>" + dir.path() + "/a.err & " + swconv + " 2>" + dir.path() +
                                  "/b.err; b=$?; wait $!; a=$?; echo $a $b"});
        EXPECT_EQ(both.out, "0 0\n") << ReadFile(dir.path() + "/a.err") << ReadFile(dir.path() + "/b.err");
        size_t converted = 0, skipped = 0;
        for (const char *name : {"/a.err", "/b.err"}) {
            std::smatch counts;
            const std::string summary = ReadFile(dir.path() + name);
            ASSERT_TRUE(std::regex_search(summary, counts, std::regex("(\\d+) converted, 0 failed, (\\d+) skipped")))
                << summary;
            converted += std::stoul(counts[1]);
            skipped += std::stoul(counts[2]);
        }
        EXPECT_EQ(converted, 24u);
        EXPECT_EQ(skipped, 24u);
        EXPECT_EQ(Entries(dir.path() + "/out").size(), 24u);
        EXPECT_EQ(Temporaries(dir.path() + "/out"), std::vector<std::string>{});
    }
}

// The file is cut, rewritten or grown while the filter reads it (during
// the script's pause): the document fails and no output is committed.
TEST(SwconvInput, FailsADocumentThatChangesWhileItIsRead) {
    const struct {
        const char *label;
        const char *change; // a shell command on $F
    } cases[] = {
        {"truncated", ": > \"$F\""},
        {"rewritten with the same bytes", "cp \"$F\" \"$F.copy\" && cat \"$F.copy\" > \"$F\""},
        {"grown", "echo 'OutChar 66' >> \"$F\""},
    };
    for (const auto &c : cases) {
        for (bool intoFolder : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (intoFolder ? " with -O" : " with -o"));
            swtest::TempDir dir;
            const std::string input = dir.Write("doc.script", SlowScript(600));
            const std::string output = intoFolder ? "-O " + dir.path() + "/out" : "-o " + dir.path() + "/out.txt";
            swtest::ProcessResult result = swtest::RunProcess(
                {"/bin/sh", "-c",
                 "F=" + input + "; " SWTEST_SWCONV " -q --any-file --library " SWTEST_SCRIPTED_FILTER " " + output +
                     " \"$F\" & sleep 0.2; " + c.change + "; wait $!; echo $?"});
            EXPECT_EQ(result.out, intoFolder ? "1\n" : "5\n") << result.err;
            EXPECT_NE(result.err.find(input + ": it changed while it was read"), std::string::npos) << result.err;
            EXPECT_EQ(TypeOf(dir.path() + "/out.txt"), 0u);
            EXPECT_EQ(Entries(dir.path() + "/out"), std::vector<std::string>{});
        }
    }
}

// A document over 4 GiB (sparse here: its text and end, then a hole) is
// read to 4 GiB - 1 at most, and swconv says what was left unread. The hole
// after the end code makes it no document, hence --any-file.
TEST(SwconvInput, WarnsOfWhatADocumentOver4GiBLeavesUnread) {
    swtest::TempDir dir;
    const std::string input = dir.Write("huge.sw", SmallDocument("brass hinges"));
    ASSERT_EQ(swtest::RunProcess({"/usr/bin/truncate", "-s", "5G", input}).exitStatus, 0);
    const std::string warning = "swconv: " + input +
                                ": 5368709120 bytes, more than a document can hold: the 1073741825 bytes after "
                                "the first 4294967295 were not read\n";
    swtest::ProcessResult single = Swconv({"--any-file", input});
    EXPECT_EQ(single.exitStatus, 0) << single.err;
    EXPECT_EQ(single.out, "brass hinges\n");
    EXPECT_EQ(single.err, warning);
    const std::string report = dir.path() + "/report.jsonl";
    swtest::ProcessResult batch = Swconv({"--any-file", "-O", dir.path() + "/out", "--report", report, input});
    EXPECT_EQ(batch.exitStatus, 0) << batch.err;
    EXPECT_EQ(batch.err, warning + "1 converted, 0 failed, 0 skipped\n");
    EXPECT_NE(ReadFile(report).find("\"status\":\"ok\",\"verdict\":\"not-document\",\"reason\":\"\",\"warnings\":"
                                    "[\"5368709120 bytes, more than a document can hold: the 1073741825 bytes after "
                                    "the first 4294967295 were not read\"]"),
              std::string::npos)
        << ReadFile(report);
}

// More lines than the fixed part of the runaway bound, read a line a call:
// a real document, which must end. (Some seconds in a plain build; the drive
// tests show the same bound on a small scale under the sanitizers.)
TEST(SwconvInput, EndsADocumentOfMoreLinesThanTheFixedReadBound) {
#ifdef SWTEST_SANITIZED
    GTEST_SKIP() << "eleven million reads take too long under the sanitizers";
#endif
    swtest::TempDir dir;
    swdoc::DocumentBuilder builder;
    for (int line = 0; line < 11'000'000; ++line)
        builder.LineEnd();
    builder.End();
    const std::vector<uint8_t> bytes = builder.Build();
    const std::string input = dir.Write("lines.sw", std::string(bytes.begin(), bytes.end()));
    swtest::RunOptions options;
    options.standardOutput = dir.path() + "/out.txt";
    swtest::ProcessResult result = Swconv({"--break-every", "1", input}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    struct stat status;
    ASSERT_EQ(stat(options.standardOutput.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 11'000'000);
}

// Standard input is spooled where TMPDIR says.
TEST(SwconvInput, SpoolsStandardInputInTmpdir) {
    swtest::TempDir dir;
    swtest::RunOptions options;
    options.standardInput = dir.Write("doc.sw", SmallDocument("hinges"));
    options.environment = {"TMPDIR=" + dir.path() + "/missing"};
    swtest::ProcessResult missing = Swconv({}, options);
    EXPECT_EQ(missing.exitStatus, 5);
    EXPECT_NE(missing.err.find("no temporary file in " + dir.path() + "/missing"), std::string::npos) << missing.err;
    options.environment = {"TMPDIR=" + dir.path()};
    swtest::ProcessResult spooled = Swconv({}, options);
    EXPECT_EQ(spooled.exitStatus, 0) << spooled.err;
    EXPECT_EQ(spooled.out, "hinges\n");
}

// A name may hold any byte: a message about it stays one line and sends no
// control character to the terminal.
TEST(SwconvMessages, EscapeControlCharactersInNames) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"two\nerror: forged", "two\\nerror: forged"},
        {"esc\x1b[31mred", "esc\\x1b[31mred"},
        {"c1\xC2\x9B" "2J", "c1\\xc2\\x9b2J"},
        {"latin\xE9", "latin\\xe9"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        swtest::TempDir dir;
        const std::string missing = dir.path() + "/" + c.name;
        swtest::ProcessResult single = Swconv({missing});
        EXPECT_EQ(single.exitStatus, 5);
        const std::string shown = dir.path() + "/" + c.shown;
        EXPECT_EQ(single.err, "swconv: cannot open " + shown + ": No such file or directory\n");
        swtest::ProcessResult batch = Swconv({"-q", "-O", dir.path() + "/out", missing});
        EXPECT_EQ(batch.exitStatus, 1);
        EXPECT_EQ(batch.err, "swconv: " + shown + ": cannot open " + shown + ": No such file or directory\n");
    }
}

} // namespace
