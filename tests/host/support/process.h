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
    // "exit status 2" / "killed by signal 11", for messages.
    std::string Describe() const;
};

// Runs argv[0] with the arguments, standard input /dev/null. Throws
// std::runtime_error when the program cannot be started.
ProcessResult RunProcess(const std::vector<std::string> &argv);

// The path of an executable NAME in a folder of PATH; empty when there is none.
std::string FindProgram(const std::string &name);

} // namespace swtest

#endif
