/*
 * Puts the text in a temporary file and runs the program it found with that file as the last
 * argument.
 */
#include "external_tools.h"

#include "temp_dir.h"

namespace swtest {

std::optional<ProcessResult> RunOnText(const std::string &program, std::vector<std::string> args,
                                       const std::string &input) {
    const std::string path = FindProgram(program);
    if (path.empty())
        return std::nullopt;
    TempDir dir;
    // RunProcess takes the program's path as the first element.
    args.insert(args.begin(), path);
    args.push_back(dir.Write("input", input));
    return RunProcess(args);
}

} // namespace swtest
