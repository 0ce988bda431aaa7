// The worker processes. Each is this program started again in its worker
// mode with one end of a socket pair; a request leases one for its
// conversion and gives it back, or discards it (killed, crashed, timed
// out), and a new one is started in its place.
#ifndef SWSERVE_WORKER_POOL_H
#define SWSERVE_WORKER_POOL_H

#include "worker.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace swserve {

struct Lease {
    size_t slot = 0;
    pid_t pid = -1;
    int channel = -1;
};

struct PoolCounts {
    size_t live = 0;
    size_t busy = 0;
    unsigned long long restarts = 0;
};

class WorkerPool {
public:
    // `program` is this program's own path.
    WorkerPool(std::string program, unsigned workers, WorkerSettings settings);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // An idle worker, waiting for one until `deadline`; none then.
    std::optional<Lease> Acquire(std::chrono::steady_clock::time_point deadline);
    // Back to the idle ones, its job over.
    void Release(const Lease &lease);
    // Ends the worker (SIGKILL when it still runs), starts another in its
    // place, and tells how it ended: "killed by signal 9", "exit status 3".
    std::string Discard(const Lease &lease);
    PoolCounts Counts();
    // Ends every worker: their channels closed, they exit; killed when
    // they do not within a second.
    void Stop();

private:
    void Spawner();
    bool Spawn(size_t slot);

    std::string program_;
    WorkerSettings settings_;
    std::mutex mutex_;
    std::condition_variable changed_;
    struct Slot {
        pid_t pid = -1;
        int channel = -1;
        bool busy = false;
    };
    std::vector<Slot> slots_;
    std::deque<size_t> idle_;
    std::deque<size_t> toSpawn_;
    unsigned long long restarts_ = 0;
    bool stopping_ = false;
    // Workers are started from this one thread, which lives as long as the
    // pool: a worker's death signal follows the thread that started it.
    std::thread spawner_;
};

} // namespace swserve

#endif
