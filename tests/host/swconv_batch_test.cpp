// swconv converting many documents into a folder: names, safety, parallel
// runs that agree, failures, interrupts and resuming.
#include "external_tools.h"
#include "process.h"
#include "temp_dir.h"

#include <document_builder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using swtest::ReadFile;

// Every file under `folder`, by path relative to it, with its contents.
std::map<std::string, std::string> Tree(const std::string &folder, const std::string &below = "") {
    // The recursion keeps folder and lengthens below, so the keys stay relative to the top: with
    // below "/3" and the name "doc13.trace" the key is "3/doc13.trace".
    std::map<std::string, std::string> files;
    DIR *dir = opendir((folder + below).c_str());
    // A folder that is missing or cannot be opened gives an empty map, just as an empty folder
    // does, so a caller that needs files there has to check the size too.
    if (dir == nullptr)
        return files;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string relative = below + "/" + name;
        struct stat status;
        // lstat looks at the link itself. With stat, a link to a folder would be walked like a
        // folder, and files outside the tree would be listed as if they were in it.
        lstat((folder + relative).c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            std::map<std::string, std::string> inner = Tree(folder, relative);
            // Only files and links get an entry; a folder with nothing in it leaves no trace in
            // the map.
            files.insert(inner.begin(), inner.end());
        } else if (S_ISLNK(status.st_mode)) {
            files[relative.substr(1)] = "(a link)";
        } else {
            files[relative.substr(1)] = ReadFile(folder + relative);
        }
    }
    closedir(dir);
    return files;
}

// The map iterates its keys in byte order, so the names come out sorted. An expected list compared
// with them has to be in the same order, which is why some tests sort theirs first.
std::vector<std::string> Names(const std::map<std::string, std::string> &tree) {
    std::vector<std::string> names;
    for (const auto &entry : tree)
        names.push_back(entry.first);
    return names;
}

// args is taken by value, so putting the program path in front leaves the caller's vector as it
// was, and a test can add an option and run the same arguments again.
swtest::ProcessResult Swconv(std::vector<std::string> args, const swtest::RunOptions &options = {}) {
    args.insert(args.begin(), SWTEST_SWCONV);
    return swtest::RunProcess(args, options);
}

// A small document that differs with `n`: its text, a font switch, tabs.
std::string Document(int n) {
    swdoc::DocumentBuilder builder;
    builder.Font(1, "Mono 10").Font(2, "Roman 12 Bold");
    builder.Text("Document " + std::to_string(n)).LineEnd();
    // The number of body lines is n % 7, so 0 and 7 give the title line alone, while 3 gives three
    // lines ending in 0, 3 and 6.
    for (int line = 0; line < n % 7; ++line) {
        builder.FontSwitch(static_cast<uint8_t>(line % 2)).Text("line").Tab().Text(std::to_string(line * n)).LineEnd();
    }
    builder.End();
    std::vector<uint8_t> bytes = builder.Build();
    return std::string(bytes.begin(), bytes.end());
}

