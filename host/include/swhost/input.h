// Inputs as the user names them: a path, or "-" for standard input.
#ifndef SWHOST_INPUT_H
#define SWHOST_INPUT_H

#include "swhost/host_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace swhost {

// What is known of an input apart from what the filter reports.
struct InputFacts {
    std::string name;   // as the user named it; "-" for standard input
    uint64_t size = 0;  // bytes
    std::string sha256; // lowercase hex; empty when not computed
    // The input holds more than kLargestDocument bytes; the filter reads
    // only those (standard input is copied only so far).
    bool overLargest = false;
};

struct OpenedInput {
    std::unique_ptr<PosixHostFile> file;    // a file, or the spooled copy of a pipe
    std::unique_ptr<MemoryHostFile> memory; // or bytes held in memory
    InputFacts facts; // name and size; the digest only after DigestInput
    // What the filter and identification read.
    HostFile *host() const { return file ? file->get() : memory->get(); }
    // A file's size and modification time when it was opened, to tell
    // whether it changed while it was read; not kept for a spooled input.
    bool stamped = false;
    uint64_t stampSize = 0;
    int64_t stampModifiedNs = 0;
};

// Opens `name` for the filter. Standard input, and any other input that
// cannot seek (a pipe, a terminal, /dev/stdin), is copied to an unnamed
// temporary file first, since the filter seeks. Throws HostFileError naming
// the input and the reason. When `cancel` is raised during that copy, the
// copy stops where it is, and later reads of the file fail, so that a drive
// given the same flag gives the document up without waiting for the input's
// end. The copy lives in TMPDIR (or /tmp) and ends at kLargestDocument bytes.
OpenedInput OpenInput(const std::string &name, const std::atomic<bool> *cancel = nullptr);
// The file at `path`, whatever its name: "-" too is a file here.
OpenedInput OpenFileInput(const std::string &path, const std::atomic<bool> *cancel = nullptr);
// Bytes held in memory, named `name` in messages; at most kLargestDocument
// of them are read.
OpenedInput OpenBytesInput(std::vector<uint8_t> bytes, std::string name);

// Sets facts.sha256 to the digest of the input, read through the input's
// own descriptor; the filter sets its own position before each of its
// reads. Throws HostFileError when the input cannot be read. When `cancel`
// is raised midway, it stops, leaves facts.sha256 empty and returns false.
// A build without libcrypto has no digest: facts.sha256 stays empty.
bool DigestInput(OpenedInput &input, const std::atomic<bool> *cancel = nullptr);

// Whether a file input's size or modification time differs from when it was
// opened: it was rewritten or cut while it was read.
bool InputChanged(const OpenedInput &input);

// What to tell the user of an input over kLargestDocument bytes (what was
// left unread), after its name; empty for any other input.
std::string UnreadWarning(const InputFacts &facts);

} // namespace swhost

#endif
