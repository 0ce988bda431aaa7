// The drive: one document through the filter, call by call, reported to a
// Sink. The order of calls is the host trace's contract.
#ifndef SWHOST_DRIVE_H
#define SWHOST_DRIVE_H

#include "swhost/filter_library.h"
#include "swhost/sink.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace swhost {

// The user words the drive installs; every routine must receive them.
constexpr uint32_t kUser1 = 0x55AA0001;
constexpr uint32_t kUser2 = 0x55AA0002;
// The word at byte 0 of the FileInfo, which the filter must leave alone.
constexpr uint32_t kFileInfoMarker = 0xDEADBEEF;
// VwStreamRead calls short of the end after which a filter counts as stuck:
// this many, and kMaxReadsPerByte more for each byte of the input. A read
// that returns short of the end has ended at least one line, and a line
// takes at least one byte, so no document comes near the bound, while a
// filter that loops is still stopped.
constexpr uint64_t kDefaultMaxReads = 10'000'000;
constexpr uint64_t kMaxReadsPerByte = 4;
// Routine calls (a character counted by the UTF-8 bytes it makes) after
// which a document counts as stuck: this many, and kMaxCallsPerByte more
// for each byte of the input the filter has reached. A byte makes at most a
// dozen calls (a ruler reference announces up to 30 stops in 3 bytes), so
// only a filter that reads the same bytes again and again comes near it: one
// whose host refuses the seek back from a ruler it looked up.
constexpr uint64_t kDefaultMaxCalls = 10'000'000;
constexpr uint64_t kMaxCallsPerByte = 64;

struct DriveOptions {
    // Every breakEvery-th OutBreak within one VwStreamRead call returns
    // breakValue, the others 0; 0 means OutBreak always returns 0.
    uint32_t breakEvery = 0;
    uint32_t breakValue = 1;
    // Save a position after VwStreamSection and after every VwStreamRead
    // that did not end the document; when the document has ended, go back
    // to each in turn for one VwStreamRead.
    bool revisit = false;
    uint64_t maxReads = kDefaultMaxReads;
    uint64_t maxCalls = kDefaultMaxCalls;
    // The input's size, which raises the bounds by kMaxReadsPerByte and
    // kMaxCallsPerByte a byte (the calls' bound at least by the bytes read).
    uint64_t inputBytes = 0;
    // When set and true, the drive gives up the document: the OutBreak in
    // progress stops the read, and the drive returns kCancelled.
    const std::atomic<bool> *cancel = nullptr;
};

enum class DriveStatus {
    kOk,
    kNoBlock,  // VwAllocProc gave null
    kNoReader, // VwLocalUp gave a null reader
    kRunaway,  // ReadBound(options) VwStreamRead calls without the end of the document, or more
               // routine calls than CallBound allows
    kCancelled, // DriveOptions::cancel was raised
    kInputChanged, // ConvertInput: the file changed while it was read
};

// The VwStreamRead calls short of the end that the drive allows.
inline uint64_t ReadBound(const DriveOptions &options) {
    return options.maxReads + kMaxReadsPerByte * options.inputBytes;
}
// The routine calls the drive allows when the filter has read up to byte
// `reached` of the input; past them the read in progress is stopped (OutBreak
// answers 1, and reads of the file fail) and the drive gives kRunaway.
inline uint64_t CallBound(const DriveOptions &options, uint64_t reached) {
    return options.maxCalls + kMaxCallsPerByte * (reached > options.inputBytes ? reached : options.inputBytes);
}

struct DriveResult {
    DriveStatus status = DriveStatus::kOk;
    std::string error; // one line for the user; empty when ok
    bool ok() const { return status == DriveStatus::kOk; }
};

// Runs the whole document sequence of VwAllocProc .. VwFreeProc over `file`.
// Several drives may run at once on different threads (each finds its own
// session through a thread-local pointer), each with its own file and sink.
// An exception from the sink ends the document: the block and reader are
// released and the exception is rethrown.
DriveResult Drive(const FilterLibrary &filter, HostFile *file, Sink &sink,
                  const DriveOptions &options = {});
// The line assembler (swhost/document.h) and the trace writer
// (swhost/trace.h) have overloads of their own, which call them as their own
// types: no virtual call per routine call.

} // namespace swhost

#endif
