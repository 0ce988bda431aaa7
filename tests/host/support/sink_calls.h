// Driving a sink with calls written in the test, as the filter makes them.
#ifndef SWTEST_SINK_CALLS_H
#define SWTEST_SINK_CALLS_H

#include <swhost/writers.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace swtest {

// Text as the filter sends body text: ' ' as OutSpecial 6, '\t' as the tab
// OutSpecial 1, '\f' as the page-number field OutSpecial 8, every other
// byte as OutChar.
inline void SendText(swhost::Sink &sink, std::string_view text) {
    for (char c : text) {
        if (c == ' ')
            sink.OutSpecial(SW_SPECIAL_SPACE);
        else if (c == '\t')
            sink.OutSpecial(SW_SPECIAL_TAB);
        else if (c == '\f')
            sink.OutSpecial(SW_SPECIAL_PAGE_NUMBER);
        else
            sink.OutChar(static_cast<unsigned char>(c));
    }
}

// What `format` writes for the calls. The end of the document is added
// after them; a document the calls ended already ignores it.
inline std::string OutputOfCalls(swhost::OutputFormat format, const std::function<void(swhost::Sink &)> &calls,
                                 const swhost::OutputOptions &options = {}) {
    std::ostringstream out;
    std::unique_ptr<swhost::Sink> sink = swhost::MakeSink(format, out, options);
    calls(*sink);
    sink->OutBreak(SW_BREAK_END_OF_DOCUMENT, 0);
    sink->StreamReadReturned(0xFFFF);
    sink->EndDocument();
    return out.str();
}

// The words of a text with one space between them, however the text was
// broken into lines and paragraphs: text to compare across reflowing.
inline std::string WordsOf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Runs of blanks as one space, no blanks at the ends of lines, no empty
// lines: text to compare whatever a converter did with spacing.
inline std::string NormalizedText(std::string_view text) {
    std::string out, line;
    auto endLine = [&] {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            out += line + "\n";
        line.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            endLine();
        } else if (c == ' ' || c == '\t') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    endLine();
    return out;
}

} // namespace swtest

#endif
