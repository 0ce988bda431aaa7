// The host trace (docs/host-trace.md): one line per routine call and drive
// event, in the fixed form that conformance tests compare.
#ifndef SWHOST_TRACE_H
#define SWHOST_TRACE_H

#include "swhost/drive.h"
#include "swhost/filter_info.h"
#include "swhost/sink.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace swhost {

class OutputBuffer;

class TraceWriter final : public Sink {
public:
    explicit TraceWriter(std::ostream &out);
    ~TraceWriter() override;

    void OutChar(int32_t code) override;
    void OutSpecial(int32_t code) override;
    void OutCharSize(int32_t size) override;
    void OutTabStop(const TabStopRecord *stop) override;
    void OutBreak(int32_t kind, int32_t zero) override;
    void OutSectionStart(int32_t a, int32_t b, int32_t c) override;
    void OutFontChange(int32_t font) override;
    void OutSpacing(int32_t a, int32_t b, int32_t c, int32_t d) override;
    void OutFontTableStart() override;
    void OutFontTableEntry(int32_t font, int32_t one, const char *name) override;
    void OutFontTableEnd() override;
    void OutSetting(int32_t selector, int32_t a, int32_t b, int32_t c) override;
    void BadUser(const char *routine, uint32_t user1, uint32_t user2) override;
    void FileInfoWritten(const FileInfo &info, bool clobbered) override;
    void StreamReadReturned(uint16_t result) override;
    void Revisit(size_t index) override;
    void EndDocument() override;
    DriveResult DriveFrom(const FilterLibrary &filter, HostFile *file, const DriveOptions &options) override;

private:
    std::unique_ptr<OutputBuffer> out_;
};

// Drive (swhost/drive.h) into a trace writer, calling it as a TraceWriter.
DriveResult Drive(const FilterLibrary &filter, HostFile *file, TraceWriter &trace, const DriveOptions &options = {});

} // namespace swhost

#endif
