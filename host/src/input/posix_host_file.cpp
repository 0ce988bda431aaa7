#include "swhost/host_file.h"

#include "seek_target.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace swhost {

static_assert(std::is_standard_layout_v<PosixHostFile>,
              "the filter's HostFile pointer is converted back to the object");

#if defined(_WIN32)
// The C runtime's descriptors on Windows: binary, or reads translate line ends.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;
#else
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC;
#endif

std::unique_ptr<PosixHostFile> PosixHostFile::Open(const std::string &path) {
    int fd;
    do {
        fd = open(path.c_str(), kOpenFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw HostFileError("cannot open " + path + ": " + std::strerror(errno));
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        throw HostFileError("cannot read " + path + ": it is a directory");
    }
    return std::make_unique<PosixHostFile>(fd);
}

PosixHostFile::PosixHostFile(int fd) : ops_{nullptr, &Read, nullptr, &Seek, &Tell}, fd_(fd) {
    const off_t here = lseek(fd_, 0, SEEK_CUR);
    if (here >= 0) {
        buffer_ = new unsigned char[kBufferSize];
        position_ = static_cast<uint64_t>(here);
    }
}

PosixHostFile::~PosixHostFile() {
    delete[] buffer_;
    if (fd_ >= 0)
        close(fd_);
}

// Reads the bytes from position_ on into the buffer. The descriptor is set
// there first every time, so that another reader of it (the digest) cannot
// move what the filter reads.
bool PosixHostFile::Refill() {
    bufferStart_ = position_;
    bufferSize_ = 0;
    if (lseek(fd_, static_cast<off_t>(position_), SEEK_SET) < 0)
        return false;
    ssize_t got;
    do {
        got = read(fd_, buffer_, kBufferSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return false;
    bufferSize_ = static_cast<size_t>(got);
    return true;
}

int32_t SW_CALL PosixHostFile::Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
    auto *file = reinterpret_cast<PosixHostFile *>(self);
    if (!file->buffered()) {
        ssize_t got;
        do {
            got = read(file->fd_, dest, count);
        } while (got < 0 && errno == EINTR);
        *delivered = got < 0 ? 0 : static_cast<uint32_t>(got);
        return got < 0 ? 1 : 0;
    }
    // As one read() of a file: the whole count, short only at the end.
    auto *out = static_cast<unsigned char *>(dest);
    uint32_t given = 0;
    while (given < count) {
        const uint64_t end = file->bufferStart_ + file->bufferSize_;
        if (file->position_ < file->bufferStart_ || file->position_ >= end) {
            if (!file->Refill()) {
                *delivered = given;
                return given == 0 ? 1 : 0;
            }
            if (file->bufferSize_ == 0)
                break; // the end of the file
            continue;
        }
        const size_t offset = static_cast<size_t>(file->position_ - file->bufferStart_);
        const size_t piece = std::min<size_t>(count - given, file->bufferSize_ - offset);
        std::memcpy(out + given, file->buffer_ + offset, piece);
        given += static_cast<uint32_t>(piece);
        file->position_ += piece;
    }
    *delivered = given;
    return 0;
}

int32_t SW_CALL PosixHostFile::Seek(HostFile *self, int32_t origin, uint32_t position) {
    auto *file = reinterpret_cast<PosixHostFile *>(self);
    // The base is found without moving, so a refused seek leaves the
    // position where it was.
    off_t base = 0;
    if (origin == 1) {
        base = file->buffered() ? static_cast<off_t>(file->position_) : lseek(file->fd_, 0, SEEK_CUR);
    } else if (origin == 2) {
        struct stat status;
        base = fstat(file->fd_, &status) == 0 ? status.st_size : -1;
    }
    if (base < 0)
        return 1;
    int64_t target;
    if (!SeekTarget(origin, position, static_cast<uint64_t>(base), &target))
        return 1;
    if (file->buffered()) {
        file->position_ = static_cast<uint64_t>(target);
        return 0;
    }
    return lseek(file->fd_, static_cast<off_t>(target), SEEK_SET) < 0 ? 1 : 0;
}

int32_t SW_CALL PosixHostFile::Tell(HostFile *self, uint32_t *position) {
    auto *file = reinterpret_cast<PosixHostFile *>(self);
    const off_t here = file->buffered() ? static_cast<off_t>(file->position_) : lseek(file->fd_, 0, SEEK_CUR);
    // Compared as 64 bits: a 32-bit off_t cannot hold UINT32_MAX.
    if (here < 0 || static_cast<uint64_t>(here) > UINT32_MAX)
        return 1;
    *position = static_cast<uint32_t>(here);
    return 0;
}

} // namespace swhost
