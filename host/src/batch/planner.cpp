/*
 * Plans a batch: operands, listed paths and walked folders become items that pair an input with a
 * relative output name no other item has. Every source ends in Add, which drops what would lead
 * out of the output folder, moves an earlier output aside when its name is needed as a folder, and
 * has FreeName number the duplicates. items_ and planned_ grow together, because taken_ maps an
 * output name to one index used in both. Names depend on the order of calls, and LeaveOut affects
 * only folders walked after it.
 */
#include "swhost/batch.h"

#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <istream>
#include <optional>
#include <sys/stat.h>
#include <utility>
#ifdef _WIN32
#include <windows.h>
#endif

namespace swhost {

namespace {

// The parts of a path that name something: "", "." and ".." are left out.
std::vector<std::string> Components(const std::string &path) {
    std::vector<std::string> parts;
    // An absolute or climbing path becomes a plain relative one: "../a//b.sw" gives a, b.sw.
    // Inputs that meet this way, such as "../m.sw" and "m.sw", are told apart later by number.
    for (std::string &part : SplitPath(path))
        if (!part.empty() && part != "." && part != "..")
            parts.push_back(std::move(part));
    return parts;
}

std::string Join(const std::vector<std::string> &parts) {
    std::string joined;
    for (const std::string &part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    return joined;
}

// "memo.sw" -> "memo"; a leading dot is part of the name, not an extension.
std::string Stem(const std::string &name) {
    size_t dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" -> "a.tar".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

// `folder` + `stem` + the extension, or the first of its numbered forms
// that no output and no output's folder takes.
std::string BatchPlanner::FreeName(const std::string &folder, const std::string &stem) {
    std::string name = folder + stem + extension_;
    if (taken_.count(name) != 0 || folders_.count(name) != 0) {
        // Every number below the one kept was found taken, and stays so.
        int &n = nextNumber_.emplace(name, 2).first->second;
        // With ".txt" as the extension, a second "memo" gets memo-2.txt and a third memo-3.txt; n
        // is a reference into the map, so the next search resumes after the last number tried.
        do
            name = folder + stem + "-" + std::to_string(n++) + extension_;
        while (taken_.count(name) != 0 || folders_.count(name) != 0);
    }
    return name;
}

void BatchPlanner::Add(const std::string &input, const std::string &relativeOutput) {
    std::vector<std::string> parts = Components(relativeOutput);
    // "", "/" and ".." leave no part to name the output by, and back() needs one.
    if (parts.empty())
        parts.push_back("stdin");
    std::string stem = Stem(parts.back());
    std::string folder;
    parts.pop_back();
    // A folder of this output may be the name of an earlier output
    // (x.sw -> x.txt, then x.txt/y.sw -> x.txt/y.txt): the earlier output
    // takes the next number, since the folder's name is the input's own.
    for (const std::string &part : parts) {
        folder += part;
        // Recorded before FreeName runs below, or the earlier output would be given its old name
        // again.
        folders_.insert(folder);
        if (auto file = taken_.find(folder); file != taken_.end()) {
            // Copied out first, since erasing ends the iterator. In the example above, x.txt is
            // now a folder, so item 0 moves to x-2.txt.
            const size_t index = file->second;
            taken_.erase(file);
            const Planned &earlier = planned_[index];
            items_[index].output = FreeName(earlier.folder, earlier.stem);
            taken_.emplace(items_[index].output, index);
        }
        folder += '/';
    }
    std::string name = FreeName(folder, stem);
    // The size before the push is the index the new item will have.
    taken_.emplace(name, items_.size());
    planned_.push_back({folder, stem});
    items_.push_back({input, name, false, {}});
}

void BatchPlanner::AddOperand(const std::string &path) {
    if (path == "-") {
        Add(path, "stdin");
        items_.back().standardInput = true;
        return;
    }
    std::vector<std::string> parts = Components(path);
    // An operand keeps only its last part, so "src/memo.sw" is planned as "memo.sw"; listed paths
    // keep their folders.
    Add(path, parts.empty() ? std::string() : parts.back());
}

void BatchPlanner::AddListed(const std::string &path) { Add(path, path); }

void BatchPlanner::AddDirectory(const std::string &directory) { Walk(directory, ""); }

namespace {

// Which folder `path` is, whatever its name. Windows' stat gives no inode:
// the volume and the file index say it there.
std::optional<std::pair<uint64_t, uint64_t>> FolderIdentity(const std::string &path) {
#ifdef _WIN32
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return std::make_pair(uint64_t{information.dwVolumeSerialNumber},
                          static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow);
#else
    struct stat status;
    // stat follows links, so a folder reached through a link has the same identity as the folder
    // itself.
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino));
#endif
}

} // namespace

void BatchPlanner::LeaveOut(const std::string &folder) {
    // A folder that does not exist yet has no identity and is not recorded, so it must be made
    // before this call.
    if (std::optional<std::pair<uint64_t, uint64_t>> id = FolderIdentity(folder))
        leftOut_.push_back({id->first, id->second});
}

void BatchPlanner::Walk(const std::string &directory, const std::string &relative) {
    DIR *folder = opendir(directory.c_str());
    if (folder == nullptr) {
        BatchItem unread;
        unread.input = directory;
        unread.error = "cannot read folder " + directory + ": " + std::strerror(errno);
        items_.push_back(std::move(unread));
        // An empty entry keeps planned_ in step with items_; the failed folder takes no output
        // name.
        planned_.push_back({});
        return;
    }
    std::vector<std::string> names;
    while (dirent *entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Closed before any subfolder is entered, so depth does not add open folders.
    closedir(folder);
    // readdir promises no order, and the order decides which of two like-named inputs gets the
    // number.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = directory + (directory.back() == '/' ? "" : "/") + name;
        std::string below = relative.empty() ? name : relative + "/" + name;
        struct stat status;
#ifdef _WIN32
        if (stat(path.c_str(), &status) != 0) // no links to tell apart
            continue;
#else
        // Links are not followed here, so a link to a folder is not entered and cannot make the
        // walk endless; a link to a regular file is accepted below.
        if (lstat(path.c_str(), &status) != 0)
            continue;
#endif
        if (S_ISDIR(status.st_mode)) {
            const std::optional<std::pair<uint64_t, uint64_t>> id =
                leftOut_.empty() ? std::nullopt : FolderIdentity(path);
            const bool leftOut = id && std::any_of(leftOut_.begin(), leftOut_.end(), [&](const FolderId &left) {
                return left.device == id->first && left.inode == id->second;
            });
            if (!leftOut)
                Walk(path, below);
        } else if (S_ISREG(status.st_mode)
#ifndef _WIN32
                   || (S_ISLNK(status.st_mode) && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
#endif
        ) {
            Add(path, below);
        }
    }
}

std::vector<std::string> ReadPathList(std::istream &in, char separator) {
    std::vector<std::string> paths;
    std::string line;
    while (std::getline(in, line, separator)) {
        // Lists with Windows line ends lose the "\r"; with another separator it stays, as part of
        // the name.
        if (separator == '\n' && !line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            paths.push_back(line);
    }
    return paths;
}

} // namespace swhost
