// Running a python3 script over a text, for tests that want a real JSON
// parser's reading of an output.
#ifndef SWTEST_PYTHON_H
#define SWTEST_PYTHON_H

#include "process.h"

#include <optional>
#include <string>

namespace swtest {

// Runs `python3 -c SCRIPT FILE` with FILE holding `input`; the script finds
// the file in sys.argv[1]. Nothing when python3 is not on PATH.
std::optional<ProcessResult> RunPython(const std::string &script, const std::string &input);

} // namespace swtest

#endif
