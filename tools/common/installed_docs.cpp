#include "installed_docs.h"

#if !defined(_WIN32)
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace swtools {

namespace {

// The installed documentation folder, resolved, or "" where there is none:
// the build tree, and Windows, where the tools are not installed this way.
std::string InstalledDocsFolder() {
#if defined(_WIN32)
    return "";
#else
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    std::string path(self, static_cast<size_t>(length));
    path = path.substr(0, path.rfind('/') + 1) + SWTOOLS_BIN_TO_DOC;
    char resolved[PATH_MAX];
    struct stat info;
    if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
        return "";
    return resolved;
#endif
}

} // namespace

std::string WithInstalledDocs(std::string text) {
    static const std::string folder = InstalledDocsFolder();
    if (folder.empty())
        return text;
    const std::string source = "docs/";
    const std::string installed = folder + "/";
    for (size_t at = text.find(source); at != std::string::npos; at = text.find(source, at + installed.size()))
        text.replace(at, source.size(), installed);
    return text;
}

} // namespace swtools
