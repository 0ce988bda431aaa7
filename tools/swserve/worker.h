// A worker process: it loads the filter once and converts one upload at a
// time, as the server asks over its channel, answering in frames. The
// server kills it when a conversion runs past --timeout, and starts another.
#ifndef SWSERVE_WORKER_H
#define SWSERVE_WORKER_H

#include <cstdint>
#include <string>

namespace swserve {

struct WorkerSettings {
    std::string library;    // the filter; empty: the default beside the program
    uint64_t maxMemory = 0; // bytes of address space; 0: no limit
};

// Serves jobs from `channel` until the server closes it; the status to exit with.
int RunWorker(int channel, const WorkerSettings &settings);

} // namespace swserve

#endif
