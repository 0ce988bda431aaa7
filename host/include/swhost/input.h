// Inputs as the user names them: a path, or "-" for standard input.
#ifndef SWHOST_INPUT_H
#define SWHOST_INPUT_H

#include "swhost/host_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace swhost {

// What is known of an input apart from what the filter reports.
struct InputFacts {
    std::string name;   // as the user named it; "-" for standard input
    uint64_t size = 0;  // bytes
    std::string sha256; // lowercase hex; empty when not computed
};

struct OpenedInput {
    std::unique_ptr<PosixHostFile> file;
    InputFacts facts; // name and size; the digest only after DigestInput
};

// Opens `name` for the filter. Standard input, and any other input that
// cannot seek (a pipe, a terminal, /dev/stdin), is copied to an unnamed
// temporary file first, since the filter seeks. Throws HostFileError naming
// the input and the reason. When `cancel` is raised during that copy, the
// copy stops where it is, so that a drive given the same flag gives the
// document up instead of waiting for the input's end.
OpenedInput OpenInput(const std::string &name, const std::atomic<bool> *cancel = nullptr);

// Sets facts.sha256 to the digest of the bytes the filter will read, read
// through the input's own descriptor without moving its position. Throws
// HostFileError when the input cannot be read.
void DigestInput(OpenedInput &input);

} // namespace swhost

#endif
