/*
 * Writes the calls a filter makes as lines of text: the routine's name, then its arguments as
 * plain numbers in the order given, with names escaped and put in quotes. The lines gather in an
 * OutputBuffer over the caller's stream, and EndDocument flushes it. Drive and DriveFrom both run
 * a filter through detail::DriveWith with this writer as the receiver. The factory at the end
 * gives the format table the same writer as a Sink.
 */
#include "swhost/trace.h"

#include "../filter/drive_with.h"
#include "output_buffer.h"
#include "writer_factories.h"

#include <cstring>

namespace swhost {

TraceWriter::TraceWriter(std::ostream &out) : out_(std::make_unique<OutputBuffer>(out)) {}

// Defined where OutputBuffer is a complete type, which the unique_ptr needs to delete it.
TraceWriter::~TraceWriter() = default;

void TraceWriter::OutChar(int32_t code) { *out_ << "OutChar " << code << '\n'; }

void TraceWriter::OutSpecial(int32_t code) { *out_ << "OutSpecial " << code << '\n'; }

void TraceWriter::OutCharSize(int32_t size) { *out_ << "OutCharSize " << size << '\n'; }

void TraceWriter::OutTabStop(const TabStopRecord *stop) {
    // A null record is a filter fault; the line stays recognisable.
    if (stop == nullptr) {
        *out_ << "OutTabStop null\n";
        return;
    }
    *out_ << "OutTabStop " << stop->kind << ' ' << stop->fillChar << ' ' << stop->zero << ' ' << stop->position
          << '\n';
}

void TraceWriter::OutBreak(int32_t kind, int32_t zero) { *out_ << "OutBreak " << kind << ' ' << zero << '\n'; }

void TraceWriter::OutSectionStart(int32_t a, int32_t b, int32_t c) {
    *out_ << "OutSectionStart " << a << ' ' << b << ' ' << c << '\n';
}

void TraceWriter::OutFontChange(int32_t font) { *out_ << "OutFontChange " << font << '\n'; }

void TraceWriter::OutSpacing(int32_t a, int32_t b, int32_t c, int32_t d) {
    *out_ << "OutSpacing " << a << ' ' << b << ' ' << c << ' ' << d << '\n';
}

void TraceWriter::OutFontTableStart() { *out_ << "OutFontTableStart\n"; }

void TraceWriter::OutFontTableEntry(int32_t font, int32_t one, const char *name) {
    *out_ << "OutFontTableEntry " << font << ' ' << one << ' ';
    // A missing name is the bare word null; a font really named null stands in quotes, so the two
    // lines differ.
    if (name == nullptr)
        *out_ << "null\n";
    else
        *out_ << '"' << EscapeTraceName(name) << "\"\n";
}

void TraceWriter::OutFontTableEnd() { *out_ << "OutFontTableEnd\n"; }

void TraceWriter::OutSetting(int32_t selector, int32_t a, int32_t b, int32_t c) {
    *out_ << "OutSetting " << selector << ' ' << a << ' ' << b << ' ' << c << '\n';
}

// The user values are shown as signed numbers: 0xFFFFFFFF is written as -1.
void TraceWriter::BadUser(const char *routine, uint32_t user1, uint32_t user2) {
    *out_ << "BadUser " << routine << ' ' << static_cast<int32_t>(user1) << ' ' << static_cast<int32_t>(user2) << '\n';
}

void TraceWriter::FileInfoWritten(const FileInfo &info, bool clobbered) {
    // The name may fill its array with no terminating zero, so the search for its end stops at the
    // array's size.
    size_t length = strnlen(info.formatName, sizeof info.formatName);
    *out_ << "FileInfo " << static_cast<int32_t>(info.formatTag) << " \""
          << EscapeTraceName(std::string_view(info.formatName, length)) << "\"\n";
    if (clobbered)
        *out_ << "FileInfo clobbered\n";
}

// Widened without a sign: 0xFFFF is written as 65535, not -1.
void TraceWriter::StreamReadReturned(uint16_t result) {
    *out_ << "VwStreamRead -> " << static_cast<uint32_t>(result) << '\n';
}

void TraceWriter::Revisit(size_t index) { *out_ << "Revisit " << static_cast<uint64_t>(index) << '\n'; }

void TraceWriter::EndDocument() { out_->Flush(); }

DriveResult Drive(const FilterLibrary &filter, HostFile *file, TraceWriter &trace, const DriveOptions &options) {
    return detail::DriveWith(filter, file, trace, options);
}

DriveResult TraceWriter::DriveFrom(const FilterLibrary &filter, HostFile *file, const DriveOptions &options) {
    return Drive(filter, file, *this, options);
}

namespace {

// The options go unread: the trace shows codes as numbers, so neither encoding nor layout matters
// to it.
std::unique_ptr<Sink> MakeTraceSink(std::ostream &out, const OutputOptions &) {
    return std::make_unique<TraceWriter>(out);
}

} // namespace

// A const at namespace scope is private to its source file unless declared extern, so the
// declaration in writer_factories.h is what lets the format table link to this.
const SinkFactory kTraceSink = &MakeTraceSink;

} // namespace swhost
