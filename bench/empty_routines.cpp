// swfilter_empty_routines [--library PATH] [--routine-each] FILE: a whole
// conversion as a host makes it, with nothing done in the host. The filter
// library is loaded at run time; every output routine 1..107 is an empty
// function (OutBreak answers 0, go on), one per signature, or with
// --routine-each with OutSpecial apart from OutChar, as a host that does
// something with the calls has them: the two then differ, and the processor meets
// two targets where the text alternates words and spaces; the file is read
// with 2048-byte reads; VwStreamRead is called until the document ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <swfilter/swfilter.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A HostFile over a descriptor. It keeps its own position, so that tell,
// which the filter asks before every read, costs no system call.
struct DescriptorFile {
    HostFile ops;
    int fd;
    uint32_t position;
};

int32_t SW_CALL FileRead(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
    auto *file = reinterpret_cast<DescriptorFile *>(self);
    ssize_t n = ::read(file->fd, dest, count);
    *delivered = n > 0 ? static_cast<uint32_t>(n) : 0;
    file->position += *delivered;
    return n < 0 ? 1 : 0;
}
int32_t SW_CALL FileSeek(HostFile *self, int32_t origin, uint32_t position) {
    auto *file = reinterpret_cast<DescriptorFile *>(self);
    off_t at = ::lseek(file->fd, origin == 2 ? static_cast<off_t>(static_cast<int32_t>(position)) : position,
                       origin == 2 ? SEEK_END : SEEK_SET);
    if (at < 0) return 1;
    file->position = static_cast<uint32_t>(at);
    return 0;
}
int32_t SW_CALL FileTell(HostFile *self, uint32_t *position) {
    *position = reinterpret_cast<DescriptorFile *>(self)->position;
    return 0;
}

// Empty routines of the signatures the filter calls, and one for the rest.
void SW_CALL EmptyValue(int32_t, uint32_t, uint32_t) {}
// An empty OutSpecial of its own; the barrier keeps the two from being folded into one.
void SW_CALL EmptySpecial(int32_t, uint32_t, uint32_t) { asm volatile(""); }
void SW_CALL EmptyTabStop(const TabStopRecord *, uint32_t, uint32_t) {}
uint32_t SW_CALL EmptyBreak(int32_t, int32_t, uint32_t, uint32_t) { return 0; }
void SW_CALL EmptyThree(int32_t, int32_t, int32_t, uint32_t, uint32_t) {}
void SW_CALL EmptyFour(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t) {}
void SW_CALL EmptyNone(uint32_t, uint32_t) {}
void SW_CALL EmptyFontEntry(int32_t, int32_t, const char *, uint32_t, uint32_t) {}
void SW_CALL EmptyOther(void) {}

SwRoutine RoutineFor(int number, bool routineEach) {
    if (routineEach && number == SW_OUT_SPECIAL) return reinterpret_cast<SwRoutine>(&EmptySpecial);
    switch (number) {
    case SW_OUT_CHAR:
    case SW_OUT_SPECIAL:
    case SW_OUT_CHAR_SIZE:
    case SW_OUT_FONT_CHANGE: return reinterpret_cast<SwRoutine>(&EmptyValue);
    case SW_OUT_TAB_STOP: return reinterpret_cast<SwRoutine>(&EmptyTabStop);
    case SW_OUT_BREAK: return reinterpret_cast<SwRoutine>(&EmptyBreak);
    case SW_OUT_SECTION_START: return reinterpret_cast<SwRoutine>(&EmptyThree);
    case SW_OUT_SPACING:
    case SW_OUT_SETTING: return reinterpret_cast<SwRoutine>(&EmptyFour);
    case SW_OUT_FONT_TABLE_START:
    case SW_OUT_FONT_TABLE_END: return reinterpret_cast<SwRoutine>(&EmptyNone);
    case SW_OUT_FONT_TABLE_ENTRY: return reinterpret_cast<SwRoutine>(&EmptyFontEntry);
    default: return reinterpret_cast<SwRoutine>(&EmptyOther);
    }
}

// The library beside this program, as the build lays them out.
std::string DefaultLibrary(const char *argv0) {
    std::string self = argv0;
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/libswfilter.so";
}

int Usage() {
    std::fprintf(stderr, "usage: swfilter_empty_routines [--library PATH] [--routine-each] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string library = DefaultLibrary(argv[0]);
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--library") == 0) {
        if (arg + 1 >= argc) return Usage();
        library = argv[arg + 1];
        arg += 2;
    }
    bool routineEach = false;
    if (arg < argc && std::strcmp(argv[arg], "--routine-each") == 0) {
        routineEach = true;
        ++arg;
    }
    if (arg + 1 != argc) return Usage();
    const char *path = argv[arg];

    void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(::dlsym(handle, "VwGetRtns"));
    if (getRtns == nullptr) {
        std::fprintf(stderr, "%s: no VwGetRtns\n", library.c_str());
        return 1;
    }
    SwEntry table[SW_ENTRY_COUNT] = {};
    getRtns(table, SW_ENTRY_COUNT);
    auto allocProc = reinterpret_cast<VwAllocProcFn>(table[SW_ENTRY_ALLOC_PROC]);
    auto freeProc = reinterpret_cast<VwFreeProcFn>(table[SW_ENTRY_FREE_PROC]);
    auto localUp = reinterpret_cast<VwLocalUpFn>(table[SW_ENTRY_LOCAL_UP]);
    auto localDown = reinterpret_cast<VwLocalDownFn>(table[SW_ENTRY_LOCAL_DOWN]);
    auto setSoRtn = reinterpret_cast<VwSetSoRtnFn>(table[SW_ENTRY_SET_SO_RTN]);
    auto setUser = reinterpret_cast<VwSetUserFn>(table[SW_ENTRY_SET_USER]);
    auto streamOpen = reinterpret_cast<VwStreamOpenFn>(table[SW_ENTRY_STREAM_OPEN]);
    auto streamSection = reinterpret_cast<VwStreamCallFn>(table[SW_ENTRY_STREAM_SECTION]);
    auto streamRead = reinterpret_cast<VwStreamCallFn>(table[SW_ENTRY_STREAM_READ]);

    DescriptorFile file{{nullptr, &FileRead, nullptr, &FileSeek, &FileTell}, ::open(path, O_RDONLY), 0};
    if (file.fd < 0) {
        std::perror(path);
        return 1;
    }
    ProcBlock *block = allocProc();
    StreamBuffer *reader = nullptr;
    localUp(&file.ops, &reader, block);
    if (block == nullptr || reader == nullptr) {
        std::fprintf(stderr, "out of memory\n");
        return 1;
    }
    for (int number = 1; number <= SW_ROUTINE_COUNT; ++number)
        setSoRtn(static_cast<int16_t>(number), RoutineFor(number, routineEach), block);
    setUser(0x55AA0001, 0x55AA0002, block);
    FileInfo info{};
    streamOpen(reader, SW_FILE_TYPE_ID, 0, &info, block);
    streamSection(reader, block);
    uint64_t calls = 1;
    while (streamRead(reader, block) != SW_END_OF_DOCUMENT) ++calls;

    HostFile *back = nullptr;
    localDown(reader, &back);
    freeProc(block);
    ::close(file.fd);
    std::fprintf(stderr, "read calls %llu, bytes %u\n", static_cast<unsigned long long>(calls), file.position);
    return 0;
}
