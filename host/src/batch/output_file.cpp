#include "swhost/output_file.h"

#include "output_stream.h"
#include "paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace swhost {

namespace {

std::string Reason() { return std::strerror(errno); }

FileIdentity IdentityOf(const struct stat &status) {
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

// The number that `text` is, when it is digits alone.
std::optional<int> Number(const std::string &text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

} // namespace

std::optional<FileIdentity> RegularFileAt(const std::string &path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return IdentityOf(status);
}

std::optional<FileIdentity> RegularFileOn(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return IdentityOf(status);
}

std::optional<int> DescriptorNamed(const std::string &path) {
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const char *folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        const std::string prefix = folder;
        if (path.compare(0, prefix.size(), prefix) == 0)
            return Number(path.substr(prefix.size()));
    }
    return std::nullopt;
}

PendingOutput::PendingOutput(int directoryFd, std::string finalName, std::string displayPath)
    : directoryFd_(directoryFd), finalName_(std::move(finalName)), displayPath_(std::move(displayPath)) {
    // The temporary name is hidden and takes only the start of a long final
    // name, so that it is no longer than a name the folder takes (255 bytes
    // on most systems).
    const std::string shown = "." + finalName_.substr(0, 200);
    int fd = OpenSharedTemporary(shown + ".part");
    if (fd >= 0) {
        tempName_ = shown + ".part";
        stream_ = std::make_unique<Stream>(fd);
        return;
    }
    // Another run is writing the same output right now: a name of this
    // process's own.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        tempName_ = shown + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
        fd = openat(directoryFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            stream_ = std::make_unique<Stream>(fd);
            return;
        }
        if (errno != EEXIST || attempt > 100) {
            std::string reason = Reason();
            close(directoryFd_);
            throw OutputError("cannot write " + displayPath_ + ": " + reason);
        }
    }
}

// The temporary file of one output has one name, locked while a run writes
// it: a run that was killed (SIGKILL) left it unlocked, and the next run
// that writes the output takes it over, so stale temporaries do not pile
// up. Gives -1 when the name is locked or is not a plain file.
int PendingOutput::OpenSharedTemporary(const std::string &name) const {
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = openat(directoryFd_, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        struct stat opened, named;
        // Only a plain file of ours with no other name is taken over.
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1 ||
            opened.st_uid != geteuid() || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return -1;
        }
        // The run that held the lock may have renamed the file into place
        // before letting go: then the name is another file now, or none.
        if (fstatat(directoryFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            if (ftruncate(fd, 0) == 0 && fcntl(fd, F_SETFL, 0) == 0)
                return fd;
            close(fd);
            return -1;
        }
        close(fd);
    }
    return -1;
}

PendingOutput::PendingOutput(int fd, std::string displayPath)
    : directoryFd_(-1), displayPath_(std::move(displayPath)), stream_(std::make_unique<Stream>(fd)) {}

PendingOutput::~PendingOutput() {
    // The name goes before the descriptor, and with it the lock: no other
    // run can take the file over in between.
    if (!committed_ && !tempName_.empty())
        unlinkat(directoryFd_, tempName_.c_str(), 0);
    stream_.reset();
    if (directoryFd_ >= 0)
        close(directoryFd_);
}

std::ostream &PendingOutput::stream() { return stream_->out; }

uint64_t PendingOutput::size() const {
    return stream_->Size();
}

