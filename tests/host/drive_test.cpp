// The drive against a scripted stand-in filter, which makes exactly the
// routine calls its document lists (see support/scripted_filter.cpp), so
// faults a correct filter never shows can be produced on purpose.
#include <swhost/convert.h>
#include <swhost/filter_info.h>
#include <swhost/host_file.h>

#include <document_builder.h>
#include <swhost/document.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using swhost::DriveOptions;
using swhost::DriveStatus;
using swhost::FilterLibrary;

// The library is loaded at the first call and shared by the tests after it. A static local is
// initialised once even when several threads arrive together, and the reference stays good until
// the program ends.
const FilterLibrary &Scripted() {
    static const FilterLibrary filter = FilterLibrary::Load(SWTEST_SCRIPTED_FILTER);
    return filter;
}

std::vector<uint8_t> Script(const std::string &text) { return {text.begin(), text.end()}; }

// Returns the whole trace, opening line and read results included. A drive that fails throws
// instead, so a test that needs the status or the partial output calls Convert.
std::string ScriptTrace(const std::string &script, const DriveOptions &options = {}) {
    return swhost::TraceOf(Scripted(), Script(script), options);
}

const char kOpened[] = "FileInfo 7 \"scripted\"\n";

DriveOptions Breaks(uint32_t every, uint32_t value = 1, bool revisit = false) {
    DriveOptions options;
    options.breakEvery = every;
    options.breakValue = value;
    options.revisit = revisit;
    return options;
}

// One call for each routine, with arguments that mostly differ from one another, so that a routine
// put in the wrong place or arguments in the wrong order would change the trace. The script gives
// the font name as hexadecimal digits, and the trace prints it as text.
TEST(Drive, InstallsAllTwelveRoutinesAndTracesTheirArguments) {
    const std::string calls = "OutSectionStart 0 0 0\n"
                              "OutFontTableStart\n"
                              "OutFontTableEntry 3 1 526f6d616e\n"
                              "OutFontTableEnd\n"
                              "OutSetting 12 1 0 0\n"
                              "OutSpacing 3 240 0 0\n"
                              "OutFontChange 3\n"
                              "OutCharSize 20\n"
                              "OutTabStop 4 46 0 -720\n"
                              "OutChar 65\n"
                              "OutSpecial 6\n"
                              "OutBreak 2 0\n";
    EXPECT_EQ(ScriptTrace(calls), std::string(kOpened) +
                                      "OutSectionStart 0 0 0\n"
                                      "OutFontTableStart\n"
                                      "OutFontTableEntry 3 1 \"Roman\"\n"
                                      "OutFontTableEnd\n"
                                      "OutSetting 12 1 0 0\n"
                                      "OutSpacing 3 240 0 0\n"
                                      "OutFontChange 3\n"
                                      "OutCharSize 20\n"
                                      "OutTabStop 4 46 0 -720\n"
                                      "OutChar 65\n"
                                      "OutSpecial 6\n"
                                      "OutBreak 2 0\n"
                                      "VwStreamRead -> 65535\n");
}

// Values from 2147483648 up print as the value less 4294967296, so 4294966576 becomes -720 and
// 4294967295 becomes -1.
TEST(Drive, PrintsArgumentsAsSignedThirtyTwoBitNumbers) {
    EXPECT_EQ(ScriptTrace("OutChar 4294967295\nOutSetting 13 0 0 4294966576\nOutSpacing 3 2147483648 0 0\n"),
              std::string(kOpened) + "OutChar -1\nOutSetting 13 0 0 -720\nOutSpacing 3 -2147483648 0 0\n"
                                     "VwStreamRead -> 65535\n");
}

