// The built swconv, run as a user runs it: exit statuses, messages and
// what reaches standard output.
#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class Swconv : public testing::Test {
protected:
    Swconv()
        : empty_(dir_.Write("empty.sw", "")), notALibrary_(dir_.Write("not-a-library.so", "text")),
          runaway_(dir_.Write("runaway.script", "OutChar 65\nforever\n")),
          noReader_(dir_.Write("no-reader.script", "no-reader\n")),
          breaks_(dir_.Write("breaks.script", "OutChar 72\nOutChar 105\nOutSpecial 6\nOutSpecial 1\n"
                                              "OutBreak 1 0\nOutBreak 2 0\n")) {}

    static swtest::ProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), SWTEST_SWCONV);
        return swtest::RunProcess(args);
    }

    swtest::TempDir dir_;
    std::string empty_, notALibrary_, runaway_, noReader_, breaks_;
};

TEST_F(Swconv, RefusesWhatItCannotDoWithOneLineAndAStatus) {
    const std::string filter = SWTEST_FILTER_LIBRARY;
    const std::string scripted = SWTEST_SCRIPTED_FILTER;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        // Usage: 2.
        {{}, 2, "no FILE given"},
        {{"--to", "trace"}, 2, "no FILE given"},
        {{"--bogus", empty_}, 2, "unknown option --bogus"},
        {{"-x", empty_}, 2, "unknown option -x"},
        {{"--to", "docx", empty_}, 2, "unknown output format 'docx'"},
        {{empty_, "--to"}, 2, "option --to needs a value"},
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
        {{empty_, empty_}, 2, "more than one FILE given"},
        {{"--info", empty_}, 2, "--info takes no FILE"},
        {{"--library", "", empty_}, 2, "--library needs a path"},
        // The file or the library: 1.
        {{dir_.path() + "/missing.sw"}, 1, "cannot open " + dir_.path() + "/missing.sw: No such file or directory"},
        {{dir_.path()}, 1, "it is a directory"},
        {{"--library", dir_.path() + "/missing.so", empty_}, 1, "cannot load filter library"},
        {{"--library", notALibrary_, empty_}, 1, "cannot load filter library " + notALibrary_},
        {{"--library", SWTEST_NO_ENTRY_LIBRARY, empty_}, 1, "has no entry point VwGetRtns"},
        {{"--library", SWTEST_SCRIPTED_FILTER_SHORT_TABLE, empty_}, 1, "position 13 (VwSetSoRtn)"},
        {{"--info", "--library", SWTEST_NO_ENTRY_LIBRARY}, 1, "has no entry point VwGetRtns"},
        // A filter that never ends the document: 3.
        {{"--library", scripted, runaway_}, 3, "did not end the document within 10000000 VwStreamRead calls"},
        // A filter that refuses the document: 4.
        {{"--library", SWTEST_SCRIPTED_FILTER_NO_BLOCK, empty_}, 4, "VwAllocProc returned null"},
        {{"--library", scripted, noReader_}, 4, "VwLocalUp stored null"},
    };
    for (const auto &c : cases) {
        std::string commandLine;
        for (const std::string &arg : c.args)
            commandLine += " " + arg;
        SCOPED_TRACE("swconv" + commandLine);
        swtest::ProcessResult result = Run(c.args);
        EXPECT_EQ(result.exitStatus, c.status) << result.err;
        EXPECT_EQ(result.err.rfind("error: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        // A document that fails writes nothing.
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Swconv, HelpDescribesTheOptionsAndStatuses) {
    swtest::ProcessResult result = Run({"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    for (const char *part : {"Usage: swconv", "--to FORMAT", "--break-every N", "--break-value V", "--revisit",
                             "--library PATH", "--info", "Exit status:", "  3  "})
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
}

TEST_F(Swconv, FindsTheFilterBesideItselfByDefault) {
    swtest::ProcessResult trace = Run({"--to", "trace", empty_});
    EXPECT_EQ(trace.exitStatus, 0) << trace.err;
    EXPECT_EQ(trace.out.rfind("FileInfo 65792 \"SmartWare II\"\n", 0), 0u) << trace.out;
    EXPECT_EQ(trace.err, "");

    swtest::ProcessResult info = Run({"--info"});
    EXPECT_EQ(info.exitStatus, 0) << info.err;
    for (const char *line : {"save area size: 88 bytes\n", "file types: 1010\n", "item 12: 0x12345678\n",
                             "format name: SmartWare II\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << " in\n" << info.out;
}

TEST_F(Swconv, PassesTheDriveOptionsOn) {
    const std::string scripted = SWTEST_SCRIPTED_FILTER;
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{breaks_}, "Hi \t\n"},
        {{"--to=text", breaks_}, "Hi \t\n"},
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
    for (auto c : cases) {
        c.args.insert(c.args.begin(), {"--library", scripted});
        swtest::ProcessResult result = Run(c.args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
