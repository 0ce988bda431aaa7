/*
 * Runs a child program on POSIX, collects what it prints through two pipes and finds executables
 * on PATH. RunProcess spawns the child, drops its own write ends, polls both streams until they
 * end and then waits for the exit status, in that order: waiting first could deadlock on a child
 * blocked by a full pipe. Signals asked for in the options are sent from the same poll loop, which
 * uses its timeout as the clock.
 */
#include "process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace swtest {
namespace {

// Owns both descriptors of a pipe; -1 marks an end already closed, so closing early and then
// destroying the object does not close a reused number.
class Pipe {
public:
    Pipe() {
        // O_CLOEXEC keeps the original ends out of the child, which gets just the copies that dup2
        // makes on 1 and 2. A write end leaked into it could hold a stream open.
        if (pipe2(ends_, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int read() const { return ends_[0]; }
    int write() const { return ends_[1]; }
    void CloseRead() { Close(0); }
    void CloseWrite() { Close(1); }

private:
    void Close(int end) {
        if (ends_[end] >= 0)
            close(ends_[end]);
        ends_[end] = -1;
    }
    int ends_[2] = {-1, -1};
};

} // namespace

std::string ProcessResult::Describe() const {
    // RunProcess leaves exitStatus at -1 unless the child exited by itself.
    if (exitStatus < 0)
        return "killed by signal " + std::to_string(signal);
    return "exit status " + std::to_string(exitStatus);
}

ProcessResult RunProcess(const std::vector<std::string> &argv, const RunOptions &options) {
    Pipe out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, options.standardInput.c_str(), O_RDONLY, 0);
    // With a file as standard output the child gets no write end of `out`, so that pipe ends as
    // soon as the parent closes its own, and result.out stays empty.
    if (options.standardOutput.empty())
        posix_spawn_file_actions_adddup2(&actions, out.write(), 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_adddup2(&actions, err.write(), 2);

    // These arrays borrow the strings' memory, so argv and options must stay unchanged until the
    // spawn returns.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char *> variables;
    for (char **variable = environ; *variable != nullptr; ++variable)
        variables.push_back(*variable);
    for (const std::string &variable : options.environment)
        variables.push_back(const_cast<char *>(variable.c_str()));
    variables.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns the error number instead of setting errno, and takes args[0] as a path
    // without searching PATH; FindProgram does that search.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(spawned));
    // While the parent holds a write end, the read end cannot report end of file and the loop
    // below would not finish.
    out.CloseWrite();
    err.CloseWrite();

    ProcessResult result;
    pollfd fds[2] = {{out.read(), POLLIN, 0}, {err.read(), POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    const auto started = std::chrono::steady_clock::now();
    int sent = 0;
    while (open > 0) {
        int timeout = -1;
        if (options.interruptAfterMs > 0 && sent < options.interrupts) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            // Signals are timed from the start, so delays do not add up: with a first wait of 400
            // ms and a gap of 100, they fall due at 400 and 500, and at 150 ms the poll may wait
            // 250.
            const long long due = options.interruptAfterMs + static_cast<long long>(sent) * options.interruptGapMs;
            timeout = static_cast<int>(std::max<long long>(0, due - elapsed.count()));
            if (timeout == 0) {
                // The child has not been waited for yet, so its pid cannot have passed to another
                // process.
                kill(pid, options.interruptSignal);
                ++sent;
                timeout = sent < options.interrupts ? options.interruptGapMs : -1;
            }
        }
        int ready = poll(fds, 2, timeout);
        // The timeout ran out: the next round finds the signal due and sends it.
        if (ready == 0)
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so an ended or failed stream drops out here;
                // the Pipe still closes the real one.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string FindProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound includes the size itself so that a trailing colon counts: "/bin:" has size 5, and
    // start 5 yields one more, empty folder.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        // An empty entry in PATH means the current folder.
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace swtest