// A user line in the script changes the two words passed with the calls after it, until the next
// user line. So OutChar 66 and the break both report the first pair, while OutChar 65, sent with
// the host's own words, reports nothing.
TEST(Drive, ReportsUserWordsOtherThanThoseSetAfterTheRoutinesLine) {
    EXPECT_EQ(ScriptTrace("OutChar 65\nuser 1437204481 7\nOutChar 66\nOutBreak 1 0\nuser 4294967295 0\n"
                          "OutFontTableEnd\n"),
              std::string(kOpened) + "OutChar 65\n"
                                     "OutChar 66\nBadUser OutChar 1437204481 7\n"
                                     "OutBreak 1 0\nBadUser OutBreak 1437204481 7\n"
                                     "OutFontTableEnd\nBadUser OutFontTableEnd -1 0\n"
                                     "VwStreamRead -> 65535\n");
}

TEST(Drive, NotesAFileInfoWordTheFilterChanged) {
    EXPECT_EQ(ScriptTrace("clobber-fileinfo\n"),
              std::string(kOpened) + "FileInfo clobbered\nVwStreamRead -> 65535\n");
}

// Five breaks in the body; the results of the reads show which breaks
// stopped a read, and the count starting again with every read.
TEST(Drive, BreakScheduleCountsWithinEachRead) {
    // The schedule counts calls of the routine whatever their code, so the last break, of code 2,
    // can stop a read as well. With every break stopping, five reads return 1 and a sixth finds
    // the end.
    const std::string fiveBreaks = "OutBreak 1 0\nOutBreak 1 0\nOutBreak 1 0\nOutBreak 1 0\nOutBreak 2 0\n";
    const struct {
        const char *label;
        DriveOptions options;
        // What each read returns, in order. For every third break the first read stops at break 3
        // with 9, and the second has only breaks 4 and 5 left and runs to the end. 0x12345 comes
        // back as 0x2345 because a read's result holds only the low sixteen bits.
        std::vector<int> readResults;
    } cases[] = {
        {"no schedule", Breaks(0), {65535}},
        {"every break", Breaks(1), {1, 1, 1, 1, 1, 65535}},
        {"every second", Breaks(2, 7), {7, 7, 65535}},
        {"every third", Breaks(3, 9), {9, 65535}},
        {"beyond the breaks of a read", Breaks(6), {65535}},
        {"value passed whole", Breaks(1, 0x12345), {0x2345, 0x2345, 0x2345, 0x2345, 0x2345, 65535}},
        {"value zero goes on", Breaks(1, 0), {65535}},
        {"value that ends the document", Breaks(2, 65535), {65535}},
    };
    for (const auto &c : cases) {
        std::istringstream trace(ScriptTrace(fiveBreaks, c.options));
        std::vector<int> results;
        int breaks = 0;
        for (std::string line; std::getline(trace, line);) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a test for a prefix. The prefix is 16 characters long, and the number begins
            // after it.
            if (line.rfind("VwStreamRead -> ", 0) == 0)
                results.push_back(std::stoi(line.substr(16)));
            breaks += line.rfind("OutBreak ", 0) == 0;
        }
        EXPECT_EQ(results, c.readResults) << c.label;
        // 65535 means the end of the document to the drive. The read stopped with it at the second
        // break is therefore the last, and the other three breaks are never reached.
        EXPECT_EQ(breaks, c.options.breakValue == 65535 ? 2 : 5) << c.label;
    }
}

