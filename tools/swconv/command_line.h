// The command line of swconv.
#ifndef SWCONV_COMMAND_LINE_H
#define SWCONV_COMMAND_LINE_H

#include <swhost/drive.h>
#include <swhost/sinks.h>

#include <string>

namespace swconv {

enum ExitStatus {
    kExitOk = 0,
    kExitFileOrLibrary = 1,
    kExitUsage = 2,
    kExitRunaway = 3,
    kExitRefused = 4,
};

enum class Action { kConvert, kInfo, kHelp };

struct CommandLine {
    Action action = Action::kConvert;
    swhost::OutputFormat format = swhost::OutputFormat::kText;
    swhost::DriveOptions drive;
    std::string library; // empty: the default beside the executable
    std::string file;
};

// Parses argv; on a usage error returns false with a one-line message.
bool ParseCommandLine(int argc, char **argv, CommandLine *line, std::string *error);

extern const char kHelpText[];

} // namespace swconv

#endif
