// Inputs as the user names them: a path, or "-" for standard input.
#ifndef SWHOST_INPUT_H
#define SWHOST_INPUT_H

#include "swhost/host_file.h"
#include "swhost/sinks.h"

#include <memory>
#include <string>

namespace swhost {

struct OpenedInput {
    std::unique_ptr<PosixHostFile> file;
    InputFacts facts; // name, size and SHA-256 of the bytes the filter will read
};

// Opens `name` for the filter. Standard input is copied to an unnamed
// temporary file first, since the filter seeks and a pipe cannot. Throws
// HostFileError naming the input and the reason.
OpenedInput OpenInput(const std::string &name);

} // namespace swhost

#endif