// A position is saved before the first read and after each read that does not end the document,
// three in all here. Each is read again under the same break schedule, so Revisit 0 ends at its
// first break too. The section start comes before the script's "body" line and is not repeated.
TEST(Drive, RevisitsEachSavedPositionInOrderAfterTheEnd) {
    const std::string script = "OutSectionStart 0 0 0\nbody\n"
                               "OutChar 65\nOutBreak 1 0\nOutChar 66\nOutBreak 1 0\nOutChar 67\n";
    EXPECT_EQ(ScriptTrace(script, Breaks(1, 1, true)),
              std::string(kOpened) + "OutSectionStart 0 0 0\n"
                                     "OutChar 65\nOutBreak 1 0\nVwStreamRead -> 1\n"
                                     "OutChar 66\nOutBreak 1 0\nVwStreamRead -> 1\n"
                                     "OutChar 67\nVwStreamRead -> 65535\n"
                                     "Revisit 0\nOutChar 65\nOutBreak 1 0\nVwStreamRead -> 1\n"
                                     "Revisit 1\nOutChar 66\nOutBreak 1 0\nVwStreamRead -> 1\n"
                                     "Revisit 2\nOutChar 67\nVwStreamRead -> 65535\n");
    // Without breaks the only saved position is the start of the body.
    EXPECT_EQ(ScriptTrace(script, Breaks(0, 1, true)),
              std::string(kOpened) + "OutSectionStart 0 0 0\n"
                                     "OutChar 65\nOutBreak 1 0\nOutChar 66\nOutBreak 1 0\nOutChar 67\n"
                                     "VwStreamRead -> 65535\n"
                                     "Revisit 0\n"
                                     "OutChar 65\nOutBreak 1 0\nOutChar 66\nOutBreak 1 0\nOutChar 67\n"
                                     "VwStreamRead -> 65535\n");
}

// Past the positions held in memory the rest wait in a file: every one is
// revisited, in order, as if all were held.
TEST(Drive, RevisitsPositionsBeyondThoseHeldInMemoryInOrder) {
    swdoc::DocumentBuilder builder;
    const int lines = 70000; // more positions than the drive holds in memory (65536)
    // The changing digit makes neighbouring reads differ, so a revisit that starts one line too
    // early or too late is noticed.
    for (int line = 0; line < lines; ++line)
        builder.Text(std::to_string(line % 10)).LineEnd();
    builder.End();
    const std::string trace =
        swhost::TraceOf(FilterLibrary::Load(SWTEST_FILTER_LIBRARY), builder.Build(), Breaks(1, 1, true));
    // Read K of the first pass is revisited as Revisit K, from the position before it.
    const size_t revisits = trace.find("Revisit 0\n");
    // The position must be found before it is used to cut the trace in two.
    ASSERT_NE(revisits, std::string::npos);
    std::istringstream first(trace.substr(0, revisits)), again(trace.substr(revisits));
    // The last element is the read being gathered. A new empty one is added after each result
    // line, so at the end there is one element more than there were reads.
    std::vector<std::string> reads(1);
    // The opening lines are left out because they come before the body and no revisit repeats
    // them.
    for (std::string line; std::getline(first, line);)
        if (line.rfind("OutSectionStart", 0) != 0 && line.rfind("FileInfo", 0) != 0) {
            reads.back() += line + "\n";
            if (line.rfind("VwStreamRead", 0) == 0)
                reads.emplace_back();
        }
    size_t index = 0;
    std::string revisited;
    for (std::string line; std::getline(again, line);) {
        if (line.rfind("Revisit ", 0) == 0) {
            // A revisit is complete only when the next one begins, so each heading checks the one
            // before it. The last has no heading after it and is compared below the loop.
            if (index > 0)
                ASSERT_EQ(revisited, reads.at(index - 1)) << "Revisit " << index - 1;
            ASSERT_EQ(line, "Revisit " + std::to_string(index));
            ++index;
            revisited.clear();
        } else {
            revisited += line + "\n";
        }
    }
    // One saved before the first read, and one after each read but the last.
    ASSERT_EQ(index, reads.size() - 1);
    EXPECT_EQ(revisited, reads[index - 1]);
}

