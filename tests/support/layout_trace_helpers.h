// Helpers for tests that compare host traces of small documents: cut away
// the lines every trace opens with, so that a case lists only the lines its
// document causes, and make the filter's text column visible.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "document_builder.h"
#include "filter_trace.h"

// Own namespace: the core helpers define a BodyLines that keeps the closing
// lines of the document.
namespace swtest::layout {

using swtest::FirstCallOpening;
using swtest::Join;
using swtest::Lines;
using swtest::Repeat;
using swtest::StartsWith;

// Lines as one text, so that a failed comparison shows a diff of lines.
inline std::string Joined(const Lines &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

// One OutChar line per byte of a text.
inline Lines Chars(const std::string &text) {
    Lines lines;
    for (unsigned char c : text) lines.push_back("OutChar " + std::to_string(c));
    return lines;
}

// The lines that a document's body caused in an uninterrupted drive: without
// FileInfo, the section start, the font table, the first call's opening and
// the closing "OutBreak 2 0" / "VwStreamRead -> 65535". A part that does not
// look as expected is kept, so that the comparison shows it.
inline Lines BodyLines(const Lines &trace) {
    std::size_t from = 0;
    if (from < trace.size() && StartsWith(trace[from], "FileInfo ")) ++from;
    if (from < trace.size() && trace[from] == "OutSectionStart 0 0 0") ++from;
    while (from < trace.size() && StartsWith(trace[from], "OutFontTable")) ++from;
    const Lines &opening = FirstCallOpening();
    bool opened = trace.size() - from >= opening.size();
    for (std::size_t i = 0; opened && i < opening.size(); ++i) opened = trace[from + i] == opening[i];
    if (!opened) return trace;
    std::size_t to = trace.size();
    if (to - from >= 2 && trace[to - 2] == "OutBreak 2 0" && trace[to - 1] == "VwStreamRead -> 65535") to -= 2;
    return Lines(trace.begin() + static_cast<std::ptrdiff_t>(from + opening.size()),
                 trace.begin() + static_cast<std::ptrdiff_t>(to));
}

inline Lines BodyLinesOf(const swdoc::DocumentBuilder &doc, const swhost::DriveOptions &options = {}) {
    return BodyLines(TraceLinesOf(doc.Build(), options));
}

// A call's lines without its opening announcements: alignment, spacing,
// indent, then the switches that announce attributes off, which always come
// in the order 3, 2, 4, 4, 2, 11, 10 (a subsequence of it). Not for the
// first call, whose opening also sends the size. The body of a call must not
// itself begin with attribute switches that fit that order.
inline Lines WithoutCallOpening(const Lines &call) {
    std::size_t i = 0;
    if (call.size() >= 3 && StartsWith(call[0], "OutSetting 12 ") && StartsWith(call[1], "OutSpacing 3 ") &&
        StartsWith(call[2], "OutSetting 13 "))
        i = 3;
    else
        return call;
    static const int kOffOrder[] = {3, 2, 4, 4, 2, 11, 10};
    for (int code : kOffOrder)
        if (i < call.size() && call[i] == "OutSetting 8 " + std::to_string(code) + " 0 0") ++i;
    return Lines(call.begin() + static_cast<std::ptrdiff_t>(i), call.end());
}

// The lines of one revisit of a drive with revisit set: what follows the
// line "Revisit K" up to and including its "VwStreamRead -> R", without the
// call's opening announcements. Empty when the trace has no such revisit.
inline Lines RevisitLines(const Lines &trace, std::size_t k) {
    const std::string marker = "Revisit " + std::to_string(k);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i] != marker) continue;
        std::size_t end = i + 1;
        while (end < trace.size() && !StartsWith(trace[end], "VwStreamRead -> ")) ++end;
        if (end < trace.size()) ++end;
        return WithoutCallOpening(Lines(trace.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                        trace.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    return {};
}

// The lines of the n-th VwStreamRead call of the first pass (from 0), up to
// and including its "VwStreamRead -> R", without its opening announcements
// (for n of 1 or more; call 0 keeps them).
inline Lines PassCallLines(const Lines &trace, std::size_t n) {
    std::size_t begin = 0;
    while (begin < trace.size() && trace[begin] != "OutSectionStart 0 0 0") ++begin;
    ++begin;
    while (begin < trace.size() && StartsWith(trace[begin], "OutFontTable")) ++begin;
    for (std::size_t call = 0; begin < trace.size(); ++call) {
        std::size_t end = begin;
        while (end < trace.size() && !StartsWith(trace[end], "VwStreamRead -> ")) ++end;
        if (end < trace.size()) ++end;
        if (call == n) {
            Lines lines(trace.begin() + static_cast<std::ptrdiff_t>(begin),
                        trace.begin() + static_cast<std::ptrdiff_t>(end));
            return n == 0 ? lines : WithoutCallOpening(lines);
        }
        if (end < trace.size() && StartsWith(trace[end], "Revisit ")) break;
        begin = end;
    }
    return {};
}

// One row of a table of documents: what the body holds after the default
// opening, and the lines it must cause.
struct BodyCase {
    const char *name;
    std::function<void(swdoc::DocumentBuilder &)> body;
    Lines expected;
};

// Builds each case's document (its body, then the end code) and compares the
// body lines of its trace.
inline void ExpectBodies(const std::vector<BodyCase> &cases) {
    for (const BodyCase &c : cases) {
        SCOPED_TRACE(c.name);
        swdoc::DocumentBuilder doc;
        c.body(doc);
        doc.End();
        EXPECT_EQ(Joined(BodyLinesOf(doc)), Joined(c.expected));
    }
}

constexpr int kTwipsPerColumn = 144;

// --- Making the text column visible --------------------------------------
//
// No host call carries the filter's column, but a page layout record read
// in line mode pads the line with spaces up to its new left margin column:
// leftCol − column spaces. The probe is a line record (which turns line mode
// on without padding) and such a record with left column kProbeColumn and
// the widest right margin, so the spaces count kProbeColumn − column; a
// second record with left margin 720 no longer fits the line, ends it and
// leaves margin 720, alignment 1, spacing 240 and indent 0 behind, with line
// mode off. The probe uses level 0 (level word 1), the level a call starts
// with.
constexpr int kProbeColumn = 40;

inline swdoc::DocumentBuilder &ProbeColumn(swdoc::DocumentBuilder &doc, int probeColumn = kProbeColumn) {
    doc.LineRecord(/*lineKind=*/0, /*levelWord=*/1, /*padOption=*/1, /*lineFlags=*/0);
    doc.PageLayout(0, 0, static_cast<uint16_t>(probeColumn * 144), 65535, 1, 2);
    doc.PageLayout(0, 0, 720, 65535, 1, 2);
    return doc;
}

// What the probe sends when the column is `column`: the padding spaces and
// the break that ends the line.
inline Lines ProbeLines(int column, int probeColumn = kProbeColumn) {
    return Join({Repeat("OutChar 32", probeColumn - column), {"OutBreak 1 0"}});
}

// --- Tab stops as the host hears them ------------------------------------

struct SentStop {
    int kind;      // 1, or 4 for a ruler stop of kind 2
    int position;  // twips from the left margin
};

// SendTabStops: the opening and closing settings around one OutTabStop per stop.
inline Lines TabStopLines(const std::vector<SentStop> &stops) {
    Lines lines = {"OutSetting 21 0 0 0"};
    for (const SentStop &stop : stops)
        lines.push_back("OutTabStop " + std::to_string(stop.kind) + " 46 0 " + std::to_string(stop.position));
    lines.push_back("OutSetting 23 0 0 0");
    return lines;
}

// A ruler definition without stops: the opening and closing settings alone.
inline Lines EmptyRulerLines(int rulers) {
    Lines lines;
    for (int i = 0; i < rulers; ++i) lines.insert(lines.end(), {"OutSetting 21 0 0 0", "OutSetting 23 0 0 0"});
    return lines;
}

inline swdoc::DocumentBuilder &EmptyRulers(swdoc::DocumentBuilder &doc, int rulers) {
    for (int i = 0; i < rulers; ++i) doc.Ruler({});
    return doc;
}

}  // namespace swtest::layout
