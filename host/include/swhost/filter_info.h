// What a filter says about itself: the VwGetInfo items and the format it
// reports in the FileInfo.
#ifndef SWHOST_FILTER_INFO_H
#define SWHOST_FILTER_INFO_H

#include "swhost/filter_library.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

struct FilterInfo {
    // Bit n is set when VwGetInfo gave 1 for selector n (1..13).
    uint32_t answered = 0;
    bool Answered(int selector) const { return (answered >> selector) & 1; }

    uint16_t saveAreaSize = 0;         // selector 1
    uint16_t routineTablePosition = 0; // selector 2
    uint16_t item3 = 0, item4 = 0, item5 = 0, item6 = 0;
    std::vector<uint16_t> fileTypes;   // selector 7: the words up to the first 0
    std::string buildDate;             // selector 8, up to its NUL
    std::string buildTime;             // selector 9, up to its NUL
    uint16_t item10 = 0, item11 = 0;
    uint32_t item12 = 0, item13 = 0;

    // From VwStreamOpen on an empty document; formatError says why not
    // when the filter could not open one.
    uint32_t formatTag = 0;
    std::string formatName;
    std::string formatError;
};

FilterInfo ReadFilterInfo(const FilterLibrary &filter);

// The report of `swconv --info`: one "label: value" line per item.
std::string DescribeFilterInfo(const FilterInfo &info);

// Bytes the filter hands over (names, stamps) shown as text, as the trace
// shows them inside its quotes: bytes 0x20..0x7E stand for themselves
// except '"' and '\', every other byte is \xHH (lowercase).
std::string EscapeTraceName(std::string_view bytes);

} // namespace swhost

#endif
