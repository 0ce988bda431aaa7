// Output files on Windows: the same promises as on POSIX (an output appears
// only whole, under a temporary name first; nothing is written outside the
// output folder; an existing output is replaced only when asked), kept by
// the system's own means. Folders are entered by name, one part at a time,
// refusing a link or junction on the way; a temporary file is opened with
// no sharing, which is what tells a run that is writing it from one that
// was killed; MoveFileEx moves it into place, replacing or not.
#include "swhost/output_file.h"

#include "output_stream.h"
#include "paths.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace swhost {

namespace {

std::string Reason() { return std::strerror(errno); }

std::string SystemReason(DWORD error) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.'))
        --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

// A link or a junction, which a walk inside the output folder must not pass.
bool IsReparsePoint(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens `path` for writing, created afresh, shared with no one: -1 when
// another holds it (errno EACCES) or it cannot be made.
int OpenUnshared(const std::string &path, bool mustBeNew) {
    int fd = -1;
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (mustBeNew ? _O_EXCL : _O_TRUNC);
    if (_sopen_s(&fd, path.c_str(), flags, _SH_DENYRW, _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
}

std::string Join(const std::string &folder, const std::string &name) {
    if (folder.empty() || folder == ".")
        return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

} // namespace

std::optional<FileIdentity> RegularFileAt(const std::string &path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> identity = IdentityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

std::optional<FileIdentity> RegularFileOn(int fd) {
    return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

// Windows has no names for descriptors.
std::optional<int> DescriptorNamed(const std::string &) { return std::nullopt; }

PendingOutput::PendingOutput(int directoryFd, std::string finalName, std::string displayPath)
    : directoryFd_(directoryFd), finalName_(std::move(finalName)), displayPath_(std::move(displayPath)) {
    // The temporary name is hidden by its dot and shares the final one's folder.
    const size_t slash = finalName_.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : finalName_.substr(0, slash + 1);
    const std::string shown = folder + "." + finalName_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    // A killed run left its temporary file unshared: it is taken over.
    int fd = OpenUnshared(shown + ".part", false);
    if (fd >= 0) {
        tempName_ = shown + ".part";
        stream_ = std::make_unique<Stream>(fd);
        return;
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        tempName_ = shown + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".part";
        fd = OpenUnshared(tempName_, true);
        if (fd >= 0) {
            stream_ = std::make_unique<Stream>(fd);
            return;
        }
        if ((errno != EEXIST && errno != EACCES) || attempt > 100)
            throw OutputError("cannot write " + displayPath_ + ": " + Reason());
    }
}

int PendingOutput::OpenSharedTemporary(const std::string &name) const { return OpenUnshared(name, false); }

PendingOutput::PendingOutput(int fd, std::string displayPath)
    : directoryFd_(-1), displayPath_(std::move(displayPath)), stream_(std::make_unique<Stream>(fd)) {}

PendingOutput::~PendingOutput() {
    const bool remove = !committed_ && !tempName_.empty();
    stream_.reset(); // closed first: Windows removes no open file
    if (remove)
        DeleteFileA(tempName_.c_str());
}

std::ostream &PendingOutput::stream() { return stream_->out; }

uint64_t PendingOutput::size() const { return stream_->Size(); }

void PendingOutput::MoveWithoutReplacing() {
    if (MoveFileExA(tempName_.c_str(), finalName_.c_str(), MOVEFILE_WRITE_THROUGH))
        return;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        throw OutputExists(displayPath_ + " exists");
    throw OutputError("cannot write " + displayPath_ + ": " + SystemReason(error));
}

void PendingOutput::Commit(bool overwrite) {
    stream_->out.flush();
    if (stream_->error != 0 || !stream_->out)
        throw OutputError("cannot write " + displayPath_ + ": " +
                          std::strerror(stream_->error != 0 ? stream_->error : EIO));
    if (tempName_.empty()) { // written in place: a device
        committed_ = true;
        return;
    }
    if (_commit(stream_->fd) != 0)
        throw OutputError("cannot write " + displayPath_ + ": " + Reason());
    // The file must be closed before it can be moved.
    close(stream_->fd);
    stream_->fd = -1;
    if (overwrite) {
        if (!MoveFileExA(tempName_.c_str(), finalName_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw OutputError("cannot write " + displayPath_ + ": " + SystemReason(GetLastError()));
    } else {
        MoveWithoutReplacing();
    }
    committed_ = true;
}

std::unique_ptr<PendingOutput> CreateOutputFile(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        throw OutputError("cannot write " + path + ": it is a folder");
    // A device (NUL, CON) is written as it is.
    HANDLE probe = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(probe);
        CloseHandle(probe);
        if (type != FILE_TYPE_DISK) {
            int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
            if (fd < 0)
                throw OutputError("cannot write " + path + ": " + Reason());
            return std::unique_ptr<PendingOutput>(new PendingOutput(fd, path));
        }
    }
    std::string name;
    OutputDirectory folder = OutputDirectory::ParentOf(path, &name);
    std::unique_ptr<PendingOutput> output = folder.Create(name);
    output->displayPath_ = path;
    return output;
}

OutputDirectory OutputDirectory::Open(const std::string &path) {
    std::string made;
    for (const std::string &part : SplitPath(path)) {
        made += part;
        // "C:" and "" (the root, a UNC path's start) are no folders to make.
        if (!made.empty() && made.back() != ':' && _mkdir(made.c_str()) != 0 && errno != EEXIST && errno != EACCES)
            throw OutputError("cannot make folder " + made + ": " + Reason());
        made += '/';
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw OutputError("cannot open folder " + path + ": " +
                          (attributes == INVALID_FILE_ATTRIBUTES ? SystemReason(GetLastError()) : "not a folder"));
    return OutputDirectory(-1, path);
}

OutputDirectory OutputDirectory::ParentOf(const std::string &filePath, std::string *baseName) {
    const size_t slash = filePath.find_last_of("/\\:");
    std::string folder = slash == std::string::npos ? "." : filePath.substr(0, slash + 1);
    *baseName = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    if (baseName->empty() || *baseName == "." || *baseName == "..")
        throw OutputError("cannot write " + filePath + ": not a file name");
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw OutputError("cannot write " + filePath + ": " +
                          (attributes == INVALID_FILE_ATTRIBUTES ? SystemReason(GetLastError()) : "not a folder"));
    return OutputDirectory(-1, folder);
}

OutputDirectory::OutputDirectory(OutputDirectory &&other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

OutputDirectory::~OutputDirectory() = default;

// The folder of `relativeName`, walked from this one a part at a time; no
// part may leave it (.., a drive, a stream name after ':') or pass a link.
std::string OutputDirectory::FolderOf(const std::string &relativeName, bool create, std::string *leaf) const {
    std::vector<std::string> parts = SplitPath(relativeName);
    *leaf = parts.back();
    parts.pop_back();
    auto stays = [](const std::string &part) {
        return !part.empty() && part != "." && part != ".." && part.find_first_of(":\0", 0, 2) == std::string::npos;
    };
    if (relativeName.empty() || relativeName.find('\0') != std::string::npos || !stays(*leaf) ||
        !std::all_of(parts.begin(), parts.end(), stays))
        throw OutputError("refusing output name " + relativeName + ": it must stay inside " + path_);
    std::string folder = path_;
    for (const std::string &part : parts) {
        folder = Join(folder, part);
        if (create && _mkdir(folder.c_str()) != 0 && errno != EEXIST)
            throw OutputError("cannot make folder for " + Display(relativeName) + ": " + Reason());
        const DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            IsReparsePoint(folder))
            throw OutputError("cannot write " + Display(relativeName) + ": " +
                              (attributes == INVALID_FILE_ATTRIBUTES ? SystemReason(GetLastError())
                                                                     : "a link or a file is in the way"));
    }
    return folder;
}

std::unique_ptr<PendingOutput> OutputDirectory::Create(const std::string &relativeName) const {
    std::string leaf;
    const std::string folder = FolderOf(relativeName, true, &leaf);
    return std::unique_ptr<PendingOutput>(new PendingOutput(-1, Join(folder, leaf), Display(relativeName)));
}

std::string OutputDirectory::Display(const std::string &relativeName) const {
    if (path_ == ".")
        return relativeName;
    return path_.back() == '/' || path_.back() == '\\' ? path_ + relativeName : path_ + "/" + relativeName;
}

std::optional<FileIdentity> OutputDirectory::RegularFileAt(const std::string &relativeName) const {
    std::string leaf;
    try {
        return swhost::RegularFileAt(Join(FolderOf(relativeName, false, &leaf), leaf));
    } catch (const OutputError &) {
        return std::nullopt;
    }
}

bool OutputDirectory::Exists(const std::string &relativeName) const {
    std::string leaf;
    try {
        const std::string path = Join(FolderOf(relativeName, false, &leaf), leaf);
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    } catch (const OutputError &) {
        return false;
    }
}

} // namespace swhost
