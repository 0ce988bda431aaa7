#include "swhost/input.h"

#include "swhost/digest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

namespace swhost {

namespace {

// Copies what `source` gives to its end into an unnamed temporary file, for
// the filter to read and seek. `shown` names the input in messages.
std::unique_ptr<PosixHostFile> Spool(int source, const std::string &shown, const std::atomic<bool> *cancel,
                                     uint64_t *size) {
    FILE *spool = std::tmpfile();
    if (spool == nullptr)
        throw HostFileError("cannot read " + shown + ": no temporary file: " + std::strerror(errno));
    int fd = dup(fileno(spool));
    std::fclose(spool); // the descriptor keeps the unnamed file alive
    if (fd < 0)
        throw HostFileError("cannot read " + shown + ": " + std::strerror(errno));
    auto file = std::make_unique<PosixHostFile>(fd);
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    *size = 0;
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
        auto got = read(source, buffer.get(), 1 << 16);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostFileError("cannot read " + shown + ": " + std::strerror(errno));
        if (got == 0)
            break;
        for (decltype(got) done = 0; done < got;) {
            auto wrote = write(fd, buffer.get() + done, static_cast<unsigned>(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                throw HostFileError("cannot read " + shown + ": spooling it failed: " +
                                    std::strerror(wrote < 0 ? errno : ENOSPC));
            done += wrote;
        }
        *size += static_cast<uint64_t>(got);
    }
    return file; // made before the copy: it reads from the start
}

} // namespace

OpenedInput OpenInput(const std::string &name, const std::atomic<bool> *cancel) {
    OpenedInput input;
    input.facts.name = name;
    if (name == "-") {
        input.file = Spool(STDIN_FILENO, "standard input", cancel, &input.facts.size);
        return input;
    }
    std::unique_ptr<PosixHostFile> opened = PosixHostFile::Open(name);
    if (!opened->buffered()) {
        // A pipe named by its path (/dev/stdin, <(...)) is read like standard input.
        input.file = Spool(opened->fd(), name, cancel, &input.facts.size);
        return input;
    }
    struct stat status;
    if (fstat(opened->fd(), &status) != 0)
        throw HostFileError("cannot read " + name + ": " + std::strerror(errno));
    input.facts.size = static_cast<uint64_t>(status.st_size);
    input.file = std::move(opened);
    return input;
}

void DigestInput(OpenedInput &input) {
    const int fd = input.file->fd();
    const std::string name = input.facts.name == "-" ? std::string("standard input") : input.facts.name;
    Sha256 digest;
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    // Read from the start through the descriptor the filter reads, which
    // sets its own position before each of its reads.
    if (lseek(fd, 0, SEEK_SET) != 0)
        throw HostFileError("cannot read " + name + ": " + std::strerror(errno));
    for (;;) {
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
}

} // namespace swhost