// The bound is maxReads and four reads more for each byte of the input.
TEST(Drive, StopsARunawayFilterAfterTheReadLimit) {
    DriveOptions options;
    options.maxReads = 4;
    options.revisit = true;
    const std::vector<uint8_t> script = Script("forever\n");
    swhost::Conversion conversion = swhost::Convert(Scripted(), script, swhost::OutputFormat::kTrace, options);
    EXPECT_EQ(conversion.result.status, DriveStatus::kRunaway);
    // The script has eight bytes, so at four reads a byte the bound is 4 + 4 * 8 = 36 reads.
    const size_t bound = 4 + swhost::kMaxReadsPerByte * script.size();
    // The space before the number keeps it from matching the tail of a longer one, as 36 would in
    // 136.
    EXPECT_NE(conversion.result.error.find(" " + std::to_string(bound) + " VwStreamRead calls"), std::string::npos)
        << conversion.result.error;
    std::string reads;
    for (size_t i = 0; i < bound; ++i)
        reads += "VwStreamRead -> 1\n";
    // The output written before the drive gave up is kept. It has no Revisit line although
    // revisiting was asked for, because the first pass never came to its end.
    EXPECT_EQ(conversion.output, std::string(kOpened) + reads);
    // TraceOf has no result to carry a status, so the same failure arrives as an exception.
    EXPECT_THROW(swhost::TraceOf(Scripted(), script, options), swhost::DriveError);
}

// A document of many short lines read one line a call stays below the
// bound however small its fixed part, since the bound grows with the input.
TEST(Drive, LetsADocumentOfManyLinesEndWhateverTheFixedReadLimit) {
    swdoc::DocumentBuilder builder;
    for (int line = 0; line < 5000; ++line)
        builder.LineEnd();
    builder.End();
    DriveOptions options;
    // With a fixed part of 1 and a read for each line, nearly all of the allowance has to come
    // from the length of the document.
    options.maxReads = 1;
    options.breakEvery = 1;
    swhost::Conversion conversion =
        swhost::Convert(FilterLibrary::Load(SWTEST_FILTER_LIBRARY), builder.Build(), swhost::OutputFormat::kText, options);
    EXPECT_TRUE(conversion.result.ok()) << conversion.result.error;
    // One newline for each line end. The end of the document adds none, since no text is waiting.
    EXPECT_EQ(std::count(conversion.output.begin(), conversion.output.end(), '\n'), 5000);
}

// A host whose seeks forward are refused: the filter looks a ruler up
// further back, cannot return, and reads the body from there again, for
// ever. The drive bounds the work, not the filter's checking of seeks.
struct ForwardSeekRefusingFile {
    // Must stay the first member: the filter holds only a pointer to ops, and Of turns that
    // pointer back into the whole struct, which works only while both have the same address.
    HostFile ops; // first
    // Not owned. The memory file has to outlive this struct and keeps the position that Seek
    // compares with.
    swhost::MemoryHostFile *inner;
    static int32_t SW_CALL Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
        // The inner file's own HostFile is passed on instead of self, because its routine expects
        // the object it belongs to.
        HostFile *file = Of(self).inner->get();
        return file->read(file, dest, count, delivered);
    }
    static int32_t SW_CALL Seek(HostFile *self, int32_t origin, uint32_t position) {
        swhost::MemoryHostFile &file = *Of(self).inner;
        // Any origin but 0 is refused too, as position is compared as an offset from the start. At
        // offset 500 a seek to 300 or to 500 goes through, and one to 501 returns 1, a failure.
        if (origin != 0 || position > file.position())
            return 1;
        return file.get()->seek(file.get(), origin, position);
    }
    static int32_t SW_CALL Tell(HostFile *self, uint32_t *position) {
        HostFile *file = Of(self).inner->get();
        return file->tell(file, position);
    }
    static ForwardSeekRefusingFile &Of(HostFile *self) { return *reinterpret_cast<ForwardSeekRefusingFile *>(self); }
};

