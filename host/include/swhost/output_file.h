// Output files that are never seen half written: the output goes to a
// temporary name beside the final one and is renamed into place when the
// document has gone through. Whatever stops a document first (a filter
// failure, a full disk, an interrupt) leaves nothing behind.
#ifndef SWHOST_OUTPUT_FILE_H
#define SWHOST_OUTPUT_FILE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace swhost {

// Thrown when an output cannot be made or written; the message names the
// file and the reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by Commit without overwrite when the final name is taken.
class OutputExists : public OutputError {
public:
    using OutputError::OutputError;
};

// A regular file as the system knows it, whatever its names: an output is
// never let be one of the inputs, which writing it would destroy.
struct FileIdentity {
    uint64_t device = 0, file = 0;
    bool operator==(const FileIdentity &other) const { return device == other.device && file == other.file; }
};
// The regular file at `path` (links followed), or none for anything else
// (a folder, a pipe, a device, nothing at all).
std::optional<FileIdentity> RegularFileAt(const std::string &path);
// The regular file open on descriptor `fd`, or none.
std::optional<FileIdentity> RegularFileOn(int fd);

// The descriptor a name stands for: /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N. An output of such a name is written to the descriptor
// as it is, so that a pipe, a terminal, a process substitution or a file
// opened for appending gets the output where the shell put it.
std::optional<int> DescriptorNamed(const std::string &path);

class PendingOutput {
public:
    ~PendingOutput(); // removes the temporary file unless committed
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    std::ostream &stream();
    // Flushes and moves the file to its final name. Without `overwrite` an
    // existing file of that name is left alone and OutputExists thrown.
    void Commit(bool overwrite);
    // Bytes written so far.
    uint64_t size() const;
    const std::string &path() const { return displayPath_; }

private:
    friend class OutputDirectory;
    friend std::unique_ptr<PendingOutput> CreateOutputFile(const std::string &path);
    PendingOutput(int directoryFd, std::string finalName, std::string displayPath);
    // Writes to `fd` itself, with no temporary file.
    PendingOutput(int fd, std::string displayPath);
    struct Stream;
    int OpenSharedTemporary(const std::string &name) const;
    void MoveWithoutReplacing();

    int directoryFd_; // owned; -1 when written in place, and on Windows
    std::string finalName_; // on Windows the whole path, as is tempName_
    std::string tempName_; // empty when written in place
    std::string displayPath_;
    std::unique_ptr<Stream> stream_;
    bool committed_ = false;
};

// The one output file a user names (-o, --report). A symbolic link is
// followed to the file it names. A regular file, or none, gets a pending
// output beside it; a file it replaces keeps its mode, and its owner where
// the system allows. A hard link to the old file keeps the old contents: the
// name gets a new file. A FIFO, a device or any other file that is not a
// regular one is opened and written as it is (Commit only flushes), and so
// is the descriptor that a name of DescriptorNamed stands for.
std::unique_ptr<PendingOutput> CreateOutputFile(const std::string &path);

// A folder that receives outputs. Names are taken relative to it and may
// not leave it: "..", absolute names and symbolic links on the way are
// refused, so whatever an input was called, nothing is written elsewhere.
class OutputDirectory {
public:
    // Opens `path`, making it (and its parents) when it does not exist.
    static OutputDirectory Open(const std::string &path);
    // The folder of a single output file named by the user (links allowed:
    // the user chose the path).
    static OutputDirectory ParentOf(const std::string &filePath, std::string *baseName);
    OutputDirectory(OutputDirectory &&other) noexcept;
    ~OutputDirectory();

    // A pending output at `relativeName` ("a/b/c.txt"), making the folders
    // on the way.
    std::unique_ptr<PendingOutput> Create(const std::string &relativeName) const;
    // Whether `relativeName` names an existing entry (not following a final link).
    bool Exists(const std::string &relativeName) const;
    // The regular file that an output at `relativeName` would replace (a
    // final link is not followed, as the link is what is replaced).
    std::optional<FileIdentity> RegularFileAt(const std::string &relativeName) const;
    const std::string &path() const { return path_; }
    // `relativeName` as messages show it: the folder's path joined to it.
    std::string Display(const std::string &relativeName) const;

private:
    OutputDirectory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
#ifdef _WIN32
    // The folder of `relativeName`, entered by name (made when `create`),
    // with the last part in `leaf`; -1 stands for the descriptor of POSIX.
    std::string FolderOf(const std::string &relativeName, bool create, std::string *leaf) const;
#else
    int OpenFolderOf(const std::string &relativeName, bool create, std::string *leaf) const;
#endif

    int fd_; // -1 on Windows, where folders are known by their path
    std::string path_;
};

} // namespace swhost

#endif
