// The stream an output is written through: a buffer over its descriptor,
// which hands large pieces to the file as they are. Shared by the POSIX and
// the Windows output files.
#ifndef SWHOST_OUTPUT_STREAM_H
#define SWHOST_OUTPUT_STREAM_H

#include "swhost/output_file.h"

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <unistd.h>

namespace swhost {

// A stream buffer over the temporary file's descriptor.
struct PendingOutput::Stream : std::streambuf {
    explicit Stream(int fd) : fd(fd), out(this) { setp(buffer, buffer + sizeof buffer); }
    ~Stream() override {
        if (fd >= 0)
            close(fd);
    }

    bool WriteAll(const char *data, size_t length) {
        while (length > 0) {
            // At most 1 GiB a call, which the Windows runtime's count takes too.
            const auto wrote = write(fd, data, static_cast<unsigned>(length < (1u << 30) ? length : (1u << 30)));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                if (error == 0)
                    error = wrote < 0 ? errno : ENOSPC;
                return false;
            }
            data += wrote;
            length -= static_cast<size_t>(wrote);
            written += static_cast<uint64_t>(wrote);
        }
        return true;
    }
    int sync() override {
        bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
        setp(buffer, buffer + sizeof buffer);
        return ok ? 0 : -1;
    }
    uint64_t Size() const { return written + static_cast<uint64_t>(pptr() - pbase()); }
    // Pieces as large as the buffer go to the file as they are: the writers
    // hand over their own large buffers, which need no second copy.
    std::streamsize xsputn(const char *data, std::streamsize count) override {
        if (count < static_cast<std::streamsize>(sizeof buffer))
            return std::streambuf::xsputn(data, count);
        if (sync() != 0 || !WriteAll(data, static_cast<size_t>(count)))
            return 0;
        return count;
    }
    int_type overflow(int_type c) override {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int fd;
    int error = 0;
    uint64_t written = 0;
    char buffer[1 << 16];
    std::ostream out;
};

} // namespace swhost

#endif
