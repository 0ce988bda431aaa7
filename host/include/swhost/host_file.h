// HostFile implementations: the filter reads documents only through these.
#ifndef SWHOST_HOST_FILE_H
#define SWHOST_HOST_FILE_H

#include <swfilter/swfilter.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace swhost {

// Thrown when a file cannot be opened; the message names the file and why.
class HostFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The format's positions are 32 bits: a document has at most this many
// bytes, and a HostFile over a larger file ends its data there.
constexpr uint64_t kLargestDocument = 0xFFFFFFFF;

// Both classes below embed the HostFile table as their first member and
// recover themselves from the pointer the filter passes back, so they stay
// standard-layout and never move (the filter keeps the pointer).
//
// Shared behaviour: seek origin 0 takes the position as absolute, 1 and 2 as
// a signed offset from the current position and from the end; any other
// origin, or a result below 0 or above 0xFFFFFFFF, fails. Seeking past the
// end is allowed; reads there deliver 0. Every status is 0 or 1 (failure).

// A HostFile over a file descriptor. Over a descriptor that can seek (a
// file), the filter's small reads are served from a large buffer, filled at
// the position the filter reads from: the bytes, positions and results are
// those of reading the file itself, in few system calls. Over one that
// cannot (a pipe), reads deliver what one read() gives. The data of a file
// ends at kLargestDocument bytes, whatever its size. A read that jumps away
// from the buffer (a ruler looked up further back) is served from a small
// window of its own, so the buffer is still there when reading comes back;
// reading on past that window moves the buffer there.
class PosixHostFile {
public:
    static constexpr size_t kBufferSize = 256 * 1024;
    static constexpr size_t kJumpWindowSize = 4096;

    // Opens `path` read-only. Throws HostFileError, also for a directory.
    // With `cancel`, a FIFO with no writer yet is waited for only until the
    // flag is raised (from any thread), and so is an open that a signal
    // interrupted.
    static std::unique_ptr<PosixHostFile> Open(const std::string &path, const std::atomic<bool> *cancel = nullptr);
    // Takes over an open descriptor (closed by the destructor).
    explicit PosixHostFile(int fd);
    ~PosixHostFile();
    PosixHostFile(const PosixHostFile &) = delete;
    PosixHostFile &operator=(const PosixHostFile &) = delete;

    HostFile *get() { return &ops_; }
    int fd() const { return fd_; }
    // Reads through the buffer (the descriptor can seek).
    bool buffered() const { return buffer_ != nullptr; }
    // Once `cancel` is raised, reads that need the file fail, so that the
    // filter ends the document at the next refill (every 256 KiB) even where
    // no line ends.
    void StopWhen(const std::atomic<bool> *cancel) { cancel_ = cancel; }

private:
    static int32_t SW_CALL Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered);
    static int32_t SW_CALL Seek(HostFile *self, int32_t origin, uint32_t position);
    static int32_t SW_CALL Tell(HostFile *self, uint32_t *position);
    // Fill the buffer, or the jump window, from position_ on.
    bool Refill();
    bool FillJumpWindow();
    bool FillAt(unsigned char *into, size_t capacity, uint64_t &start, size_t &size);

    HostFile ops_;
    int fd_;
    const std::atomic<bool> *cancel_ = nullptr;
    // Owned; null for a descriptor that cannot seek. A plain pointer: clang
    // does not count a class holding a unique_ptr<T[]> as standard-layout.
    unsigned char *buffer_ = nullptr;
    uint64_t position_ = 0;    // where the next read starts
    uint64_t bufferStart_ = 0; // the file position of buffer_[0]
    size_t bufferSize_ = 0;    // bytes held
    unsigned char jump_[kJumpWindowSize];
    uint64_t jumpStart_ = 0;
    size_t jumpSize_ = 0;
};

// One call that the filter made on a MemoryHostFile, as logged.
struct HostFileCall {
    enum Kind { kRead, kSeek, kTell };
    Kind kind;
    int32_t origin;    // seek: the origin given; otherwise 0
    uint32_t argument; // read: the count asked; seek: the position given
    uint32_t result;   // read: bytes delivered; tell: position told; seek: 0
    int32_t status;
    bool operator==(const HostFileCall &other) const;
};

// A HostFile over bytes in memory, with a log of the calls made on it and
// switchable failures, for tests of how a reader uses its file.
class MemoryHostFile {
public:
    explicit MemoryHostFile(std::vector<uint8_t> bytes = {});
    MemoryHostFile(const MemoryHostFile &) = delete;
    MemoryHostFile &operator=(const MemoryHostFile &) = delete;

    HostFile *get() { return &ops_; }

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    uint64_t position() const { return position_; }
    // Moves the position as another user of the file would, unlogged.
    void MoveTo(uint64_t position) { position_ = position; }

    // Failing operations return status 1 (a read then delivers 0) and leave
    // the position alone.
    void FailReads(bool fail) { failReads_ = fail; }
    void FailSeeks(bool fail) { failSeeks_ = fail; }
    void FailTells(bool fail) { failTells_ = fail; }
    // Caps the bytes one read delivers (0: no cap), to imitate short reads.
    void LimitReadsTo(uint32_t maxBytes) { readLimit_ = maxBytes; }
    // Whether calls are logged (they are unless switched off): a long
    // document read for its output needs no log.
    void KeepLog(bool keep) { keepLog_ = keep; }

    const std::vector<HostFileCall> &calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

private:
    static int32_t SW_CALL Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered);
    static int32_t SW_CALL Seek(HostFile *self, int32_t origin, uint32_t position);
    static int32_t SW_CALL Tell(HostFile *self, uint32_t *position);

    HostFile ops_;
    std::vector<uint8_t> bytes_;
    uint64_t position_;
    bool failReads_;
    bool failSeeks_;
    bool failTells_;
    uint32_t readLimit_;
    bool keepLog_ = true;
    std::vector<HostFileCall> calls_;
};

} // namespace swhost

#endif
