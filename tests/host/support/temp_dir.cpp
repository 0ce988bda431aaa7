/*
 * Creates a uniquely named folder under the system's temporary folder and deletes it with its
 * contents when the object goes. Files are written and read in binary mode, so bytes come back
 * unchanged. A failed write throws, while failed reads and listings do not.
 */
#include "temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace swtest {

#if defined(_WIN32)
// No mkdtemp: names are tried until one is new; creating it is the test.
TempDir::TempDir() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process id keeps running processes apart, the serial number the folders within one
    // process.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = "swtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
        std::error_code error;
        // Gives false when the name is taken or the folder cannot be made; both lead to the next
        // name.
        if (std::filesystem::create_directory(base / name, error)) {
            path_ = (base / name).string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string());
}
#else
TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/swtest-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
}
#endif

TempDir::~TempDir() {
    // The form that takes an error code is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string &name, std::string_view bytes) const {
    std::string path = path_ + "/" + name;
    std::error_code ignored;
    // A failure here shows up below, when the file cannot be opened.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one test covers them and
    // the flush.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Entries(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code error;
    // increment() reports through `error`, where ++ would throw.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename().string());
    // The system lists a folder in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace swtest
