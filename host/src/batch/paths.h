// Splitting the relative paths of outputs.
#ifndef SWHOST_PATHS_H
#define SWHOST_PATHS_H

#include <string>
#include <vector>

namespace swhost {

// The separators of a path's parts: Windows takes the backslash too.
#ifdef _WIN32
constexpr const char *kPathSeparators = "/\\";
#else
constexpr const char *kPathSeparators = "/";
#endif

// Every part between slashes, empty ones included: "a//b/" -> a, "", b, "".
inline std::vector<std::string> SplitPath(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find_first_of(kPathSeparators, start);
        if (slash == std::string::npos)
            slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

} // namespace swhost

#endif
