// On Windows the C runtime opens the standard streams in text mode, which
// would turn every "\n" of a trace or a text into "\r\n" and stop reading a
// document from standard input at its first 0x1A. swconv reads and writes
// bytes exactly as on POSIX, so the three streams are switched to binary
// before main. And Windows' shells leave wildcards to the program: the C
// runtime expands them (`swconv -O out *.sw`) when this is set.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

// Read by the runtime's start-up code, before main.
extern "C" int _dowildcard = -1;

namespace {

const bool kBinaryStreams = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

} // namespace
