// swserve's settings: the command line, over a --config file that takes
// the same names.
#ifndef SWSERVE_SETTINGS_H
#define SWSERVE_SETTINGS_H

#include <cstdint>
#include <string>

namespace swserve {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 9998; // 0: any free port, told on standard output
    unsigned workers = 0; // 0: one per processor
    unsigned timeoutSeconds = 120;
    uint64_t maxSize = 256ull << 20;   // bytes of one upload
    uint64_t maxMemory = 2ull << 30;   // bytes of a worker's address space; 0: no limit
    std::string library;
    bool help = false;
    bool version = false;
};

// Parses argv (and the --config file it names); false with a one-line
// message on an error.
bool ParseSettings(int argc, char **argv, Settings *settings, std::string *error);

std::string HelpText();

// "256M" -> bytes; K, M, G, T are powers of 1024. False for anything else.
bool ParseSize(const std::string &text, uint64_t *bytes);

} // namespace swserve

#endif
