// swconv as a new user meets it over files of unknown kinds: --identify,
// non-documents refused, damaged documents converted with a warning, several
// inputs, inputs that cannot seek, a batch over a mixed folder.
#include "external_tools.h"
#include "process.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <gtest/gtest.h>
#include <swhost/identify.h>
#include <swhost/writers.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

namespace {

using swtest::ReadFile;

std::string AsString(const std::vector<uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

swtest::ProcessResult Swconv(std::vector<std::string> args, const swtest::RunOptions &options = {}) {
    args.insert(args.begin(), SWTEST_SWCONV);
    return swtest::RunProcess(args, options);
}

// Counts newlines, so a last line without one is not counted. The tests rely on messages ending in
// a newline.
size_t Lines(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// A folder of what an archive holds: documents, a cut-off one, and files of
// other kinds.
class MixedFolder : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so what one test adds to the folder is not
    // seen by the others.
    MixedFolder() {
        swdoc::DocumentBuilder memo;
        // The page code %p in the footer comes out as {page} in converted text, which the test of
        // the damaged document looks for.
        memo.Font(1, "Courier 10").HeaderFooter("Harbour Street", "Page %p");
        for (int line = 0; line < 40; ++line)
            memo.Text("Line " + std::to_string(line) + " of the memo about brass hinges").LineEnd();
        memo.End();
        const std::string bytes = AsString(memo.Build());
        memo_ = dir_.Write("in/memo.sw", bytes);
        letter_ = dir_.Write("in/old/letter.doc", AsString(swdoc::DocumentBuilder().Font(2, "Roman").Text("Dear madam,").LineEnd().End().Build()));
        // The memo's 40 lines have at least 37 characters each, about 1480 in all, so the first
        // 700 bytes end in the middle of the text and the end is missing.
        cut_ = dir_.Write("in/cut.sw", bytes.substr(0, 700));
        // Where /etc/passwd gives nothing to read, one line of the same kind takes its place, so
        // that this input is plain text and not empty.
        text_ = dir_.Write("in/passwd", ReadFile("/etc/passwd").empty() ? "root:x:0:0:root:/root:/bin/bash\n" : ReadFile("/etc/passwd"));
        png_ = dir_.Write("in/picture.png", "\x89PNG\r\n\x1A\n" + std::string(600, '\x11') + "IEND");
        // The program under test doubles as the sample of an executable.
        program_ = dir_.Write("in/program", ReadFile(SWTEST_SWCONV));
        empty_ = dir_.Write("in/empty.sw", "");
    }

    swtest::TempDir dir_;
    // Full paths, as the tests hand them to swconv. The folder in/ starts with exactly these seven
    // files, three that convert and four that are not documents. Tests that walk it with -r count
    // on those numbers, so another file here changes them.
    std::string memo_, letter_, cut_, text_, png_, program_, empty_;
};

TEST_F(MixedFolder, IdentifiesEachInputOnALine) {
    swtest::ProcessResult result = Swconv({"--identify", memo_, cut_, text_, png_, program_, empty_});
    // Status 1 although each input was identified: it tells that not all of them are whole
    // documents.
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(result.err, "");
    std::istringstream lines(result.out);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    // An assertion, because the lines are indexed next.
    ASSERT_EQ(got.size(), 6u) << result.out;
    EXPECT_EQ(got[0], memo_ + ": document");
    EXPECT_EQ(got[1], cut_ + ": damaged document: cut off after 700 bytes: its end is missing (an incomplete copy?)");
    // Only the beginning is compared for these three, as the words after it depend on whether the
    // build can name file types.
    EXPECT_EQ(got[2].rfind(text_ + ": not a document: ", 0), 0u) << got[2];
    EXPECT_EQ(got[3].rfind(png_ + ": not a document: ", 0), 0u) << got[3];
    EXPECT_EQ(got[4].rfind(program_ + ": not a document: ", 0), 0u) << got[4];
    EXPECT_EQ(got[5], empty_ + ": not a document: empty file");
    if (swhost::NamesFileTypes()) { // by libmagic
        EXPECT_EQ(got[4].rfind(program_ + ": not a document: ELF ", 0), 0u) << got[4];
    }

    const struct {
        std::vector<std::string> args;
        // 0 when each input is a whole document, 1 when one is damaged or no document, and 5 when
        // an input cannot be opened. A missing file gets no line on standard output, hence one
        // line for two inputs. The folder walk gives one line for each of its seven files.
        int status;
        size_t lines;
    } statuses[] = {
        {{memo_, letter_}, 0, 2},
        {{memo_, cut_}, 1, 2},
        {{memo_, dir_.path() + "/in/missing.sw"}, 5, 1},
        {{"-r", dir_.path() + "/in"}, 1, 7},
    };
    for (const auto &c : statuses) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--identify");
        swtest::ProcessResult run = Swconv(args);
        EXPECT_EQ(run.exitStatus, c.status) << run.out << run.err;
        EXPECT_EQ(Lines(run.out), c.lines) << run.out;
    }

    // Standard input and a list of paths.
    swtest::RunOptions fromMemo;
    fromMemo.standardInput = memo_;
    EXPECT_EQ(Swconv({"--identify"}, fromMemo).out, "standard input: document\n");
    const std::string list = dir_.Write("list.txt", memo_ + "\n" + empty_ + "\n");
    EXPECT_EQ(Swconv({"--identify", "--files-from", list}).out,
              memo_ + ": document\n" + empty_ + ": not a document: empty file\n");
    // A listed "-" is the file of that name, as in a batch, not standard input.
    dir_.Write("dash/-", ReadFile(memo_));
    dir_.Write("dash/list", "-\n");
    // The paths are passed as arguments after the script and used as "$1" to "$3", so they need no
    // quoting of their own; the "sh" before them fills $0. Standard input is the empty file, so
    // reading that instead would give "not a document".
    swtest::ProcessResult listed = swtest::RunProcess(
        {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --identify --files-from list < \"$3\"", "sh",
         dir_.path() + "/dash", SWTEST_SWCONV, empty_});
    EXPECT_EQ(listed.out, "./-: document\n") << listed.err;
    // A name is one line, whatever it holds.
    const std::string twoLines = dir_.Write("in/two\nlines.sw", ReadFile(memo_));
    // The newline in the name is printed as a backslash and an n, which keeps the answer to one
    // line.
    EXPECT_EQ(Swconv({"--identify", twoLines}).out, dir_.path() + "/in/two\\nlines.sw: document\n");
}

TEST_F(MixedFolder, IdentifiesInJsonLinesWithTheByteOffsets) {
    // One input for each of the three verdicts.
    swtest::ProcessResult result = Swconv({"--identify", "--json", memo_, cut_, empty_});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(Lines(result.out), 3u);
    // The offset is where the trouble was found, here the end of the 700 bytes that are left.
    EXPECT_NE(result.out.find("{\"input\":" + ("\"" + cut_ + "\"") + ",\"size\":700,\"verdict\":\"damaged\","
                              "\"reasons\":[{\"offset\":700,\"reason\":\"cut off after 700 bytes: its end is missing "
                              "(an incomplete copy?)\"}]}\n"),
              std::string::npos)
        << result.out;
    // Each line is JSON as a JSON reader takes it.
    std::optional<swtest::ProcessResult> parsed = swtest::RunPython(
        "import json, sys\n"
        "for line in open(sys.argv[1]):\n"
        "    o = json.loads(line)\n"
        "    print(o['verdict'], [r['offset'] for r in o['reasons']])\n",
        result.out);
    if (!parsed)
        GTEST_SKIP() << "no python3 to read the JSON back";
    // A whole document has no reasons, and the empty file has one at offset 0.
    EXPECT_EQ(parsed->out, "document []\ndamaged [700]\nnot-document [0]\n") << parsed->err;
}

TEST_F(MixedFolder, RefusesWhatIsNoDocumentUnlessAnyFile) {
    swtest::ProcessResult refused = Swconv({text_, png_, program_, empty_});
    // 8 is the status when being no document is the only thing wrong with the inputs.
    EXPECT_EQ(refused.exitStatus, 8);
    EXPECT_EQ(refused.out, "");
    // One line for each refused file and no summary, which belongs to runs with -O.
    EXPECT_EQ(Lines(refused.err), 4u) << refused.err;
    for (const std::string &name : {text_, png_, program_, empty_})
        EXPECT_NE(refused.err.find("swconv: " + name + ": not a document: "), std::string::npos) << refused.err;

    for (const std::string &name : {text_, png_, program_, empty_}) {
        swtest::ProcessResult anyway = Swconv({"--any-file", "-t", "trace", name});
        // With --any-file even the empty file converts, with status 0 and no message.
        EXPECT_EQ(anyway.exitStatus, 0) << anyway.err;
        EXPECT_EQ(anyway.err, "");
        // The trace starts with the same line whatever the input holds.
        EXPECT_EQ(anyway.out.rfind("FileInfo 65792 \"SmartWare II\"\n", 0), 0u) << name;
    }
}

TEST_F(MixedFolder, ConvertsADamagedDocumentWithAWarning) {
    swtest::ProcessResult result = Swconv({cut_});
    // Damage alone does not change the status here, unlike with --identify, where the same file
    // gives 1. The warning on standard error is the only sign.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "swconv: " + cut_ + ": damaged document: cut off after 700 bytes: its end is missing "
                          "(an incomplete copy?)\n");
    // The header and footer come first, then the lines of the memo from the start.
    EXPECT_EQ(result.out.rfind("Harbour Street\nPage {page}\nLine 0 of the memo", 0), 0u) << result.out;
    // json carries the verdict with its reasons.
    swtest::ProcessResult json = Swconv({"-t", "json", cut_});
    EXPECT_NE(json.out.find("\"identification\": {\"verdict\": \"damaged\", \"reasons\": [{\"offset\": 700, "),
              std::string::npos)
        << json.out;
    // A whole document carries the field too, with an empty list of reasons.
    EXPECT_NE(Swconv({"-t", "json", memo_}).out.find("\"identification\": {\"verdict\": \"document\", \"reasons\": []}"),
              std::string::npos);
}

