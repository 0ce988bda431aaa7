// The output forms of a drive.
#ifndef SWHOST_SINKS_H
#define SWHOST_SINKS_H

#include "swhost/code_page.h"
#include "swhost/document_model.h"
#include "swhost/sink.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

enum class OutputFormat { kText, kHtml, kMarkdown, kJson, kPandoc, kTrace };

// What is known of the input apart from what the filter reports; outputs
// that describe their source take it from here (json all of it, pandoc the
// name as its title).
struct InputFacts {
    std::string name;   // as the user named it; "-" for standard input
    uint64_t size = 0;  // bytes
    std::string sha256; // lowercase hex; empty when not known
};

struct SinkOptions {
    Encoding encoding = Encoding::kCp437;
    bool expandTabs = false; // text: tabs as spaces to the ruler's stops
    InputFacts input;
};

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

// Plain text: one line per paragraph, decoded to UTF-8 (see
// docs/format-text.md). Tabs are tab characters, or with expandTabs spaces up to
// the next stop of the paragraph's ruler; fields are the placeholders
// {page}, {date} and {time}.
class TextSink : public DocumentCollector {
public:
    TextSink(std::ostream &out, const SinkOptions &options)
        : DocumentCollector(options.encoding), out_(out), expandTabs_(options.expandTabs) {}

protected:
    void Finish(const DocumentModel &model) override;

private:
    std::ostream &out_;
    bool expandTabs_;
};

// A text for the inside of a trace's quotes: bytes 0x20..0x7E stand for
// themselves except '"' and '\', every other byte is \xHH (lowercase).
std::string EscapeTraceName(std::string_view bytes);

struct OutputFormatInfo {
    OutputFormat format;
    const char *name;        // as given to --to
    const char *extension;   // of output files named after their input, with the dot
    const char *description; // one line for --list-output-formats
};

// Every output format, text first.
const std::vector<OutputFormatInfo> &OutputFormats();
const OutputFormatInfo &FormatInfo(OutputFormat format);
// A name of OutputFormats() -> the format; nullopt for any other name.
std::optional<OutputFormat> ParseOutputFormat(std::string_view name);
std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out, const SinkOptions &options = {});

} // namespace swhost

#endif
