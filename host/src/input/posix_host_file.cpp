#include "swhost/host_file.h"

#include "seek_target.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

namespace swhost {

static_assert(std::is_standard_layout_v<PosixHostFile>,
              "the filter's HostFile pointer is converted back to the object");

#if defined(_WIN32)
// The C runtime's descriptors on Windows: binary, or reads translate line ends.
constexpr int kOpenFlags = O_RDONLY | O_BINARY;
#else
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC;
#endif

namespace {

bool Raised(const std::atomic<bool> *cancel) { return cancel != nullptr && cancel->load(); }

#ifndef _WIN32
// A FIFO's open waits for a writer, for ever if none comes, and a signal
// that could end the wait reaches one thread of the process only: the FIFO
// is opened without waiting, and the writer waited for in short steps that
// look at the flag. Gives -1 (errno set) when it cannot be opened, and -2
// when the flag was raised.
int OpenFifo(const std::string &path, const std::atomic<bool> *cancel) {
    const int fd = open(path.c_str(), kOpenFlags | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // Until a writer has come, the read end is neither readable nor hung up.
    for (;;) {
        if (Raised(cancel)) {
            close(fd);
            return -2;
        }
        pollfd ready = {fd, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled > 0 || (polled < 0 && errno != EINTR))
            break;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif

} // namespace

std::unique_ptr<PosixHostFile> PosixHostFile::Open(const std::string &path, const std::atomic<bool> *cancel) {
    int fd = -1;
#ifndef _WIN32
    struct stat named;
    if (cancel != nullptr && stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
        fd = OpenFifo(path, cancel);
        if (fd == -2)
            throw HostFileError("cannot read " + path + ": interrupted");
    } else
#endif
    {
        do {
            fd = open(path.c_str(), kOpenFlags);
        } while (fd < 0 && errno == EINTR && !Raised(cancel));
    }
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
        position_ = bufferStart_ = static_cast<uint64_t>(here);
    }
}

PosixHostFile::~PosixHostFile() {
    delete[] buffer_;
    if (fd_ >= 0)
        close(fd_);
}

namespace {

// One read() at a file position, whatever the descriptor's own offset, so
// that another reader of it (the digest) cannot move what the filter reads.
ssize_t ReadAt(int fd, unsigned char *into, size_t count, uint64_t position) {
    ssize_t got;
#if defined(_WIN32)
    if (lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0)
        return -1;
    do {
        got = read(fd, into, static_cast<unsigned>(count));
    } while (got < 0 && errno == EINTR);
#else
    do {
        got = pread(fd, into, count, static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
#endif
    return got;
}

bool Holds(uint64_t start, size_t size, uint64_t position) {
    return position >= start && position - start < size;
}

} // namespace

bool PosixHostFile::FillAt(unsigned char *into, size_t capacity, uint64_t &start, size_t &size) {
    start = position_;
    size = 0;
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed))
        return false;
    if (position_ >= kLargestDocument)
        return true; // the end of what a document can hold
    const ssize_t got =
        ReadAt(fd_, into, static_cast<size_t>(std::min<uint64_t>(capacity, kLargestDocument - position_)), position_);
    if (got < 0)
        return false;
    size = static_cast<size_t>(got);
    return true;
}

bool PosixHostFile::Refill() { return FillAt(buffer_, kBufferSize, bufferStart_, bufferSize_); }

bool PosixHostFile::FillJumpWindow() { return FillAt(jump_, kJumpWindowSize, jumpStart_, jumpSize_); }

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
        const uint64_t at = file->position_;
        const unsigned char *from;
        size_t held;
        if (Holds(file->bufferStart_, file->bufferSize_, at)) {
            from = file->buffer_ + (at - file->bufferStart_);
            held = file->bufferSize_ - static_cast<size_t>(at - file->bufferStart_);
        } else if (Holds(file->jumpStart_, file->jumpSize_, at)) {
            from = file->jump_ + (at - file->jumpStart_);
            held = file->jumpSize_ - static_cast<size_t>(at - file->jumpStart_);
        } else {
            // Reading on from where either window ends fills the buffer;
            // anything else is a jump, and leaves the buffer as it is.
            const bool onward = at == file->bufferStart_ + file->bufferSize_ || at == file->jumpStart_ + file->jumpSize_;
            if (!(onward ? file->Refill() : file->FillJumpWindow())) {
                *delivered = given;
                return given == 0 ? 1 : 0;
            }
            if ((onward ? file->bufferSize_ : file->jumpSize_) == 0)
                break; // the end of the file
            continue;
        }
        const size_t piece = std::min<size_t>(count - given, held);
        std::memcpy(out + given, from, piece);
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
        base = fstat(file->fd_, &status) != 0 ? -1
               : file->buffered()            ? std::min<off_t>(status.st_size, static_cast<off_t>(kLargestDocument))
                                             : status.st_size;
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
