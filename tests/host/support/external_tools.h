// Running installed programs over a text, for tests that want a real
// parser's reading of an output (python3's json, pandoc's readers).
#ifndef SWTEST_EXTERNAL_TOOLS_H
#define SWTEST_EXTERNAL_TOOLS_H

#include "process.h"

#include <optional>
#include <string>
#include <vector>

namespace swtest {

// Runs PROGRAM, found on PATH, with `args` and then a file holding `input`.
// Nothing when PROGRAM is not on PATH.
std::optional<ProcessResult> RunOnText(const std::string &program, std::vector<std::string> args,
                                       const std::string &input);

// `python3 -c SCRIPT FILE`: the script finds the file in sys.argv[1].
inline std::optional<ProcessResult> RunPython(const std::string &script, const std::string &input) {
    return RunOnText("python3", {"-c", script}, input);
}

} // namespace swtest

#endif
