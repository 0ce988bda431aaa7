// Behaviour tests drive the real filter library, loaded at run time like
// any host loads it, over documents built in the test.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "document_builder.h"
#include "swhost/swhost.h"

namespace swtest {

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