TEST(Drive, StopsAFilterThatRereadsTheSameBytesWithoutEnd) {
    swdoc::DocumentBuilder builder;
    // Each ruler has a stop of its own, 720 to 759, so no two definitions are alike.
    for (int ruler = 0; ruler < 40; ++ruler) // from the 40th on, a reference reads its definition again
        builder.Ruler({{1, static_cast<int16_t>(720 + ruler)}});
    for (int line = 0; line < 200; ++line) // past the reader's window
        builder.Text("a line of text").LineEnd();
    builder.RulerRef(40).Text("after the reference").LineEnd().End();
    const std::vector<uint8_t> document = builder.Build();
    const FilterLibrary filter = FilterLibrary::Load(SWTEST_FILTER_LIBRARY);

    struct Case {
        swhost::OutputFormat format;
        uint32_t breakEvery; // 0: a read runs to the end of the document
    };
    // The endless rereading is tried inside one long read, with a read for each line, and with the
    // trace as output. The bound has to hold in all three, whether or not the filter ever returns
    // to the drive.
    for (const Case &run : {Case{swhost::OutputFormat::kText, 0}, Case{swhost::OutputFormat::kText, 1},
                            Case{swhost::OutputFormat::kTrace, 0}}) {
        swhost::MemoryHostFile memory(document);
        memory.KeepLog(false);
        // The values fill HostFile in the order of its members, and the two null entries are
        // operations this host does not provide.
        ForwardSeekRefusingFile file{{nullptr, &ForwardSeekRefusingFile::Read, nullptr, &ForwardSeekRefusingFile::Seek,
                                      &ForwardSeekRefusingFile::Tell},
                                     &memory};
        DriveOptions options = Breaks(run.breakEvery);
        options.maxCalls = 1000;
        // ConvertFile is given only the file's operations, so the size that the bound grows with
        // is passed in the options. Convert, further down, has the bytes themselves.
        options.inputBytes = document.size();
        std::ostringstream out;
        const swhost::DriveResult result =
            swhost::ConvertFile(filter, &file.ops, run.format, {}, options, out);
        EXPECT_EQ(result.status, DriveStatus::kRunaway) << swhost::FormatInfo(run.format).name;
        EXPECT_NE(result.error.find("kept reading the same bytes again"), std::string::npos) << result.error;
        // The output is bounded along with the work: on average under 64 bytes for each call
        // allowed.
        EXPECT_LT(out.str().size(), 64 * swhost::CallBound(options, document.size()));
    }
    // The same document through a host that seeks converts whole, under the same bound.
    DriveOptions options;
    options.maxCalls = 1000;
    swhost::Conversion whole = swhost::Convert(filter, document, swhost::OutputFormat::kText, options);
    EXPECT_TRUE(whole.result.ok()) << whole.result.error;
    EXPECT_NE(whole.output.find("after the reference"), std::string::npos);
}

TEST(Drive, ReportsAFilterThatGivesNoBlockOrNoReader) {
    FilterLibrary noBlock = FilterLibrary::Load(SWTEST_SCRIPTED_FILTER_NO_BLOCK);
    swhost::Conversion conversion = swhost::Convert(noBlock, Script("OutChar 65\n"), swhost::OutputFormat::kTrace);
    EXPECT_EQ(conversion.result.status, DriveStatus::kNoBlock);
    EXPECT_NE(conversion.result.error.find("VwAllocProc"), std::string::npos);
    // Not even the FileInfo line is there, so the failure comes before anything reaches the
    // output.
    EXPECT_EQ(conversion.output, "");

    conversion = swhost::Convert(Scripted(), Script("no-reader\nOutChar 65\n"), swhost::OutputFormat::kTrace);
    EXPECT_EQ(conversion.result.status, DriveStatus::kNoReader);
    EXPECT_NE(conversion.result.error.find("VwLocalUp"), std::string::npos);
    EXPECT_EQ(conversion.output, "");
}

class ThrowingSink : public swhost::Sink {
public:
    // Only this routine throws; the other calls keep what Sink does with them. The failure
    // therefore begins inside a call made by the filter, not in the drive's own code.
    void OutChar(int32_t) override { throw std::runtime_error("sink full"); }
};

