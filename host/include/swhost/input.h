// Inputs as the user names them: a path, or "-" for standard input.
#ifndef SWHOST_INPUT_H
#define SWHOST_INPUT_H

#include "swhost/host_file.h"
#include "swhost/sinks.h"

#include <atomic>
#include <memory>
#include <string>

namespace swhost {

struct OpenedInput {
    std::unique_ptr<PosixHostFile> file;
    InputFacts facts; // name, size and SHA-256 of the bytes the filter will read
};

// Opens `name` for the filter. Standard input is copied to an unnamed
// temporary file first, since the filter seeks and a pipe cannot. Throws
// HostFileError naming the input and the reason. When `cancel` is raised
// during that copy, the copy stops where it is, so that a drive given the
// same flag gives the document up instead of waiting for the input's end.
OpenedInput OpenInput(const std::string &name, const std::atomic<bool> *cancel = nullptr);

} // namespace swhost

#endif
