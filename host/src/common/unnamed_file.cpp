/*
 * Opens a scratch file that has no name left in its folder and hands the descriptor to the caller,
 * who has to close it.
 */
#include "unnamed_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace swhost {

int OpenUnnamedFile(std::string *folder) {
#ifdef _WIN32
    if (folder != nullptr)
        *folder = "the temporary folder";
    FILE *spool = std::tmpfile();
    const int fd = spool != nullptr ? dup(fileno(spool)) : -1;
    const int error = errno;
    if (spool != nullptr)
        std::fclose(spool); // the descriptor keeps the unnamed file alive
    errno = error;
    return fd;
#else
    const char *tmpdir = std::getenv("TMPDIR");
    const std::string where = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    if (folder != nullptr)
        *folder = where;
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // Also reached when O_TMPFILE is defined but refused, as some file systems do.
    if (fd < 0) {
        std::string name = where + "/.swconv-spool-XXXXXX";
        // mkstemp writes the name it chose into `name`, so the unlink below removes that very
        // file, which lives on through `fd`.
        fd = mkstemp(name.data());
        if (fd >= 0) {
            const int error = errno;
            unlink(name.c_str());
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            errno = error;
        }
    }
    return fd;
#endif
}

} // namespace swhost