TEST(Drive, PassesOnASinkFailureAndLeavesTheThreadReady) {
    swhost::MemoryHostFile file(Script("OutChar 65\nOutBreak 1 0\nOutChar 66\n"));
    ThrowingSink sink;
    // The exception comes out of Drive with its own type, not turned into a DriveError or a
    // status.
    EXPECT_THROW(swhost::Drive(Scripted(), file.get(), sink), std::runtime_error);
    // A drive after the failed one finds its own session, not a stale one.
    EXPECT_EQ(ScriptTrace("OutChar 67\n"), std::string(kOpened) + "OutChar 67\nVwStreamRead -> 65535\n");
}

// A writer that fails at its first line, as a full disk would.
class FailingWriter : public swhost::DocumentWriter {
public:
    void Head(const swhost::DocumentHead &) override {}
    // The assembler calls this when it has a line or a part of one ready, so the failure starts
    // one layer below the sink that the drive knows.
    void WriteLine(const swhost::Line &) override { throw std::runtime_error("writer full"); }
    void End() override {}
};

TEST(Drive, PassesOnAWriterFailureWhereverTheLineEnds) {
    // The line ends at a break, or in the middle of a character call, where
    // a line too long for one part is passed on.
    std::string longLine;
    // The loop runs to kLinePartBytes inclusive, one character more than a part holds. The part is
    // thus passed on during an OutChar, and this script has no break at all.
    for (size_t i = 0; i <= swhost::LineAssembler::kLinePartBytes; ++i)
        longLine += "OutChar 65\n";
    for (const std::string &script : {std::string("OutChar 65\nOutBreak 1 0\nOutChar 66\n"), longLine}) {
        swhost::MemoryHostFile file(Script(script));
        FailingWriter writer;
        swhost::LineAssembler assembler(swhost::Encoding::kCp437, writer);
        EXPECT_THROW(swhost::Drive(Scripted(), file.get(), assembler), std::runtime_error);
    }
    EXPECT_EQ(ScriptTrace("OutChar 67\n"), std::string(kOpened) + "OutChar 67\nVwStreamRead -> 65535\n");
}

