// What a drive reports: every routine call of the filter and the drive's own
// events, in the order they happen. A sink turns them into one output form.
#ifndef SWHOST_SINK_H
#define SWHOST_SINK_H

#include <swfilter/swfilter.h>

#include <cstddef>
#include <cstdint>

namespace swhost {

class FilterLibrary;
struct DriveOptions;
struct DriveResult;

// Every method has an empty default, so a sink overrides what its output
// needs. Arguments arrive as the filter passed them, user words left out;
// pointers are valid only during the call. Methods may throw: the drive
// stops the document, cleans up and rethrows.
class Sink {
public:
    virtual ~Sink() = default;

    // Host output routines (numbers as in SwRoutineNumber).
    virtual void OutChar(int32_t /*code*/) {}
    virtual void OutSpecial(int32_t /*code*/) {}
    virtual void OutCharSize(int32_t /*size*/) {}
    virtual void OutTabStop(const TabStopRecord * /*stop, may be null*/) {}
    // The drive, not the sink, decides what OutBreak returns.
    virtual void OutBreak(int32_t /*kind*/, int32_t /*zero*/) {}
    virtual void OutSectionStart(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}
    virtual void OutFontChange(int32_t /*font*/) {}
    virtual void OutSpacing(int32_t /*a*/, int32_t /*b*/, int32_t /*c*/, int32_t /*d*/) {}
    virtual void OutFontTableStart() {}
    virtual void OutFontTableEntry(int32_t /*font*/, int32_t /*one*/, const char * /*name, may be null*/) {}
    virtual void OutFontTableEnd() {}
    virtual void OutSetting(int32_t /*selector*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}

    // A routine was called with user words other than those the drive set;
    // reported right after the routine's own method. `routine` is the
    // routine's name, e.g. "OutChar".
    virtual void BadUser(const char * /*routine*/, uint32_t /*user1*/, uint32_t /*user2*/) {}

    // Drive events.
    virtual void BeginDocument() {}
    // After VwStreamOpen; `clobbered` when the filter changed the word at
    // byte 0, which it must leave alone.
    virtual void FileInfoWritten(const FileInfo & /*info*/, bool /*clobbered*/) {}
    virtual void StreamReadReturned(uint16_t /*result*/) {}
    // Before the revisit of saved position `index` (0 for the first saved).
    virtual void Revisit(size_t /*index*/) {}
    // After the last VwStreamRead of a document that went through normally.
    virtual void EndDocument() {}

    // Drives `file` through the filter into this sink (swhost/drive.h). The
    // line assembler and the trace writer take drives that call them as
    // their own types, with no virtual call per character; any other sink
    // is called through its virtual methods.
    virtual DriveResult DriveFrom(const FilterLibrary &filter, HostFile *file, const DriveOptions &options);
};

} // namespace swhost

#endif
