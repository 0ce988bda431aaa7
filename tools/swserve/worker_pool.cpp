/*
 * Keeps a fixed number of slots, each holding at most one worker process and the server's end of
 * its channel. A slot number moves from `toSpawn_` through the spawner thread to `idle_`, out with
 * a lease, then back to `idle_` on release or to `toSpawn_` on discard. `mutex_` guards the slots,
 * both queues and `stopping_`. The spawner and the requests wait on the same `changed_` with
 * different conditions, so changes wake all waiters.
 */
#include "worker_pool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char **environ;

namespace swserve {

namespace {

// The worker's end of its channel, as the worker finds it.
constexpr int kWorkerChannel = 3;

std::string HowItEnded(int status) {
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "ended";
}

} // namespace

WorkerPool::WorkerPool(std::string program, unsigned workers, WorkerSettings settings)
    : program_(std::move(program)), settings_(std::move(settings)), slots_(workers) {
    for (size_t slot = 0; slot < slots_.size(); ++slot)
        toSpawn_.push_back(slot);
    // Started last: the queue is filled without the lock because no other thread exists yet.
    spawner_ = std::thread([this] { Spawner(); });
}

WorkerPool::~WorkerPool() { Stop(); }

// False means no process was started and the slot must be queued again. The lock is taken only
// once the process exists, so a slow start holds up no request.
bool WorkerPool::Spawn(size_t slot) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    const std::string parent = std::to_string(getpid());
    const std::string memory = std::to_string(settings_.maxMemory);
    std::vector<std::string> words = {program_, "--worker", parent, "--max-memory", memory};
    if (!settings_.library.empty()) {
        words.push_back("--library");
        words.push_back(settings_.library);
    }
    // These pointers lead into the strings of `words`, which must stay unchanged until the spawn
    // call returns.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy must come before the closing below: with the worker's end at 9, it is copied to 3,
    // then 4 and up are closed, 9 included. The copy also lacks the close-on-exec flag.
    posix_spawn_file_actions_adddup2(&actions, ends[1], kWorkerChannel);
    // Nothing else of the server's (its clients' sockets) goes along.
    posix_spawn_file_actions_addclosefrom_np(&actions, kWorkerChannel + 1);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the server held this end too, it would not see the channel end when the worker dies.
    close(ends[1]);
    if (failed != 0) {
        std::fprintf(stderr, "swserve: cannot start a worker: %s\n", std::strerror(failed));
        close(ends[0]);
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Stop may have run during the start. Its list of workers lacks this one, so it is ended here,
    // and true keeps the slot from being retried.
    if (stopping_) {
        close(ends[0]);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return true;
    }
    slots_[slot] = {pid, ends[0], false};
    idle_.push_back(slot);
    changed_.notify_all();
    return true;
}

void WorkerPool::Spawner() {
    for (;;) {
        size_t slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !toSpawn_.empty(); });
            if (stopping_)
                return;
            slot = toSpawn_.front();
            toSpawn_.pop_front();
        }
        if (!Spawn(slot)) {
            std::unique_lock<std::mutex> lock(mutex_);
            toSpawn_.push_back(slot);
            // Not in a tight loop: try again in a second.
            changed_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        }
    }
}

std::optional<Lease> WorkerPool::Acquire(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives the condition's value, so a worker that is idle right at the deadline is
    // still leased.
    if (!changed_.wait_until(lock, deadline, [this] { return stopping_ || !idle_.empty(); }) || stopping_)
        return std::nullopt;
    const size_t slot = idle_.front();
    idle_.pop_front();
    slots_[slot].busy = true;
    return Lease{slot, slots_[slot].pid, slots_[slot].channel};
}

// Once per lease: a second call would queue the slot twice and lease one worker to two requests.
void WorkerPool::Release(const Lease &lease) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[lease.slot].busy = false;
    idle_.push_back(lease.slot);
    changed_.notify_all();
}

std::string WorkerPool::Discard(const Lease &lease) {
    kill(lease.pid, SIGKILL); // it may have ended already: then this does nothing, as it is not reaped yet
    int status = 0;
    // Waits without the lock; the slot is in neither queue, so nobody else can take it meanwhile.
    while (waitpid(lease.pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(lease.channel);
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[lease.slot] = Slot{};
    ++restarts_;
    if (!stopping_)
        toSpawn_.push_back(lease.slot);
    changed_.notify_all();
    return HowItEnded(status);
}

PoolCounts WorkerPool::Counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    PoolCounts counts;
    for (const Slot &slot : slots_) {
        // A slot awaiting its process has pid -1 and counts as neither: of 4 slots, one being
        // replaced and two leased, live is 3 and busy 2.
        counts.live += slot.pid > 0;
        counts.busy += slot.pid > 0 && slot.busy;
    }
    counts.restarts = restarts_;
    return counts;
}

void WorkerPool::Stop() {
    std::vector<Slot> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A repeated call, such as the destructor's after an explicit stop, finds the thread
        // joined and returns.
        if (stopping_ && !spawner_.joinable())
            return;
        stopping_ = true;
        changed_.notify_all();
        ending = slots_;
        for (Slot &slot : slots_)
            slot = Slot{};
        idle_.clear();
    }
    // Joined without the lock, which the spawner needs to finish.
    if (spawner_.joinable())
        spawner_.join();
    for (const Slot &slot : ending)
        if (slot.pid > 0)
            close(slot.channel); // the worker reads the end of its channel and exits
    // One deadline for all workers together, so many stuck ones still cost about a second in
    // total.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (const Slot &slot : ending) {
        if (slot.pid <= 0)
            continue;
        int status;
        while (waitpid(slot.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(slot.pid, SIGKILL);
                waitpid(slot.pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

} // namespace swserve
