/*
 * Hands the text to python3 as a file in a scratch folder that lasts until the script has ended.
 */
#include "python.h"

#include "temp_dir.h"

namespace swtest {

std::optional<ProcessResult> RunPython(const std::string &script, const std::string &input) {
    const std::string python = FindProgram("python3");
    if (python.empty())
        return std::nullopt;
    TempDir dir;
    return RunProcess({python, "-c", script, dir.Write("input", input)});
}

} // namespace swtest
