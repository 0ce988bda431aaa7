#include "swhost/input.h"

#include "swhost/digest.h"

#include "../common/unnamed_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

namespace swhost {

namespace {

std::string Shown(const std::string &name) { return name == "-" ? std::string("standard input") : name; }

// An unnamed file for the copy of an input that cannot seek.
int MakeSpoolFile(const std::string &shown) {
    std::string where;
    const int fd = OpenUnnamedFile(&where);
    if (fd < 0)
        throw HostFileError("cannot read " + shown + ": no temporary file in " + where + ": " + std::strerror(errno));
    return fd;
}

// Copies what `source` gives to its end, or to kLargestDocument bytes, into
// an unnamed temporary file, for the filter to read and seek. `shown` names
// the input in messages.
std::unique_ptr<PosixHostFile> Spool(int source, const std::string &shown, const std::atomic<bool> *cancel,
                                     InputFacts *facts) {
    auto file = std::make_unique<PosixHostFile>(MakeSpoolFile(shown));
    const int fd = file->fd();
    constexpr size_t kPiece = 1 << 16;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    facts->size = 0;
    for (;;) {
#ifndef _WIN32
        if (cancel != nullptr) {
            // A pipe or a terminal may stay silent for ever: wait for it in
            // short steps, so that an interrupt is seen on any thread.
            if (cancel->load())
                break;
            pollfd ready = {source, POLLIN, 0};
            int polled = poll(&ready, 1, 100);
            if (polled == 0 || (polled < 0 && errno == EINTR))
                continue;
        }
#else
        (void)cancel; // no poll for pipes here: the copy waits for the end of the input
#endif
        // One byte past the largest document tells that there is more.
        const uint64_t room = kLargestDocument - facts->size;
        auto got = read(source, buffer.get(), static_cast<unsigned>(room == 0 ? 1 : std::min<uint64_t>(room, kPiece)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostFileError("cannot read " + shown + ": " + std::strerror(errno));
        if (got == 0)
            break;
        if (room == 0) {
            facts->overLargest = true;
            break;
        }
        for (decltype(got) done = 0; done < got;) {
            auto wrote = write(fd, buffer.get() + done, static_cast<unsigned>(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                throw HostFileError("cannot read " + shown + ": spooling it failed: " +
                                    std::strerror(wrote < 0 ? errno : ENOSPC));
            done += wrote;
        }
        facts->size += static_cast<uint64_t>(got);
    }
    file->StopWhen(cancel);
    return file; // made before the copy: it reads from the start
}

int64_t ModifiedNs(const struct stat &status) {
#if defined(__linux__)
    return static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
#elif defined(__APPLE__)
    return static_cast<int64_t>(status.st_mtimespec.tv_sec) * 1000000000 + status.st_mtimespec.tv_nsec;
#else
    return static_cast<int64_t>(status.st_mtime) * 1000000000;
#endif
}

} // namespace

OpenedInput OpenInput(const std::string &name, const std::atomic<bool> *cancel) {
    if (name != "-")
        return OpenFileInput(name, cancel);
    OpenedInput input;
    input.facts.name = name;
    input.file = Spool(STDIN_FILENO, Shown(name), cancel, &input.facts);
    return input;
}

OpenedInput OpenFileInput(const std::string &path, const std::atomic<bool> *cancel) {
    OpenedInput input;
    input.facts.name = path;
    std::unique_ptr<PosixHostFile> opened = PosixHostFile::Open(path, cancel);
    if (!opened->buffered()) {
        // A pipe named by its path (/dev/stdin, <(...)) is read like standard input.
        input.file = Spool(opened->fd(), path, cancel, &input.facts);
        return input;
    }
    struct stat status;
    if (fstat(opened->fd(), &status) != 0)
        throw HostFileError("cannot read " + path + ": " + std::strerror(errno));
    input.facts.size = static_cast<uint64_t>(status.st_size);
    input.facts.overLargest = input.facts.size > kLargestDocument;
    input.stamped = true;
    input.stampSize = input.facts.size;
    input.stampModifiedNs = ModifiedNs(status);
    opened->StopWhen(cancel);
    input.file = std::move(opened);
    return input;
}

OpenedInput OpenBytesInput(std::vector<uint8_t> bytes, std::string name) {
    OpenedInput input;
    input.facts.name = std::move(name);
    input.facts.size = bytes.size();
    input.facts.overLargest = bytes.size() > kLargestDocument;
    input.memory = std::make_unique<MemoryHostFile>(std::move(bytes));
    input.memory->KeepLog(false);
    return input;
}

bool DigestInput(OpenedInput &input, const std::atomic<bool> *cancel) {
    if (!Sha256::Available())
        return true; // a build without libcrypto shows no digest
    if (input.memory) {
        Sha256 digest;
        digest.Update(input.memory->bytes().data(), input.memory->bytes().size());
        input.facts.sha256 = digest.Hex();
        return true;
    }
    const int fd = input.file->fd();
    const std::string name = Shown(input.facts.name);
    Sha256 digest;
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    if (lseek(fd, 0, SEEK_SET) != 0)
        throw HostFileError("cannot read " + name + ": " + std::strerror(errno));
    for (;;) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        auto got = read(fd, buffer.get(), 1 << 20);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostFileError("cannot read " + name + ": " + std::strerror(errno));
        if (got == 0)
            break;
        digest.Update(buffer.get(), static_cast<size_t>(got));
    }
    input.facts.sha256 = digest.Hex();
    return true;
}

bool InputChanged(const OpenedInput &input) {
    if (!input.stamped)
        return false;
    struct stat status;
    if (fstat(input.file->fd(), &status) != 0)
        return true;
    return static_cast<uint64_t>(status.st_size) != input.stampSize || ModifiedNs(status) != input.stampModifiedNs;
}

std::string UnreadWarning(const InputFacts &facts) {
    if (!facts.overLargest)
        return {};
    const std::string largest = std::to_string(kLargestDocument);
    if (facts.size > kLargestDocument)
        return std::to_string(facts.size) + " bytes, more than a document can hold: the " +
               std::to_string(facts.size - kLargestDocument) + " bytes after the first " + largest + " were not read";
    return "more than a document can hold: only the first " + largest + " bytes were read";
}

} // namespace swhost
