// Behaviour tests drive the real filter library, loaded at run time like
// any host loads it, over documents built in the test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "document_builder.h"
#include "swhost/swhost.h"

namespace swtest {

// Trace lines, and the ones every trace of a fresh section opens with.
using Lines = std::vector<std::string>;

inline Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines &part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Lines Repeat(const std::string &line, int times) { return Lines(times < 0 ? 0 : times, line); }

// `OutChar 32` as many times as a run of padding spaces has.
inline Lines Spaces(int count) { return Repeat("OutChar 32", count); }

// What the drive and VwStreamSection print before the font table.
inline Lines SectionLines() { return {"FileInfo 65792 \"SmartWare II\"", "OutSectionStart 0 0 0"}; }

// The announcements that open every VwStreamRead call: alignment, spacing,
// indent, then every attribute whose bit is clear in attrBits switched off,
// in the fixed bit order. Font and size lines come after these and are left
// to the caller, as they depend on what was sent before.
inline Lines CallOpening(int alignment = 1, int spacingTw = 240, int indentTw = 0, uint8_t attrBits = 0) {
    Lines lines = {"OutSetting 12 " + std::to_string(alignment) + " 0 0",
                   "OutSpacing 3 " + std::to_string(spacingTw) + " 0 0",
                   "OutSetting 13 0 0 " + std::to_string(indentTw)};
    const struct {
        uint8_t bit;
        std::vector<int> codes;
    } order[] = {{0x10, {3}}, {0x20, {2}}, {0x40, {4}}, {0x80, {4, 2}}, {0x08, {11}}, {0x04, {10}}};
    for (const auto &entry : order) {
        if (attrBits & entry.bit) continue;
        for (int code : entry.codes) lines.push_back("OutSetting 8 " + std::to_string(code) + " 0 0");
    }
    return lines;
}

// The first call of a section in its default state also sends the size.
inline Lines FirstCallOpening() { return Join({CallOpening(), {"OutCharSize 20"}}); }

inline bool StartsWith(const std::string &line, const std::string &prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// The built filter, loaded once per test program.
inline const swhost::FilterLibrary &Filter() {
    static const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWTEST_FILTER_LIBRARY);
    return filter;
}

inline std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The whole trace, as `swconv --to trace` prints it.
inline std::string TraceOf(const swdoc::Bytes &bytes, const swhost::DriveOptions &options = {}) {
    return swhost::TraceOf(Filter(), bytes, options);
}
inline std::vector<std::string> TraceLinesOf(const swdoc::Bytes &bytes,
                                             const swhost::DriveOptions &options = {}) {
    return SplitLines(TraceOf(bytes, options));
}

}  // namespace swtest