// Converts the same 300 documents with one job and with eight, then compares the two output trees
// and the two reports as whole strings, so the order of the report lines has to agree as well.
TEST(SwconvBatch, GivesTheSameOutputsAndReportWhateverTheNumberOfJobs) {
    swtest::TempDir dir;
    // The last digit picks the subfolder, 30 documents in each of ten: number 13 is written to
    // in/3/doc13.sw and its output is looked for below as 3/doc13.trace.
    for (int n = 0; n < 300; ++n)
        dir.Write("in/" + std::to_string(n % 10) + "/doc" + std::to_string(n) + ".sw", Document(n));
    std::string reports[2];
    std::map<std::string, std::string> trees[2];
    const char *jobs[2] = {"1", "8"};
    for (int run = 0; run < 2; ++run) {
        // Each run has its own folder and report, so the second one does not meet the outputs of
        // the first, which would be in its way without --force.
        std::string out = dir.path() + "/out" + jobs[run];
        std::string report = dir.path() + "/report" + jobs[run] + ".jsonl";
        swtest::ProcessResult result =
            Swconv({"-t", "trace", "-r", "-j", jobs[run], "-O", out, "--report", report, dir.path() + "/in"});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "300 converted, 0 failed, 0 skipped\n");
        trees[run] = Tree(out);
        // Times differ from run to run; the rest must not.
        reports[run] = std::regex_replace(ReadFile(report), std::regex(",\"time\":[0-9.]+"), "");
        // The report holds full output paths, and these differ in the folder name alone. Both out1
        // and out8 become outN so that the comparison sees no difference that the test itself
        // made.
        reports[run] = std::regex_replace(reports[run], std::regex("/out[18]/"), "/outN/");
    }
    // Checked before the comparison, because two empty trees would be equal too.
    ASSERT_EQ(trees[0].size(), 300u);
    EXPECT_EQ(trees[0].count("3/doc13.trace"), 1u);
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(reports[0].find("{\"input\":\"" + dir.path() + "/in/0/doc0.sw\",\"output\":\"" + dir.path() +
                              "/outN/0/doc0.trace\",\"bytes\":"),
              std::string::npos)
        << reports[0].substr(0, 300);
}

// Feeds in names that collide, climb with "..", are absolute or lead through a link, then lists
// both the output folder and the folder behind the link to see where files landed.
TEST(SwconvBatch, WritesNothingOutsideTheOutputFolderWhateverTheNames) {
    swtest::TempDir dir;
    const std::string doc = Document(3);
    dir.Write("in/a.sw", doc);
    dir.Write("in/sub/a.sw", doc);
    // The file makes the folder exist and gives it known contents, so anything written through the
    // link shows up as a second name.
    dir.Write("outside/.keep", "");
    const std::string out = dir.path() + "/out";
    // The output folder has to exist before the run, since the link is planted inside it.
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    // A link inside the output folder that leads out of it.
    ASSERT_EQ(symlink((dir.path() + "/outside").c_str(), (out + "/escape").c_str()), 0);
    dir.Write("in/escape/b.sw", doc);
    // Four kinds of list line: one with "..", an absolute one, one ending in CR LF and an empty
    // one. The CR must not become part of the name, and the empty line must not count as an input;
    // the exact error text below would show either.
    const std::string list = dir.Write("list.txt", "sub/../a.sw\n" + dir.path() + "/in/a.sw\n"
                                                   "escape/b.sw\r\n\n");
    // The relative names only resolve from inside in/, so the working directory of the whole test
    // process is changed. It is put back before any check on the result, or a failed check could
    // leave later tests in the wrong folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir((dir.path() + "/in").c_str()), 0);
    swtest::ProcessResult result =
        Swconv({"-q", "-O", out, "--files-from", list, "a.sw", "../in/sub/a.sw", dir.path() + "/in/a.sw"});
    ASSERT_EQ(chdir(previous), 0);
    // One refused output, the one behind the link, is enough for status 1 although the other
    // inputs convert.
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // Operands give their base names, numbered when taken; listed paths
    // keep their folders without "." and "..", and without a leading "/".
    std::map<std::string, std::string> tree = Tree(out);
    // The three operands all have the base name a.sw and give a.txt, a-2.txt and a-3.txt. The
    // listed sub/../a.sw gives sub/a.txt: its ".." is dropped, not resolved. The entry "escape" is
    // the planted link itself.
    std::vector<std::string> expected = {"a-2.txt", "a-3.txt", "a.txt", "escape", "sub/a.txt",
                                         dir.path().substr(1) + "/in/a.txt"};
    // Where the temporary folder's path sorts among the other names depends on the machine.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(tree), expected);
    EXPECT_EQ(tree["a.txt"], tree["sub/a.txt"]);
    EXPECT_EQ(Names(Tree(dir.path() + "/outside")), std::vector<std::string>{".keep"});
    // With -q the errors are still told, and comparing the whole text shows that the link was the
    // only trouble.
    EXPECT_EQ(result.err, "swconv: escape/b.sw: cannot write " + out + "/escape/b.txt: a link or a file is in the way\n");
}

