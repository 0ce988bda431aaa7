// A scratch folder for one test, removed with everything in it.
#ifndef SWTEST_TEMP_DIR_H
#define SWTEST_TEMP_DIR_H

#include <string>
#include <string_view>
#include <vector>

namespace swtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    // Writes `bytes` to NAME inside the folder (making the folders NAME
    // names) and gives its path.
    std::string Write(const std::string &name, std::string_view bytes) const;

private:
    std::string path_;
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadFile(const std::string &path);
// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> Entries(const std::string &folder);

} // namespace swtest

#endif