TEST_F(MixedFolder, GoesOnAfterAnInputFailsAndTellsItInTheStatus) {
    const std::string missing = dir_.path() + "/in/missing.sw";
    // The texts from single runs serve as the measure: several inputs must give exactly these
    // texts joined, with nothing in between and nothing from the failed ones.
    const std::string memoText = Swconv({memo_}).out;
    const std::string letterText = Swconv({letter_}).out;
    const struct {
        std::vector<std::string> args;
        std::string out;
        // With one kind of failure the status names it, 5 for an input that cannot be read as a
        // file and 8 for one that is no document. With both kinds it is 1. The position of the
        // failed input does not matter.
        int status;
    } cases[] = {
        {{memo_, missing, letter_}, memoText + letterText, 5},
        {{memo_, empty_, letter_}, memoText + letterText, 8},
        {{missing, empty_, memo_}, memoText, 1}, // two reasons: status 1
        {{memo_, dir_.path() + "/in/old"}, memoText, 5},
    };
    for (const auto &c : cases) {
        swtest::ProcessResult result = Swconv(c.args);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    EXPECT_NE(Swconv({memo_, dir_.path() + "/in/old"}).err.find(dir_.path() + "/in/old: is a folder: use -r -O DIR"),
              std::string::npos);
    // -o FILE appears only when every input converted.
    const std::string target = dir_.path() + "/all.txt";
    // The memo comes first and converts, so there is text that could have been written. The file
    // must still be absent, because a partial one would look finished.
    swtest::ProcessResult partial = Swconv({"-o", target, memo_, empty_});
    EXPECT_EQ(partial.exitStatus, 8);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_NE(partial.err.find("swconv: " + target + ": not written, since not every input converted\n"),
              std::string::npos)
        << partial.err;
}

TEST_F(MixedFolder, ReadsInputsThatCannotSeekLikeStandardInput) {
    const std::string expected = Swconv({memo_}).out;
    const std::string bash = swtest::FindProgram("bash");
    // cat feeds a pipe, which has no position to go back to, and /dev/stdin makes swconv open it
    // by name like any other input.
    std::vector<std::string> commands = {"cat '" + memo_ + "' | '" SWTEST_SWCONV "' /dev/stdin"};
    // The <( ) form hands over the name of a pipe as an argument. It is bash syntax that plain sh
    // need not know, so this command is only added when bash is found.
    if (!bash.empty())
        commands.push_back("'" SWTEST_SWCONV "' <(cat '" + memo_ + "')");
    for (const std::string &command : commands) {
        swtest::ProcessResult result = swtest::RunProcess({bash.empty() ? "/bin/sh" : bash, "-c", command});
        EXPECT_EQ(result.exitStatus, 0) << command << ": " << result.err;
        EXPECT_EQ(result.out, expected) << command;
    }
}

TEST_F(MixedFolder, ABatchConvertsOnlyTheDocumentsAndReportsTheRest) {
    // The outputs lie inside the folder that -r walks, so the second run comes across the three
    // texts of the first.
    const std::string out = dir_.path() + "/in/out"; // inside the input tree
    const std::string report = dir_.path() + "/report.jsonl";
    for (int run = 0; run < 2; ++run) { // the rerun finds the outputs in its input tree
        // The second run overwrites the outputs of the first, which takes --force.
        swtest::ProcessResult result = Swconv({"-r", "-O", out, "--force", "--report", report, dir_.path() + "/in"});
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        // The same numbers are expected both times, so the outputs found on the rerun must not be
        // taken as inputs. Converted are the memo, the letter and the cut memo, which also counts
        // as damaged; the text, the picture, the program and the empty file are the 4 others.
        EXPECT_NE(result.err.find("3 converted, 0 failed, 0 skipped, 4 not documents, 1 of the converted damaged\n"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("swconv: " + cut_ + ": damaged document: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("swconv: " + png_ + ": not a document: "), std::string::npos) << result.err;
    }
    std::vector<std::string> outputs;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            outputs.push_back(std::filesystem::relative(entry.path(), out).string());
    std::sort(outputs.begin(), outputs.end());
    EXPECT_EQ(outputs, (std::vector<std::string>{"cut.txt", "memo.txt", "old/letter.txt"}));

    const std::string lines = ReadFile(report);
    // Seven and not fourteen: the report of the second run replaced that of the first.
    EXPECT_EQ(Lines(lines), 7u) << lines;
    // The report names the output that the file would have had, although nothing was written
    // there.
    EXPECT_NE(lines.find("\"input\":\"" + empty_ + "\",\"output\":\"" + out + "/empty.txt\",\"bytes\":0,"
                         "\"status\":\"not-document\",\"verdict\":\"not-document\",\"reason\":\"not a document: "
                         "empty file\",\"warnings\":[]"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"status\":\"ok\",\"verdict\":\"damaged\",\"reason\":\"\",\"warnings\":[\"damaged document: "
                         "cut off after 700 bytes: its end is missing (an incomplete copy?)\"]"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\"status\":\"ok\",\"verdict\":\"document\",\"reason\":\"\",\"warnings\":[]"),
              std::string::npos);

    // This run writes to another folder, so in/out is now ordinary input and its texts are
    // converted along with the rest. Only the status is checked, as the number of files is no
    // longer seven.
    swtest::ProcessResult anyFile = Swconv({"-r", "-O", dir_.path() + "/all", "-q", "--any-file", dir_.path() + "/in"});
    EXPECT_EQ(anyFile.exitStatus, 0) << anyFile.err;
}

// For scripts run with set -e: non-documents told and counted, and the
// status that of the rest.
TEST_F(MixedFolder, CountsNonDocumentsWithoutFailingWhenAsked) {
    const std::string out = dir_.path() + "/out";
    const struct {
        std::vector<std::string> args;
        int status;
        // Searched for anywhere in standard error. An empty string is found in any text, so the
        // two --identify cases check the status alone.
        std::string told; // on standard error
    } cases[] = {
        {{"-O", out, "--non-documents-ok", memo_, text_, empty_}, 0, "1 converted, 0 failed, 0 skipped, 2 not documents"},
        {{"-O", out + "2", memo_, text_}, 1, "1 converted, 0 failed, 0 skipped, 1 not documents"},
        {{"--non-documents-ok", memo_, empty_}, 0, empty_ + ": not a document: empty file"},
        {{"--identify", "--non-documents-ok", memo_, empty_}, 0, ""},
        {{"--identify", "--non-documents-ok", memo_, cut_}, 1, ""}, // damaged is still told by the status
    };
    for (const auto &c : cases) {
        // Reads the second argument as well, so each case needs at least two.
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        swtest::ProcessResult result = Swconv(c.args);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
    }
}

// With -r, a folder that cannot be read is told as that (root reads any
// folder: run as nobody, as the batch tests do).
TEST_F(MixedFolder, IdentifyTellsAFolderItCannotRead) {
    // Made here and not in the fixture, because an unreadable folder would fail the other tests
    // that walk in/.
    const std::string hidden = dir_.path() + "/in/hidden";
    std::filesystem::create_directories(hidden);
    ASSERT_EQ(chmod(hidden.c_str(), 0), 0);
    std::vector<std::string> command = {SWTEST_SWCONV, "--identify", "-r", hidden};
    if (geteuid() == 0) {
        if (swtest::FindProgram("setpriv").empty())
            GTEST_SKIP() << "running as root without setpriv (util-linux): no folder is unreadable";
        // The copy is needed for the same reason as in the batch test: the build's own folder may
        // be closed to the other user.
        const std::string copy = dir_.Write("bin/swconv", ReadFile(SWTEST_SWCONV));
        ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
        chmod((dir_.path() + "/bin").c_str(), 0755);
        // Read and search rights are enough here, since --identify writes no files; the batch test
        // also has to allow writing.
        chmod(dir_.path().c_str(), 0755);
        chmod((dir_.path() + "/in").c_str(), 0755);
        command = {swtest::FindProgram("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups", copy,
                   "--identify", "-r", hidden};
    }
    swtest::ProcessResult result = swtest::RunProcess(command);
    // Restored before the checks, so that the folder can be listed and removed again whatever
    // their result.
    chmod(hidden.c_str(), 0755);
    EXPECT_EQ(result.exitStatus, 5) << result.err;
    // The folder itself is the failed input, so its path appears twice: once as the input and once
    // in the reason.
    EXPECT_EQ(result.err, "swconv: " + hidden + ": cannot read folder " + hidden + ": Permission denied\n");
}

TEST(SwconvCommandLine, RefusesOptionsThatDoNothingForTheOutput) {
    swtest::TempDir dir;
    // A readable document, so that a refusal can only come from the options.
    const std::string document = dir.Write("d.sw", AsString(swdoc::DocumentBuilder().Text("a").End().Build()));
    const struct {
        std::vector<std::string> args;
        // Only the beginning of the message. Some cases stop early where the rest is a list of
        // formats, which depends on the build.
        std::string message;
    } cases[] = {
        {{"--expand-tabs", "-t", "html"}, "--expand-tabs is for text output, not html"},
        {{"--revisit"}, "--revisit is for trace output, not text"},
        {{"-e", "cp850", "-t", "trace"}, "-e does nothing for trace output"},
        {{"--break-value", "3"}, "--break-value needs --break-every N"},
        {{"-j", "2"}, "--jobs needs -O DIR"},
        {{"--json"}, "--json goes with --identify"},
        {{"--identify", "-t", "html", "-O", "out"}, "-O does nothing with --identify"},
        {{"--identify", "--any-file"}, "--any-file does nothing with --identify"},
        // The lists are the format table's, which is the build's.
        {{"--keep-lines"}, "--keep-lines is for the outputs with paragraphs (" +
                               swhost::FormatNamesWith(swhost::kParagraphs) + "), not text"},
        {{"--keep-lines", "-t", "json"}, "--keep-lines is for the outputs with paragraphs"},
        {{"--pandoc-api", "1.23", "-t", "html"}, "--pandoc-api is for pandoc output, not html"},
        {{"--pandoc-api", "1.22"}, "--pandoc-api is for pandoc output, not text"},
        {{"--title", "Memo", "-t", "markdown"},
         "--title is for the outputs that carry one (" + swhost::FormatNamesWith(swhost::kTitled) + "), not markdown"},
        {{"--title", "Memo", "-t", "trace"}, "--title is for the outputs that carry one"},
        {{"--compression", "small", "-t", "html"},
         swhost::FormatNamesWith(swhost::kZipPackage).empty()
             ? "--compression is for the zip packages, which this build does not write"
             : "--compression is for the zip packages (" + swhost::FormatNamesWith(swhost::kZipPackage) + "), not html"},
        {{"--paper", "a4"}, swhost::FormatNamesWith(swhost::kPaged) == "html"
                                ? "--paper is for html output, not text" // a build without odt and docx
                                : "--paper is for the outputs set on pages (" +
                                      swhost::FormatNamesWith(swhost::kPaged) + "), not text"},
        {{"--paper", "legal", "-t", "html"}, "--paper needs letter or a4, not 'legal'"},
        {{"--title", "Memo", "-t", "html", "-O", "out"}, "--title names one document, not those of -O DIR"},
        {{"--identify", "--keep-lines"}, "--keep-lines does nothing with --identify"},
        {{"--identify", "--title", "Memo"}, "--title does nothing with --identify"},
        {{"--identify", "-t", "html"}, "-t does nothing with --identify"},
        {{"--identify", "--break-every", "2"}, "--break-every does nothing with --identify"},
        {{"--identify", "--library", "other.so"}, "--library does nothing with --identify"},
        {{"--non-documents-ok", "--any-file"}, "--non-documents-ok does nothing with --any-file"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        // Added as the last argument, after the options, in every case.
        args.push_back(document);
        swtest::ProcessResult result = Swconv(args);
        EXPECT_EQ(result.exitStatus, 2) << c.message;
        EXPECT_EQ(result.err.rfind("swconv: " + c.message, 0), 0u) << result.err;
        // One line means that a wrong option gets its message alone, without a usage text or a
        // second complaint.
        EXPECT_EQ(Lines(result.err), 1u) << result.err;
    }
}

TEST(SwconvCommandLine, SaysWhyAWriteFails) {
    // On Linux each write to /dev/full fails with "No space left on device", which stands in for a
    // full disk. Other systems may not have it.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    swtest::TempDir dir;
    const std::string document = dir.Write("d.sw", AsString(swdoc::DocumentBuilder().Text("a").End().Build()));
    swtest::RunOptions full;
    full.standardOutput = "/dev/full";
    for (const char *format : {"text", "json", "trace"}) {
        swtest::ProcessResult result = Swconv({"-t", format, document}, full);
        // A failed write has a status of its own, 7, apart from 5 for inputs that cannot be read
        // and 2 for wrong options.
        EXPECT_EQ(result.exitStatus, 7) << format;
        EXPECT_EQ(result.err, "swconv: cannot write to standard output: No space left on device\n") << format;
    }
}

} // namespace
