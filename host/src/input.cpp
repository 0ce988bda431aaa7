#include "swhost/input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace swhost {

namespace {

std::unique_ptr<PosixHostFile> SpoolStandardInput() {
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
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostFileError(std::string("cannot read standard input: ") + std::strerror(errno));
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            ssize_t wrote = write(fd, buffer + done, static_cast<size_t>(got - done));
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

OpenedInput OpenInput(const std::string &name) {
    OpenedInput input;
    input.file = name == "-" ? SpoolStandardInput() : PosixHostFile::Open(name);
    input.facts.name = name;
    struct stat status;
    if (fstat(input.file->fd(), &status) == 0)
        input.facts.size = static_cast<uint64_t>(status.st_size);
    return input;
}

} // namespace swhost
