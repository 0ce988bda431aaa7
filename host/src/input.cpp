#include "swhost/input.h"

#include "swhost/digest.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

namespace swhost {

namespace {

std::unique_ptr<PosixHostFile> SpoolStandardInput(const std::atomic<bool> *cancel) {
    FILE *spool = std::tmpfile();
    if (spool == nullptr)
        throw HostFileError(std::string("cannot read standard input: no temporary file: ") + std::strerror(errno));
    int fd = dup(fileno(spool));
    std::fclose(spool); // the descriptor keeps the unnamed file alive
    if (fd < 0)
        throw HostFileError(std::string("cannot read standard input: ") + std::strerror(errno));
    auto file = std::make_unique<PosixHostFile>(fd);
    char buffer[1 << 16];
    for (;;) {
#ifndef _WIN32
        if (cancel != nullptr) {
            // A pipe or a terminal may stay silent for ever: wait for it in
            // short steps, so that an interrupt is seen on any thread.
            if (cancel->load())
                break;
            pollfd ready = {STDIN_FILENO, POLLIN, 0};
            int polled = poll(&ready, 1, 100);
            if (polled == 0 || (polled < 0 && errno == EINTR))
                continue;
        }
#else
        (void)cancel; // no poll for pipes here: the copy waits for the end of the input
#endif
        auto got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostFileError(std::string("cannot read standard input: ") + std::strerror(errno));
        if (got == 0)
            break;
        for (decltype(got) done = 0; done < got;) {
            auto wrote = write(fd, buffer + done, static_cast<unsigned>(got - done));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                throw HostFileError(std::string("cannot read standard input: spooling it failed: ") +
                                    std::strerror(wrote < 0 ? errno : ENOSPC));
            done += wrote;
        }
    }
    if (lseek(fd, 0, SEEK_SET) != 0)
        throw HostFileError(std::string("cannot read standard input: ") + std::strerror(errno));
    return file;
}

} // namespace

OpenedInput OpenInput(const std::string &name, const std::atomic<bool> *cancel) {
    OpenedInput input;
    input.file = name == "-" ? SpoolStandardInput(cancel) : PosixHostFile::Open(name);
    input.facts.name = name;
    // The facts are of the bytes as read now, through the descriptor the
    // filter will read, which is then put back at the start.
    Sha256 digest;
    char buffer[1 << 16];
    uint64_t size = 0;
    for (;;) {
        auto got = read(input.file->fd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostFileError("cannot read " + name + ": " + std::strerror(errno));
        if (got == 0)
            break;
        digest.Update(buffer, static_cast<size_t>(got));
        size += static_cast<uint64_t>(got);
    }
    if (lseek(input.file->fd(), 0, SEEK_SET) != 0)
        throw HostFileError("cannot read " + name + ": " + std::strerror(errno));
    input.facts.size = size;
    input.facts.sha256 = digest.Hex();
    return input;
}

} // namespace swhost