// A list line is read whole, NUL bytes and all, while the system reads a
// name only up to its first NUL: "..\0" must not pass for a plain part.
TEST(SwconvBatch, AListedNameWithNulBytesStaysInsideTheOutputFolder) {
    swtest::TempDir dir;
    const std::string input = dir.Write("in/a.sw", Document(1));
    // The NUL is added as a string of length one, because a literal "\0" appended as a C string
    // would add nothing.
    std::string entry = input + std::string(1, '\0');
    // Forty steps up are meant to outnumber the folders above the output, so that a path that
    // obeyed them would arrive at the root and then go down to escaped.txt in the temporary
    // folder. Each part is three bytes, "..\0", and so differs from a plain "..".
    for (int up = 0; up < 40; ++up)
        entry += "/.." + std::string(1, '\0');
    entry += dir.path() + "/escaped.sw";
    const std::string list = dir.Write("list.txt", entry + "\n");
    const std::string out = dir.path() + "/out";
    swtest::ProcessResult result = Swconv({"-q", "-O", out, "--files-from", list});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find("it holds a NUL byte"), std::string::npos) << result.err;
    // The listing covers the whole temporary folder, not just out, so a file written anywhere in
    // it would be seen. What remains is the input and the list.
    std::map<std::string, std::string> tree = Tree(dir.path());
    EXPECT_EQ(tree.count("escaped.txt"), 0u);
    EXPECT_EQ(Names(tree), (std::vector<std::string>{"in/a.sw", "list.txt"}));
}

// Runs over the same output folder three times: first with an output in the way and an input
// missing, then skipping what exists, then overwriting it. Each run relies on the files the one
// before it left.
TEST(SwconvBatch, KeepsExistingOutputsUnlessForcedAndGoesOnAfterAFailure) {
    swtest::TempDir dir;
    const std::string good = dir.Write("in/good.sw", Document(2));
    const std::string other = dir.Write("in/other.sw", Document(4));
    const std::string out = dir.path() + "/out";
    // The text differs from what a conversion of good.sw gives, so an overwrite cannot go
    // unnoticed.
    dir.Write("out/good.txt", "kept");
    const std::string report = dir.path() + "/report.jsonl";
    // The input that converts comes last, after both failures, which shows that the run went on
    // past them.
    swtest::ProcessResult first = Swconv({"-O", out, "--report", report, good, dir.path() + "/in/missing.sw", other});
    EXPECT_EQ(first.exitStatus, 1);
    EXPECT_EQ(ReadFile(out + "/good.txt"), "kept");
    EXPECT_NE(first.err.find("swconv: " + good + ": " + out + "/good.txt exists (use --force"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("swconv: " + dir.path() + "/in/missing.sw: cannot open"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("1 converted, 2 failed, 0 skipped\n"), std::string::npos) << first.err;
    std::string lines = ReadFile(report);
    // One line for each input, the two failed ones included.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    EXPECT_NE(lines.find("\"status\":\"failed\",\"verdict\":null,\"reason\":\"cannot open " + dir.path() + "/in/missing.sw: No such file"),
              std::string::npos)
        << lines;

    // The first run wrote other.txt and good.txt was there from the start, so both are skipped. A
    // skipped input is no failure: the status is 0.
    swtest::ProcessResult skipping = Swconv({"-O", out, "--skip-existing", good, other});
    EXPECT_EQ(skipping.exitStatus, 0) << skipping.err;
    EXPECT_EQ(skipping.err, "0 converted, 0 failed, 2 skipped\n");
    swtest::ProcessResult forced = Swconv({"-q", "-O", out, "--force", good, other});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with "Document 2" and a line end. The tests here use it in that way throughout.
    EXPECT_EQ(ReadFile(out + "/good.txt").rfind("Document 2\n", 0), 0u);
}

// A "-" in a list names the file "-", never standard input; with --null
// the list's names end at NUL bytes and may hold newlines.
// An output and the folder of another never share a name, whichever input
// comes first: the output is numbered, the folder keeps the input's name.
TEST(SwconvBatch, GivesAnOutputNoNameThatAnotherNeedsAsAFolder) {
    const struct {
        std::vector<std::string> inputs; // under in/, listed in this order
        // Paths below base. In the third case x.sw and x.doc would both be x.txt, which is needed
        // as a folder, so they become x-2.txt and x-3.txt. In the last case the rule holds at two
        // depths: a/x.txt and a/x.txt/y.txt are both folders.
        std::vector<std::string> outputs;
    } cases[] = {
        {{"x.sw", "x.txt/y.sw"}, {"x-2.txt", "x.txt/y.txt"}},
        {{"x.txt/y.sw", "x.sw"}, {"x-2.txt", "x.txt/y.txt"}},
        {{"x.sw", "x.doc", "x.txt/a/b.sw"}, {"x-2.txt", "x-3.txt", "x.txt/a/b.txt"}},
        {{"a/x.sw", "a/x.txt/y.txt/z.sw", "a/x.txt/y.sw"}, {"a/x-2.txt", "a/x.txt/y-2.txt", "a/x.txt/y.txt/z.txt"}},
    };
    for (const auto &c : cases) {
        // A new folder for each case, since the cases share names and would otherwise find each
        // other's outputs.
        swtest::TempDir dir;
        std::string list;
        for (const std::string &input : c.inputs) {
            dir.Write("in/" + input, Document(1));
            list += dir.path() + "/in/" + input + "\n";
        }
        swtest::ProcessResult run =
            Swconv({"-q", "-O", dir.path() + "/out", "--files-from", dir.Write("list", list)});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        std::vector<std::string> expected;
        // The leading "/" is dropped because an output path is relative to the output folder.
        const std::string base = dir.path().substr(1) + "/in/"; // listed paths keep their folders
        for (const std::string &output : c.outputs)
            expected.push_back(base + output);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(Tree(dir.path() + "/out")), expected) << c.inputs[0];
    }
}