TEST(Drive, ConvertsDocumentsOnSeveralThreadsAtOnce) {
    constexpr int kThreads = 8;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop goes on changing it. The vector has its
        // full size before any thread starts, and each thread writes only its own element, so no
        // lock is needed.
        threads.emplace_back([t, &failures] {
            std::string script, expected = kOpened;
            for (int line = 0; line < 200; ++line) {
                // Thread t sends codes from t * 1000 to t * 1000 + 199, so no two threads share
                // one. Thread 3 has 3000 to 3199, and a call that reached another thread's trace
                // would show.
                std::string call = "OutChar " + std::to_string(t * 1000 + line) + "\n";
                script += call + "OutBreak 1 0\n";
                // The break value is t + 1 and not t, since a value of 0 would not stop the read
                // on thread 0.
                expected += call + "OutBreak 1 0\nVwStreamRead -> " + std::to_string(t + 1) + "\n";
            }
            expected += "VwStreamRead -> 65535\n";
            for (int round = 0; round < 20 && failures[t].empty(); ++round) {
                if (ScriptTrace(script, Breaks(1, t + 1)) != expected)
                    failures[t] = "thread " + std::to_string(t) + " round " + std::to_string(round);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The results are checked here, after all threads have been joined, so nothing is still
    // writing to them.
    for (const std::string &failure : failures)
        EXPECT_EQ(failure, "");
}

TEST(Drive, TextOfKeepsCharactersSpacesTabsAndBreaks) {
    // The codes 72, 105 and 33 are "H", "i" and "!". Of the three specials between them one gives
    // a space, one a tab and one nothing. The closing break of code 2 adds no second newline.
    EXPECT_EQ(swhost::TextOf(Scripted(), Script("OutChar 72\nOutChar 105\nOutSpecial 6\nOutSpecial 1\n"
                                                "OutSpecial 4\nOutChar 33\nOutBreak 1 0\nOutBreak 2 0\n")),
              "Hi \t!\n");
}

TEST(FilterLibrary, LoadErrorsSayWhatIsWrong) {
    const struct {
        std::string path;
        const char *fragment;
    } cases[] = {
        {"/nonexistent/libswfilter.so", "cannot load filter library /nonexistent/libswfilter.so"},
        {SWTEST_NO_ENTRY_LIBRARY, "has no entry point VwGetRtns"},
        {SWTEST_SCRIPTED_FILTER_SHORT_TABLE, "position 13 (VwSetSoRtn)"},
        {"", "no filter library"},
    };
    for (const auto &c : cases) {
        // The exception is caught by hand because its message is checked as well as its type. The
        // failure line is reached only when Load returns.
        try {
            FilterLibrary::Load(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const swhost::FilterLoadError &error) {
            EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos) << error.what();
        }
    }
}

TEST(FilterLibrary, TakesAnEntryPointAlreadyInTheProcess) {
    void *handle = dlopen(SWTEST_SCRIPTED_FILTER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
    {
        FilterLibrary linked = FilterLibrary::FromEntryPoint(getRtns);
        // No file was named when it was made, so the path is empty.
        EXPECT_EQ(linked.path(), "");
        EXPECT_EQ(linked.rawEntry(SW_ENTRY_NULL_15), nullptr);
        EXPECT_EQ(swhost::TraceOf(linked, Script("OutChar 65\n")),
                  std::string(kOpened) + "OutChar 65\nVwStreamRead -> 65535\n");
    }
    dlclose(handle);
    EXPECT_THROW(FilterLibrary::FromEntryPoint(nullptr), swhost::FilterLoadError);
}

TEST(FilterInfo, ReadsEveryItemAndTheFormatOfAnEmptyDocument) {
    // The stand-in answers each selector with the word selector * 100.
    swhost::FilterInfo info = swhost::ReadFilterInfo(Scripted());
    // The selectors run from 1 to 13, and each has to be marked as answered, also those whose
    // values are not looked at below.
    for (int selector = 1; selector <= 13; ++selector)
        EXPECT_TRUE(info.Answered(selector)) << selector;
    EXPECT_EQ(info.saveAreaSize, 100);
    EXPECT_EQ(info.routineTablePosition, 200);
    EXPECT_EQ(info.fileTypes, std::vector<uint16_t>{700});
    // Selector 8 answers 800, which is 0x0320. Its bytes are taken low one first, 0x20 and then
    // 0x03.
    EXPECT_EQ(info.buildDate, "\x20\x03");
    EXPECT_EQ(info.item12, 1200u);
    EXPECT_EQ(info.formatTag, 7u);
    EXPECT_EQ(info.formatName, "scripted");
    std::string described = swhost::DescribeFilterInfo(info);
    EXPECT_NE(described.find("routine table position: byte 200  ("), std::string::npos) << described;
    // The first of the two spaces belongs to the label and the second is the byte 0x20 itself. The
    // byte 0x03 has no printed form and is shown escaped.
    EXPECT_NE(described.find("build date:  \\x03  ("), std::string::npos) << described;
    EXPECT_NE(described.find("format name: scripted  ("), std::string::npos) << described;

    // Without a block no document can be driven, so the format stays unknown. ReadFilterInfo notes
    // that in formatError and still returns, and the description says so in place of the format.
    swhost::FilterInfo refused = swhost::ReadFilterInfo(FilterLibrary::Load(SWTEST_SCRIPTED_FILTER_NO_BLOCK));
    EXPECT_NE(refused.formatError, "");
    EXPECT_NE(swhost::DescribeFilterInfo(refused).find("format: (not available"), std::string::npos);
}

} // namespace