// A rename that fails when the final name is taken. Where the system or the
// file system has no such rename, a hard link does the same; where it has
// no hard links either (FAT), the name is checked first, leaving a moment in
// which another program could take it.
void PendingOutput::MoveWithoutReplacing() {
    const char *from = tempName_.c_str();
    const char *to = finalName_.c_str();
#ifdef RENAME_NOREPLACE
    if (renameat2(directoryFd_, from, directoryFd_, to, RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw OutputExists(displayPath_ + " exists");
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        throw OutputError("cannot write " + displayPath_ + ": " + Reason());
#endif
    if (linkat(directoryFd_, from, directoryFd_, to, 0) == 0) {
        unlinkat(directoryFd_, from, 0);
        return;
    }
    if (errno == EEXIST)
        throw OutputExists(displayPath_ + " exists");
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        throw OutputError("cannot write " + displayPath_ + ": " + Reason());
    struct stat status;
    if (fstatat(directoryFd_, to, &status, AT_SYMLINK_NOFOLLOW) == 0)
        throw OutputExists(displayPath_ + " exists");
    if (renameat(directoryFd_, from, directoryFd_, to) != 0)
        throw OutputError("cannot write " + displayPath_ + ": " + Reason());
}

void PendingOutput::Commit(bool overwrite) {
    stream_->out.flush();
    if (stream_->error != 0 || !stream_->out)
        throw OutputError("cannot write " + displayPath_ + ": " +
                          std::strerror(stream_->error != 0 ? stream_->error : EIO));
    if (tempName_.empty()) { // written in place: a FIFO, a device
        committed_ = true;
        return;
    }
    if (fsync(stream_->fd) != 0 && errno != EINVAL && errno != EROFS)
        throw OutputError("cannot write " + displayPath_ + ": " + Reason());
    if (overwrite) {
        // The file replaced keeps its mode, and its owner where the system lets us.
        struct stat replaced;
        if (fstatat(directoryFd_, finalName_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(replaced.st_mode)) {
            if (fchown(stream_->fd, replaced.st_uid, replaced.st_gid) != 0) {
                // Not permitted: the new file stays ours.
            }
            fchmod(stream_->fd, replaced.st_mode & 07777);
        }
        if (renameat(directoryFd_, tempName_.c_str(), directoryFd_, finalName_.c_str()) != 0)
            throw OutputError("cannot write " + displayPath_ + ": " + Reason());
    } else {
        MoveWithoutReplacing();
    }
    committed_ = true;
}

std::unique_ptr<PendingOutput> CreateOutputFile(const std::string &path) {
    // Links are followed here, by name, so that the file they lead to is
    // the one replaced.
    std::string target = path;
    struct stat status;
    bool exists = false;
    for (int links = 0;; ++links) {
        // /dev/stdout is a link to the descriptor's file, which would be
        // opened afresh (from its start, not appending) or, for a pipe, not
        // at all: the descriptor itself is written.
        if (std::optional<int> descriptor = DescriptorNamed(target)) {
            int fd = fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
            if (fd < 0)
                throw OutputError("cannot write " + path + ": " + Reason());
            return std::unique_ptr<PendingOutput>(new PendingOutput(fd, path));
        }
        exists = lstat(target.c_str(), &status) == 0;
        if (!exists || !S_ISLNK(status.st_mode))
            break;
        if (links == 40) // a loop, or a chain no system follows
            throw OutputError("cannot write " + path + ": " + std::strerror(ELOOP));
        std::vector<char> named(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4095) + 1);
        ssize_t length = readlink(target.c_str(), named.data(), named.size());
        if (length < 0 || static_cast<size_t>(length) >= named.size())
            throw OutputError("cannot write " + path + ": " + (length < 0 ? Reason() : "the link changed"));
        std::string next(named.data(), static_cast<size_t>(length));
        size_t slash = target.rfind('/');
        target = next[0] == '/' || slash == std::string::npos ? next : target.substr(0, slash + 1) + next;
    }
    if (exists && S_ISDIR(status.st_mode))
        throw OutputError("cannot write " + path + ": it is a folder");
    if (exists && !S_ISREG(status.st_mode)) {
        // A FIFO, a terminal, /dev/null: written as it is; renaming a file
        // over it would replace it.
        // A signal ends the wait for a FIFO's reader (EINTR), as the caller
        // asked for by catching it.
        int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            throw OutputError("cannot write " + path + ": " + Reason());
        return std::unique_ptr<PendingOutput>(new PendingOutput(fd, path));
    }
    std::string name;
    OutputDirectory folder = OutputDirectory::ParentOf(target, &name);
    std::unique_ptr<PendingOutput> output = folder.Create(name);
    output->displayPath_ = path;
    return output;
}

OutputDirectory OutputDirectory::Open(const std::string &path) {
    std::string made;
    for (const std::string &part : SplitPath(path)) {
        made += part;
        if (!made.empty() && made != "/" && mkdir(made.c_str(), 0777) != 0 && errno != EEXIST)
            throw OutputError("cannot make folder " + made + ": " + Reason());
        made += '/';
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw OutputError("cannot open folder " + path + ": " + Reason());
    return OutputDirectory(fd, path);
}

OutputDirectory OutputDirectory::ParentOf(const std::string &filePath, std::string *baseName) {
    size_t slash = filePath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : filePath.substr(0, slash);
    *baseName = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    if (baseName->empty() || *baseName == "." || *baseName == "..")
        throw OutputError("cannot write " + filePath + ": not a file name");
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw OutputError("cannot write " + filePath + ": " + Reason());
    return OutputDirectory(fd, folder);
}

OutputDirectory::OutputDirectory(OutputDirectory &&other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

OutputDirectory::~OutputDirectory() {
    if (fd_ >= 0)
        close(fd_);
}

// Walks the folders of `relativeName` from this one, one component at a
// time and never through a link, so the result is inside this folder.
int OutputDirectory::OpenFolderOf(const std::string &relativeName, bool create, std::string *leaf) const {
    std::vector<std::string> parts = SplitPath(relativeName);
    *leaf = parts.back();
    parts.pop_back();
    // The system reads a name only up to a NUL byte: "..\0x" would be "..".
    if (relativeName.find('\0') != std::string::npos) {
        std::string shown = relativeName;
        for (size_t at; (at = shown.find('\0')) != std::string::npos;)
            shown.replace(at, 1, "\\0");
        throw OutputError("refusing output name " + shown + ": it holds a NUL byte");
    }
    // Every part is checked before any folder is made, so that a refused
    // name leaves nothing behind.
    auto stays = [](const std::string &part) { return !part.empty() && part != "." && part != ".."; };
    if (relativeName.empty() || relativeName[0] == '/' || !stays(*leaf) ||
        !std::all_of(parts.begin(), parts.end(), stays))
        throw OutputError("refusing output name " + relativeName + ": it must stay inside " + path_);
    int fd = dup(fd_);
    if (fd < 0)
        throw OutputError("cannot open folder " + path_ + ": " + Reason());
    for (const std::string &part : parts) {
        if (create && mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
            std::string reason = Reason();
            close(fd);
            throw OutputError("cannot make folder for " + Display(relativeName) + ": " + reason);
        }
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int error = errno;
        close(fd);
        if (next < 0)
            throw OutputError("cannot write " + Display(relativeName) + ": " +
                              (error == ELOOP || error == ENOTDIR ? "a link or a file is in the way"
                                                                  : std::strerror(error)));
        fd = next;
    }
    return fd;
}

std::unique_ptr<PendingOutput> OutputDirectory::Create(const std::string &relativeName) const {
    std::string leaf;
    int folder = OpenFolderOf(relativeName, true, &leaf);
    return std::unique_ptr<PendingOutput>(new PendingOutput(folder, leaf, Display(relativeName)));
}

std::string OutputDirectory::Display(const std::string &relativeName) const {
    if (path_ == ".")
        return relativeName;
    return path_.back() == '/' ? path_ + relativeName : path_ + "/" + relativeName;
}

std::optional<FileIdentity> OutputDirectory::RegularFileAt(const std::string &relativeName) const {
    std::string leaf;
    int folder;
    try {
        folder = OpenFolderOf(relativeName, false, &leaf);
    } catch (const OutputError &) {
        return std::nullopt;
    }
    struct stat status;
    const bool regular = fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
    close(folder);
    if (!regular)
        return std::nullopt;
    return IdentityOf(status);
}

bool OutputDirectory::Exists(const std::string &relativeName) const {
    std::string leaf;
    int folder;
    try {
        folder = OpenFolderOf(relativeName, false, &leaf);
    } catch (const OutputError &) {
        return false;
    }
    struct stat status;
    bool exists = fstatat(folder, leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    close(folder);
    return exists;
}

} // namespace swhost