TEST(SwconvBatch, TakesEveryListedNameAsAPath) {
    swtest::TempDir dir;
    dir.Write("in/-", Document(1));
    dir.Write("in/two\nlines.sw", Document(2));
    swtest::RunOptions fromList;
    // Standard input holds Document 3 while the file named "-" holds Document 1, so the first line
    // of an output tells which of the two was read.
    fromList.standardInput = dir.Write("stdin.sw", Document(3));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The listed names are relative, so "-" can only be found as a file from inside in/.
    ASSERT_EQ(chdir((dir.path() + "/in").c_str()), 0);
    const std::string lines = dir.Write("list.txt", "-\n");
    swtest::ProcessResult listed = Swconv({"-q", "-O", dir.path() + "/out", "--files-from", lines}, fromList);
    // The length is given because a C string would end at the first NUL. It counts 1 for "-", 1
    // for the NUL, 12 for the name with its newline and 1 for the closing NUL: 15.
    const std::string nul = dir.Write("list0", std::string("-\0two\nlines.sw\0", 15));
    swtest::ProcessResult separated = Swconv({"-q", "-0", "-O", dir.path() + "/out0", "--files-from", nul}, fromList);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    // Comparing whole maps also shows that out holds nothing else. The line after it ties the
    // shared contents to Document 1.
    EXPECT_EQ(Tree(dir.path() + "/out"), (std::map<std::string, std::string>{{"-.txt", ReadFile(dir.path() + "/out0/-.txt")}}));
    EXPECT_EQ(ReadFile(dir.path() + "/out/-.txt").rfind("Document 1\n", 0), 0u);
    EXPECT_EQ(separated.exitStatus, 0) << separated.err;
    EXPECT_EQ(Names(Tree(dir.path() + "/out0")), (std::vector<std::string>{"-.txt", "two\nlines.txt"}));
    EXPECT_EQ(ReadFile(dir.path() + "/out0/two\nlines.txt").rfind("Document 2\n", 0), 0u);
    // Here -0 comes without a list to apply to, which is a usage error with status 2.
    EXPECT_EQ(Swconv({"-0", "-O", dir.path() + "/out"}).exitStatus, 2);
}

