// swfilter_floor FILE: the least that any filter of this interface must do.
// One pass over the file with 2048-byte reads through a host read operation
// taken from a table of function pointers, and one indirect call per byte to
// a routine the compiler can neither inline nor drop. The conversion
// benchmark (swfilter_empty_routines) is measured against this.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

// The host's file as the filter sees one: operations behind pointers.
struct FloorFile {
    int32_t (*read)(FloorFile *self, void *dest, uint32_t count, uint32_t *delivered);
    int fd;
};

int32_t ReadFile(FloorFile *self, void *dest, uint32_t count, uint32_t *delivered) {
    ssize_t n = ::read(self->fd, dest, count);
    *delivered = n > 0 ? static_cast<uint32_t>(n) : 0;
    return n < 0 ? 1 : 0;
}

// The routine of every byte, with the arguments a host output routine gets.
__attribute__((noinline)) void Routine(int32_t, uint32_t, uint32_t) { __asm__ volatile(""); }
using RoutineFn = void (*)(int32_t, uint32_t, uint32_t);
RoutineFn volatile gRoutine = &Routine;

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: swfilter_floor FILE\n");
        return 2;
    }
    FloorFile file{&ReadFile, ::open(argv[1], O_RDONLY)};
    if (file.fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    uint8_t buffer[2048];
    uint64_t checksum = 0;
    const uint32_t user1 = 0x55AA0001, user2 = 0x55AA0002;
    for (;;) {
        uint32_t delivered = 0;
        if (file.read(&file, buffer, sizeof buffer, &delivered) != 0 || delivered == 0) break;
        for (uint32_t i = 0; i < delivered; ++i) {
            checksum += buffer[i];
            gRoutine(buffer[i], user1, user2);
        }
    }
    ::close(file.fd);
    std::fprintf(stderr, "checksum %llu\n", static_cast<unsigned long long>(checksum));
    return 0;
}
