// The output forms of a drive.
#ifndef SWHOST_SINKS_H
#define SWHOST_SINKS_H

#include "swhost/sink.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace swhost {

// The host trace: one line per routine call and drive event, in the fixed
// form that conformance tests compare.
class TraceSink : public Sink {
public:
    explicit TraceSink(std::ostream &out) : out_(out) {}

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

private:
    std::ostream &out_;
};

// Plain text: characters as bytes, OutSpecial 6 as a space, 1 as a tab,
// every OutBreak as a newline; the rest is dropped.
class TextSink : public Sink {
public:
    explicit TextSink(std::ostream &out) : out_(out) {}

    void OutChar(int32_t code) override;
    void OutSpecial(int32_t code) override;
    void OutBreak(int32_t kind, int32_t zero) override;

private:
    std::ostream &out_;
};

// A text for the inside of a trace's quotes: bytes 0x20..0x7E stand for
// themselves except '"' and '\', every other byte is \xHH (lowercase).
std::string EscapeTraceName(std::string_view bytes);

enum class OutputFormat { kText, kTrace };

// "text" / "trace" -> the format; nullopt for any other name.
std::optional<OutputFormat> ParseOutputFormat(std::string_view name);
std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out);

} // namespace swhost

#endif