// A folder that cannot be read fails alone: the rest converts.
TEST(SwconvBatch, ReportsAnUnreadableFolderAndConvertsTheRest) {
    swtest::TempDir dir;
    dir.Write("in/a/one.sw", Document(1));
    dir.Write("in/b/hidden.sw", Document(2));
    dir.Write("in/c/three.sw", Document(3));
    // Mode 0 keeps even the owner from listing the folder. It is opened up again right after the
    // run, before the checks.
    ASSERT_EQ(chmod((dir.path() + "/in/b").c_str(), 0), 0);
    std::vector<std::string> command = {SWTEST_SWCONV, "-O", dir.path() + "/out", "-r", dir.path() + "/in",
                                        "--report", dir.path() + "/report.jsonl"};
    if (geteuid() == 0) {
        // Root reads any folder: run as nobody, in folders nobody may use,
        // with swconv and the filter copied there (the build may lie in a
        // folder only root may enter, such as /root).
        if (swtest::FindProgram("setpriv").empty())
            GTEST_SKIP() << "running as root without setpriv (util-linux): no folder is unreadable";
        const std::string bin = dir.path() + "/bin/";
        dir.Write("bin/swconv", ReadFile(SWTEST_SWCONV));
        dir.Write("bin/libswfilter.so", ReadFile(SWTEST_FILTER_LIBRARY));
        ASSERT_EQ(chmod((bin + "swconv").c_str(), 0755), 0);
        ASSERT_EQ(chmod((bin + "libswfilter.so").c_str(), 0755), 0);
        // The new bin folder needs read and search rights for others, or the other user could not
        // reach the copies in it.
        chmod(bin.c_str(), 0755);
        // Set while index 0 is still the program. The insert that follows moves it behind the
        // setpriv options, and index 0 is then replaced by setpriv's full path.
        command[0] = bin + "swconv";
        command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        command[0] = swtest::FindProgram("setpriv");
        // The other user has to create both the output folder and the report in here, which takes
        // write permission.
        chmod(dir.path().c_str(), 0777);
    }
    swtest::ProcessResult result = swtest::RunProcess(command);
    chmod((dir.path() + "/in/b").c_str(), 0755);
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // The whole of standard error is compared: one message for the folder, then the summary, where
    // the folder counts as one failed input. Its hidden.sw is not counted, as it was not seen.
    EXPECT_EQ(result.err, "swconv: " + dir.path() + "/in/b: cannot read folder " + dir.path() +
                              "/in/b: Permission denied\n2 converted, 1 failed, 0 skipped\n");
    EXPECT_EQ(Names(Tree(dir.path() + "/out")), (std::vector<std::string>{"a/one.txt", "c/three.txt"}));
    const std::string report = ReadFile(dir.path() + "/report.jsonl");
    // A folder that failed has its own report line, with an empty output and 0 bytes.
    EXPECT_NE(report.find("{\"input\":\"" + dir.path() + "/in/b\",\"output\":\"\",\"bytes\":0,\"status\":\"failed\""),
              std::string::npos)
        << report;
}

TEST(SwconvBatch, NamesTheOutputOfStandardInputStdin) {
    swtest::TempDir dir;
    swtest::RunOptions options;
    options.standardInput = dir.Write("doc.sw", Document(1));
    // No input named reads standard input, as "-" does.
    for (const std::vector<std::string> &inputs : {std::vector<std::string>{}, {"-"}}) {
        // The number of inputs names the folder, out0 and out1, so the second run does not find
        // the first one's stdin.txt.
        const std::string out = dir.path() + "/out" + std::to_string(inputs.size());
        std::vector<std::string> args = {"-q", "-O", out};
        args.insert(args.end(), inputs.begin(), inputs.end());
        swtest::ProcessResult result = Swconv(args, options);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(Names(Tree(out)), std::vector<std::string>{"stdin.txt"});
    }
}

