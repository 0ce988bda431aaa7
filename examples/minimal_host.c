/*
 * minimal_host.c: the smallest useful host of the filter, in plain C.
 * Loads the library, converts one document to text on stdout.
 *
 *   minimal_host LIBRARY FILE
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <swfilter/swfilter.h>

typedef struct {
    HostFile ops; /* first, so the filter's HostFile* is ours */
    FILE *stream;
} StdioFile;

static int32_t SW_CALL FileRead(HostFile *file, void *dest, uint32_t count, uint32_t *delivered) {
    StdioFile *f = (StdioFile *)file;
    size_t n = fread(dest, 1, count, f->stream);
    *delivered = (uint32_t)n;
    /* A short count alone is no failure: at the end of the file this answers 0 with fewer bytes
       delivered, down to none. Only a stream error answers 1. */
    return ferror(f->stream) ? 1 : 0;
}

static int32_t SW_CALL FileSeek(HostFile *file, int32_t origin, uint32_t position) {
    StdioFile *f = (StdioFile *)file;
    /* Origin 2 counts from the end, and the unsigned argument then carries a signed offset:
       0xFFFFFFFC becomes -4, four bytes before the end. Without the inner cast, a 64-bit long
       would make it a huge forward seek. */
    if (origin == 2) return fseek(f->stream, (long)(int32_t)position, SEEK_END) != 0;
    return fseek(f->stream, (long)position, SEEK_SET) != 0;
}

static int32_t SW_CALL FileTell(HostFile *file, uint32_t *position) {
    long at = ftell(((StdioFile *)file)->stream);
    /* On failure the caller's position is left untouched, since -1 cast to unsigned would look
       like a real offset. */
    if (at < 0) return 1;
    *position = (uint32_t)at;
    return 0;
}

static void SW_CALL PutChar(int32_t code, uint32_t user1, uint32_t user2) {
    (void)user1, (void)user2;
    putchar(code);
}

/* Code 6 becomes a space and code 1 a tab; any other code is dropped without a trace in the
   output. */
static void SW_CALL PutSpecial(int32_t code, uint32_t user1, uint32_t user2) {
    (void)user1, (void)user2;
    if (code == 6) putchar(' ');
    if (code == 1) putchar('\t');
}

/* The kind is ignored, so every sort of break comes out as one newline. */
static uint32_t SW_CALL PutBreak(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
    (void)kind, (void)zero, (void)user1, (void)user2;
    putchar('\n');
    return 0; /* go on: one VwStreamRead call converts the whole document */
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY FILE\n", argv[0]);
        return 2;
    }
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "error: %s\n", dlerror());
        return 1;
    }
    /* The symbol is stored through a void ** because ISO C defines no conversion from an object
       pointer, which dlsym returns, to a function pointer. */
    VwGetRtnsFn getRtns = NULL;
    *(void **)&getRtns = dlsym(library, "VwGetRtns");
    if (getRtns == NULL) {
        fprintf(stderr, "error: %s has no VwGetRtns\n", argv[1]);
        return 1;
    }
    SwEntry entries[SW_ENTRY_COUNT];
    getRtns(entries, SW_ENTRY_COUNT);

    /* The initializer is positional, so the functions must stay in the order of HostFile's
       members; the two NULLs fill operations this host does not supply. */
    StdioFile file = {{NULL, FileRead, NULL, FileSeek, FileTell}, fopen(argv[2], "rb")};
    if (file.stream == NULL) {
        perror(argv[2]);
        return 1;
    }

    ProcBlock *block = ((VwAllocProcFn)entries[SW_ENTRY_ALLOC_PROC])();
    StreamBuffer *reader = NULL;
    ((VwLocalUpFn)entries[SW_ENTRY_LOCAL_UP])(&file.ops, &reader, block);
    VwSetSoRtnFn setRoutine = (VwSetSoRtnFn)entries[SW_ENTRY_SET_SO_RTN];
    setRoutine(SW_OUT_CHAR, (SwRoutine)PutChar, block);
    setRoutine(SW_OUT_SPECIAL, (SwRoutine)PutSpecial, block);
    setRoutine(SW_OUT_BREAK, (SwRoutine)PutBreak, block);

    FileInfo info;
    memset(&info, 0, sizeof info);
    ((VwStreamOpenFn)entries[SW_ENTRY_STREAM_OPEN])(reader, SW_FILE_TYPE_ID, 0, &info, block);
    ((VwStreamCallFn)entries[SW_ENTRY_STREAM_SECTION])(reader, block);
    /* The body is empty because the text is written by the Put routines during the call. */
    while (((VwStreamCallFn)entries[SW_ENTRY_STREAM_READ])(reader, block) != SW_END_OF_DOCUMENT) {
    }

    /* Release runs backwards: the reader was given a pointer to file.ops, so it goes before the
       stream is closed, and the library is unloaded last because the entries called here point
       into it. */
    HostFile *back = NULL;
    ((VwLocalDownFn)entries[SW_ENTRY_LOCAL_DOWN])(reader, &back);
    ((VwFreeProcFn)entries[SW_ENTRY_FREE_PROC])(block);
    fclose(file.stream);
    dlclose(library);
    return 0;
}
