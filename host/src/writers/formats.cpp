// The format table: the rows of SWHOST_OUTPUT_FORMATS (swhost/writers.h)
// with the sink factory each writer file defines.
#include "swhost/writers.h"

#include "writer_factories.h"

#include <stdexcept>

namespace swhost {

namespace {

// Pairs each output format's description with the factory that builds its sink, and turns option
// names into format, compression and paper values. Rows with a null factory are left out of the
// list and refused by lookup, so name parsing, trait listings and sink creation agree on what is
// available. MakeSink settles the text encoding from the format's traits, then calls the row's
// factory.
struct FormatEntry {
    OutputFormatInfo info;
    SinkFactory make; // null: not in this build
};

// One identifier yields both names: Html would give OutputFormat::kHtml and kHtmlSink, so
// enumerator and factory must be spelled alike.
#define SWHOST_FORMAT_ENTRY(identifier, name, extension, mediaType, traits, description)                       \
    {{OutputFormat::k##identifier, name, extension, mediaType, traits, description}, k##identifier##Sink},
const FormatEntry kEntries[] = {SWHOST_OUTPUT_FORMATS(SWHOST_FORMAT_ENTRY)};
#undef SWHOST_FORMAT_ENTRY

// The reference points into the static table, so callers may keep it; a row without a factory
// throws just as an unknown format does.
const FormatEntry &EntryOf(OutputFormat format) {
    for (const FormatEntry &entry : kEntries)
        if (entry.info.format == format && entry.make != nullptr)
            return entry;
    throw std::invalid_argument("output format not built into this host");
}

} // namespace

const std::vector<OutputFormatInfo> &OutputFormats() {
    static const std::vector<OutputFormatInfo> formats = [] {
        std::vector<OutputFormatInfo> list;
        for (const FormatEntry &entry : kEntries)
            if (entry.make != nullptr)
                list.push_back(entry.info);
        return list;
    }();
    return formats;
}

const OutputFormatInfo &FormatInfo(OutputFormat format) { return EntryOf(format).info; }

std::optional<OutputFormat> ParseOutputFormat(std::string_view name) {
    for (const OutputFormatInfo &info : OutputFormats())
        if (name == info.name)
            return info.format;
    return std::nullopt;
}

std::string FormatNamesWith(FormatTrait trait) {
    std::vector<const char *> names;
    for (const OutputFormatInfo &info : OutputFormats())
        if (info.Has(trait))
            names.push_back(info.name);
    std::string list;
    // One name stands alone, two give "a or b", three "a, b or c"; no match leaves the string
    // empty.
    for (size_t i = 0; i < names.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return list;
}

std::optional<Compression> ParseCompression(std::string_view name) {
    if (name == "fast")
        return Compression::kFast;
    if (name == "small")
        return Compression::kSmall;
    return std::nullopt;
}

const char *CompressionName(Compression compression) { return compression == Compression::kSmall ? "small" : "fast"; }

const char *PaperName(Paper paper) { return paper == Paper::kA4 ? "a4" : "letter"; }

std::optional<Paper> ParsePaper(std::string_view name) {
    // Comparing against PaperName keeps parsing and printing in step.
    for (const Paper paper : {Paper::kLetter, Paper::kA4})
        if (name == PaperName(paper))
            return paper;
    return std::nullopt;
}

Encoding TextEncodingFor(OutputFormat format, Encoding requested) {
    return FormatInfo(format).Has(kBytesPass) ? requested : UnicodeEncodingFor(requested);
}

std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out, const OutputOptions &options) {
    // The caller's options are const, so the encoding is replaced in a copy.
    OutputOptions decoded = options;
    decoded.encoding = TextEncodingFor(format, options.encoding);
    return EntryOf(format).make(out, decoded);
}

} // namespace swhost