// The temporary name beside an output must fit where the output does.
TEST(SwconvBatch, WritesAnOutputWhoseNameIsAsLongAsAFolderTakes) {
    swtest::TempDir dir;
    const std::string stem(251, 'n'); // with ".txt", the longest name of most systems
    // The input's name is 254 bytes long and the output's 251 + 4 = 255, so a temporary name made
    // by adding to the output's name would no longer fit.
    const std::string input = dir.Write("in/" + stem + ".sw", Document(1));
    swtest::ProcessResult intoFolder = Swconv({"-q", "-O", dir.path() + "/out", input});
    EXPECT_EQ(intoFolder.exitStatus, 0) << intoFolder.err;
    // The same length once more through -o, where the output is named directly and not derived
    // from the input.
    swtest::ProcessResult toFile = Swconv({"-o", dir.path() + "/" + stem + ".txt", input});
    EXPECT_EQ(toFile.exitStatus, 0) << toFile.err;
    EXPECT_EQ(ReadFile(dir.path() + "/out/" + stem + ".txt").rfind("Document 1\n", 0), 0u);
    EXPECT_EQ(ReadFile(dir.path() + "/" + stem + ".txt"), ReadFile(dir.path() + "/out/" + stem + ".txt"));
}

// File names are bytes; the report is UTF-8 JSON whatever they hold.
TEST(SwconvBatch, WritesAReportThatAStrictJsonReaderTakesWhateverTheNames) {
    swtest::TempDir dir;
    const struct {
        std::string name;
        const char *read; // the input's base name as a JSON reader gets it, in ASCII
    } cases[] = {
        // A byte that is no UTF-8 is the lone surrogate U+DC00 + byte, so that
        // no two names meet and os.fsencode gives the bytes back.
        {"\xC0\x80", R"(\udcc0\udc80)"},                             // an overlong form
        {"\xED\xA0\x80", R"(\udced\udca0\udc80)"},                   // a surrogate
        {"\xF4\x90\x80\x80", R"(\udcf4\udc90\udc80\udc80)"},         // above U+10FFFF
        {"\xE2\x82", R"(\udce2\udc82)"},                             // cut short
        {"\xE2\x83", R"(\udce2\udc83)"},                             // another, which stays apart
        {"ok\xC3\xA9", R"(ok\u00e9)"},
        {"tab\tq\"\x01", R"(tab\tq\"\u0001)"},
    };
    std::vector<std::string> args = {"-q", "-O", dir.path() + "/out", "--report", dir.path() + "/report.jsonl"};
    std::string expected;
    for (const auto &c : cases) {
        args.push_back(dir.Write("in/" + c.name + ".sw", Document(1)));
        // The expected lines follow the order of the arguments, so the report has to keep that
        // order too.
        expected += "\"" + dir.path() + "/in/" + c.read + ".sw\"\n";
    }
    swtest::ProcessResult result = Swconv(args);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The report is read as bytes and decoded strictly, so one stray byte raises an error.
    // os.fsencode must then lead back to a file that exists, and json.dumps prints the name in
    // ASCII escapes, the form the table uses.
    std::optional<swtest::ProcessResult> python = swtest::RunPython(
        "import json, os, sys\n"
        "for line in open(sys.argv[1], 'rb'):\n"
        "    name = json.loads(line.decode('utf-8'))['input']\n"
        "    assert os.path.exists(os.fsencode(name)), name\n"
        "    print(json.dumps(name))\n",
        ReadFile(dir.path() + "/report.jsonl"));
    if (!python)
        GTEST_SKIP() << "python3 is not installed: the report is not read back";
    ASSERT_EQ(python->exitStatus, 0) << python->err;
    EXPECT_EQ(python->out, expected);
}

