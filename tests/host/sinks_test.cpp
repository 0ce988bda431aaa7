// The trace and text sinks, called directly.
#include <swhost/trace.h>
#include <swhost/writers.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

using swhost::Sink;

// Drives a trace sink and a few writer helpers directly and compares what they return or print
// with exact expected strings. Each trace check goes through this helper, which makes a fresh sink
// over a string stream, runs the given calls, ends the document and returns all the text, so no
// state passes from one check to the next. The remaining tests call the name escaping and the
// format parsing without a sink. Since comparisons cover the whole output, an extra line or a
// missing newline fails a test.
std::string TraceOfCalls(const std::function<void(Sink &)> &calls) {
    std::ostringstream out;
    swhost::TraceWriter sink(out);
    calls(sink);
    // Runs even when the calls ended the document themselves: the "silent events" case ends it
    // twice and still expects no output.
    sink.EndDocument();
    return out.str();
}

// `line` is the complete output expected, newline included; `label` appears only in the failure
// message.
struct LineCase {
    const char *label;
    std::function<void(Sink &)> call;
    const char *line;
};

TEST(TraceSink, WritesOneLinePerCallWithSignedArguments) {
    // The "tab stop" case captures this by reference and passes its address, so it has to outlive
    // the loop that runs the cases.
    const TabStopRecord stop = {SW_TAB_STOP_KIND_2, SW_TAB_STOP_FILL, 0, -720};
    // Arguments print as signed decimals, so the word 0xFFFFFFFF reads -1, whereas a read result
    // of 65535 stays 65535. A null pointer prints as a bare null, which keeps it distinct from the
    // empty name "".
    const LineCase cases[] = {
        {"char", [](Sink &s) { s.OutChar(65); }, "OutChar 65\n"},
        {"char above 255", [](Sink &s) { s.OutChar(65535); }, "OutChar 65535\n"},
        {"negative char", [](Sink &s) { s.OutChar(-1); }, "OutChar -1\n"},
        {"special", [](Sink &s) { s.OutSpecial(SW_SPECIAL_SPACE); }, "OutSpecial 6\n"},
        {"size", [](Sink &s) { s.OutCharSize(20); }, "OutCharSize 20\n"},
        {"tab stop", [&](Sink &s) { s.OutTabStop(&stop); }, "OutTabStop 4 46 0 -720\n"},
        {"null tab stop", [](Sink &s) { s.OutTabStop(nullptr); }, "OutTabStop null\n"},
        {"break", [](Sink &s) { s.OutBreak(SW_BREAK_END_OF_DOCUMENT, 0); }, "OutBreak 2 0\n"},
        {"section start", [](Sink &s) { s.OutSectionStart(0, -2, 3); }, "OutSectionStart 0 -2 3\n"},
        {"font change", [](Sink &s) { s.OutFontChange(INT32_MIN); }, "OutFontChange -2147483648\n"},
        {"spacing", [](Sink &s) { s.OutSpacing(SW_SPACING_LINE, 240, 0, INT32_MAX); }, "OutSpacing 3 240 0 2147483647\n"},
        {"font table start", [](Sink &s) { s.OutFontTableStart(); }, "OutFontTableStart\n"},
        {"font table entry", [](Sink &s) { s.OutFontTableEntry(3, 1, "Roman 10"); },
         "OutFontTableEntry 3 1 \"Roman 10\"\n"},
        {"font name escaped", [](Sink &s) { s.OutFontTableEntry(0, 1, "a\"b\\c\x01\xff"); },
         "OutFontTableEntry 0 1 \"a\\x22b\\x5cc\\x01\\xff\"\n"},
        {"empty font name", [](Sink &s) { s.OutFontTableEntry(255, 1, ""); }, "OutFontTableEntry 255 1 \"\"\n"},
        {"null font name", [](Sink &s) { s.OutFontTableEntry(1, 1, nullptr); }, "OutFontTableEntry 1 1 null\n"},
        {"font table end", [](Sink &s) { s.OutFontTableEnd(); }, "OutFontTableEnd\n"},
        {"setting", [](Sink &s) { s.OutSetting(SW_SETTING_ATTRIBUTE, SW_ATTR_SUBSCRIPT, 1, 0); }, "OutSetting 8 11 1 0\n"},
        {"bad user words", [](Sink &s) { s.BadUser("OutChar", 0xFFFFFFFFu, 0x55AA0002u); },
         "BadUser OutChar -1 1437204482\n"},
        {"read result unsigned", [](Sink &s) { s.StreamReadReturned(65535); }, "VwStreamRead -> 65535\n"},
        {"read result", [](Sink &s) { s.StreamReadReturned(1); }, "VwStreamRead -> 1\n"},
        {"revisit", [](Sink &s) { s.Revisit(12); }, "Revisit 12\n"},
        {"silent events", [](Sink &s) { s.BeginDocument(); s.EndDocument(); }, ""},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(TraceOfCalls(c.call), c.line) << c.label;
}

// `nameLength` must not exceed the size of `formatName`, as the copy is unchecked.
FileInfo MakeFileInfo(uint32_t tag, const void *name, size_t nameLength) {
    FileInfo info;
    // The copy adds no terminator; a name shorter than the field ends at the zeros left here.
    std::memset(&info, 0, sizeof info);
    info.hostWord = 0xDEADBEEF;
    info.formatTag = tag;
    std::memcpy(info.formatName, name, nameLength);
    return info;
}

TEST(TraceSink, FileInfoLineShowsTagAndNameUpToNul) {
    // The length is explicit because the name holds a NUL: 12 characters, the NUL and 4 more make
    // 17. The tag 0x00010100 is 65536 + 256 = 65792.
    FileInfo info = MakeFileInfo(0x00010100, "SmartWare II\0junk", 17);
    EXPECT_EQ(TraceOfCalls([&](Sink &s) { s.FileInfoWritten(info, false); }),
              "FileInfo 65792 \"SmartWare II\"\n");
    EXPECT_EQ(TraceOfCalls([&](Sink &s) { s.FileInfoWritten(info, true); }),
              "FileInfo 65792 \"SmartWare II\"\nFileInfo clobbered\n");

    // The tag prints as signed too, so 0xFFFFFFFE becomes -2.
    FileInfo negative = MakeFileInfo(0xFFFFFFFE, "", 0);
    EXPECT_EQ(TraceOfCalls([&](Sink &s) { s.FileInfoWritten(negative, false); }), "FileInfo -2 \"\"\n");
}

TEST(TraceSink, FileInfoNameWithoutNulStopsAfter64Bytes) {
    std::string name(64, 'x');
    // A distinct last byte shows that byte 64 is still read: its \x0a must appear, directly
    // followed by the closing quote.
    name[63] = '\n';
    FileInfo info = MakeFileInfo(1, name.data(), name.size());
    EXPECT_EQ(TraceOfCalls([&](Sink &s) { s.FileInfoWritten(info, false); }),
              "FileInfo 1 \"" + std::string(63, 'x') + "\\x0a\"\n");
}

TEST(EscapeTraceName, KeepsPrintableAsciiAndEscapesTheRest) {
    const struct {
        // A std::string rather than a C string, so that a case can hold a NUL byte.
        std::string bytes;
        const char *escaped;
    } cases[] = {
        {"", ""},
        {" !~AZaz09", " !~AZaz09"},
        {"\"", "\\x22"},
        {"\\", "\\x5c"},
        {"\x1f", "\\x1f"},
        {"\x7f", "\\x7f"},
        {"\x80\xAB\xff", "\\x80\\xab\\xff"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\r\n", "\\x09\\x0d\\x0a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(swhost::EscapeTraceName(c.bytes), c.escaped) << c.escaped;
}

TEST(OutputFormat, ParsesKnownNamesOnly) {
    EXPECT_EQ(swhost::ParseOutputFormat("text"), swhost::OutputFormat::kText);
    EXPECT_EQ(swhost::ParseOutputFormat("trace"), swhost::OutputFormat::kTrace);
    // Matching is exact: a capital letter or a trailing space is enough to be refused.
    for (const char *unknown : {"", "Trace", "trace ", "rtf", "ODT"})
        EXPECT_FALSE(swhost::ParseOutputFormat(unknown).has_value()) << unknown;
    // Ties the format list to the parser: each listed name must parse back to its own format.
    for (const swhost::OutputFormatInfo &info : swhost::OutputFormats())
        EXPECT_EQ(swhost::ParseOutputFormat(info.name), info.format) << info.name;
}

} // namespace
