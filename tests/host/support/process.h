// Running a built program and collecting what it printed.
#ifndef SWTEST_PROCESS_H
#define SWTEST_PROCESS_H

#include <string>
#include <vector>

namespace swtest {

struct ProcessResult {
    int exitStatus = -1; // -1 when the program was killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
    long peakKilobytes = 0; // the program's largest resident size, where the system tells it
    // "exit status 2" / "killed by signal 11", for messages.
    std::string Describe() const;
};

struct RunOptions {
    std::string standardInput = "/dev/null"; // a file to read standard input from
    std::string standardOutput;              // a file to write standard output to; empty: kept in `out`
    // When above 0: SIGINT this long after the start, as Ctrl-C would.
    int interruptAfterMs = 0;
    int interruptSignal = 2; // SIGINT; SIGTERM (15) as timeout and kill send
    // Signals sent in all, interruptGapMs apart (a second one during the cleanup).
    int interrupts = 1;
    int interruptGapMs = 0;
    // "NAME=VALUE" entries added to the environment.
    std::vector<std::string> environment;
};

// Runs argv[0] with the arguments. Throws std::runtime_error when the
// program cannot be started.
ProcessResult RunProcess(const std::vector<std::string> &argv, const RunOptions &options = {});

// The path of an executable NAME in a folder of PATH; empty when there is none.
std::string FindProgram(const std::string &name);

} // namespace swtest

#endif