// Stops a run halfway, checks that what is there is complete, then runs the same arguments again
// and checks that only the rest is converted.
TEST(SwconvBatch, AnInterruptedRunLeavesOnlyWholeOutputsAndResumes) {
    swtest::TempDir dir;
    // The inputs are scripts and not documents, hence --any-file. Each script puts out the
    // character 65, an "A", then pauses, then breaks the line, so a whole output is "A" and a
    // newline, and one cut short at the pause would lack the newline.
    std::vector<std::string> args = {"--library", SWTEST_SCRIPTED_FILTER, "--any-file", "-j", "2", "-O", dir.path() + "/out"};
    for (int n = 0; n < 12; ++n)
        args.push_back(dir.Write("in/slow" + std::to_string(n) + ".script", "OutChar 65\npause 150\nOutBreak 1 0\n"));
    swtest::RunOptions interrupt;
    // The interrupt has to land after the first output is finished and before the last. Changing
    // the pause, the number of jobs or the number of inputs shifts that window.
    interrupt.interruptAfterMs = 400;
    swtest::ProcessResult stopped = Swconv(args, interrupt);
    // 130 is 128 + 2, the usual shell status for a program ended by SIGINT.
    EXPECT_EQ(stopped.exitStatus, 130) << stopped.Describe() << stopped.err;
    EXPECT_NE(stopped.err.find("not done: interrupted"), std::string::npos) << stopped.err;
    std::map<std::string, std::string> partial = Tree(dir.path() + "/out");
    // Both bounds are needed: with no outputs or with all twelve, the checks on a half-done run
    // would prove nothing.
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), 12u);
    for (const auto &[name, text] : partial) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        EXPECT_EQ(text, "A\n") << name;
    }

    // Resuming takes an output that exists for a finished one, which holds only because an
    // interrupted run leaves no half-written file under a final name.
    args.push_back("--skip-existing");
    swtest::ProcessResult resumed = Swconv(args);
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.err;
    // The counts come from what the first run left: with 4 outputs there, the second must convert
    // 8 and skip 4.
    EXPECT_EQ(resumed.err, std::to_string(12 - partial.size()) + " converted, 0 failed, " +
                               std::to_string(partial.size()) + " skipped\n");
    std::map<std::string, std::string> whole = Tree(dir.path() + "/out");
    EXPECT_EQ(whole.size(), 12u);
    for (const auto &[name, text] : whole)
        EXPECT_EQ(text, "A\n") << name;
}

} // namespace

namespace {

bool HaveGnuParallel() {
    try {
        // Going through the shell turns a missing program into a failing status.
        swtest::ProcessResult version = swtest::RunProcess({"/bin/sh", "-c", "parallel --version"});
        // Another program called parallel exists, in moreutils, with different options, so the
        // name in the version text is checked as well as the status.
        return version.exitStatus == 0 && version.out.find("GNU parallel") != std::string::npos;
    } catch (const std::exception &) {
        // A process that cannot be run counts as not installed: the test is then skipped, not
        // failed.
        return false;
    }
}

// What the README shows for several machines, with the local machine as the
// only one: blocks of the list go to separate swconv runs.
TEST(SwconvBatch, SharesAListOutThroughGnuParallel) {
    if (!HaveGnuParallel())
        GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel); not tested";
    swtest::TempDir dir;
    std::string list;
    for (int n = 0; n < 40; ++n)
        list += dir.Write("in/d" + std::to_string(n) + ".sw", Document(n)) + "\n";
    const std::string listFile = dir.Write("all.txt", list);
    // One run over the full list gives the tree that the shared runs have to reproduce.
    swtest::ProcessResult single = Swconv({"-q", "--files-from", listFile, "-O", dir.path() + "/single"});
    ASSERT_EQ(single.exitStatus, 0) << single.err;
    // parallel cuts its standard input into blocks of 7 lines and gives each to a new swconv,
    // which reads it through "--files-from -". {#} is the number of the block, so each run writes
    // a report of its own; the output folder is common to them.
    const std::string command = "parallel --will-cite --pipe -N 7 '" SWTEST_SWCONV " -q -j 2 --files-from - -O " +
                                dir.path() + "/shared --report " + dir.path() + "/reports/{#}.jsonl' < " + listFile;
    mkdir((dir.path() + "/reports").c_str(), 0777);
    swtest::ProcessResult shared = swtest::RunProcess({"/bin/sh", "-c", command});
    ASSERT_EQ(shared.exitStatus, 0) << shared.err;
    EXPECT_EQ(Tree(dir.path() + "/shared"), Tree(dir.path() + "/single"));
    EXPECT_EQ(Tree(dir.path() + "/shared").size(), 40u);
    // Five full blocks and one of the 5 paths left over.
    EXPECT_EQ(Tree(dir.path() + "/reports").size(), 6u); // 40 paths in blocks of 7
}

} // namespace

namespace {

// The progress bar is drawn only on a terminal: `script` gives swconv one.
TEST(SwconvBatch, DrawsProgressOnATerminalOnly) {
    if (swtest::FindProgram("script").empty())
        GTEST_SKIP() << "no script (Debian package bsdutils) to give swconv a terminal; not tested";
    swtest::TempDir dir;
    for (int n = 0; n < 5; ++n)
        dir.Write("in/d" + std::to_string(n) + ".sw", Document(n));
    // Single quotes are put around this string in the shell commands below, so it must not contain
    // any itself.
    const std::string run = std::string(SWTEST_SWCONV) + " -r -O " + dir.path() + "/out " + dir.path() + "/in";
    // script runs the command on a pseudo-terminal; -e passes on its exit status, -q leaves out
    // script's own messages, and /dev/null takes the recording. Both output streams go to that
    // terminal, so the bar is looked for in out.
    swtest::ProcessResult shown = swtest::RunProcess({"/bin/sh", "-c", "script -qec '" + run + "' /dev/null"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_NE(shown.out.find("] 5/5 documents, "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(" left"), std::string::npos) << shown.out;

    // The outputs of the first run exist by now, so the later runs need --force to convert again.
    swtest::ProcessResult quiet =
        swtest::RunProcess({"/bin/sh", "-c", "script -qec '" + run + " --force -q' /dev/null"});
    EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
    EXPECT_EQ(quiet.out.find("documents"), std::string::npos) << quiet.out;
    // A narrow terminal: every drawing of the bar fits in a row.
    swtest::ProcessResult narrow = swtest::RunProcess(
        {"/bin/sh", "-c", "script -qec 'stty cols 30; " + run + " --force' /dev/null"});
    EXPECT_EQ(narrow.exitStatus, 0) << narrow.err;
    std::string drawn = narrow.out;
    // The bar is redrawn after a carriage return, and other lines end in a newline. Making them
    // all carriage returns lets getline hand over one drawing at a time.
    std::replace(drawn.begin(), drawn.end(), '\n', '\r');
    std::istringstream rows(drawn);
    size_t bars = 0;
    for (std::string row; std::getline(rows, row, '\r');) {
        // ESC [ K erases to the end of the row, so its position is the number of bytes drawn
        // before it.
        const size_t clear = row.find("\x1b[K");
        if (row.rfind("[", 0) == 0 && clear != std::string::npos) {
            ++bars;
            // On 30 columns at most 29 may be used, since a full row could wrap and the next
            // redraw would then start a row too low.
            EXPECT_LE(clear, 29u) << row;
        }
    }
    // Without this, a run that drew no bar at all would pass the loop above.
    EXPECT_GT(bars, 0u) << narrow.out;
    // Not a terminal: no bar, only the summary.
    swtest::ProcessResult piped = Swconv({"-r", "--force", "-O", dir.path() + "/out", dir.path() + "/in"});
    EXPECT_EQ(piped.err, "5 converted, 0 failed, 0 skipped\n");
}

} // namespace
