/*
 * Ties each output format to its description and to the function that creates its sink, in one
 * table that the other functions read. Listing, lookup by name and sink creation therefore agree,
 * and a new format needs one entry here. Callers can turn a name into a format with
 * ParseOutputFormat, then pass that to MakeSink.
 */
#include "renderers.h"

#include <stdexcept>

namespace swhost {

namespace {

struct FormatEntry {
    OutputFormatInfo info;
    std::unique_ptr<Sink> (*make)(std::ostream &, const SinkOptions &);
};

// Built on first use and never changed afterwards, so references into it stay valid until the
// program exits. Its order is also the order OutputFormats lists.
const std::vector<FormatEntry> &FormatTable() {
    static const std::vector<FormatEntry> table = {
        {{OutputFormat::kText, "text", ".txt", "the document's lines as UTF-8 text (the default)"}, &MakeTextSink},
        {{OutputFormat::kHtml, "html", ".html", "a standalone HTML page with the document's fonts and layout"},
         &MakeHtmlSink},
        {{OutputFormat::kMarkdown, "markdown", ".md", "CommonMark paragraphs with emphasis (docs/format-markdown.md)"},
         &MakeMarkdownSink},
        {{OutputFormat::kJson, "json", ".json", "the document model as JSON (docs/format-json.md)"}, &MakeJsonSink},
        {{OutputFormat::kPandoc, "pandoc", ".pandoc.json", "pandoc's JSON document model, for pandoc -f json (docs/format-pandoc.md)"},
         &MakePandocSink},
        {{OutputFormat::kTrace, "trace", ".trace", "every call the filter makes, one per line"}, &MakeTraceSink},
    };
    return table;
}

const FormatEntry &EntryOf(OutputFormat format) {
    for (const FormatEntry &entry : FormatTable())
        if (entry.info.format == format)
            return entry;
    // Reached when the enum value has no table entry; FormatInfo and MakeSink pass this exception
    // on.
    throw std::invalid_argument("output format not built into this host");
}

} // namespace

const std::vector<OutputFormatInfo> &OutputFormats() {
    static const std::vector<OutputFormatInfo> formats = [] {
        std::vector<OutputFormatInfo> list;
        for (const FormatEntry &entry : FormatTable())
            list.push_back(entry.info);
        return list;
    }();
    return formats;
}

const OutputFormatInfo &FormatInfo(OutputFormat format) { return EntryOf(format).info; }

// The match is exact and case-sensitive: "json" is found, "JSON" gives nullopt.
std::optional<OutputFormat> ParseOutputFormat(std::string_view name) {
    for (const FormatEntry &entry : FormatTable())
        if (name == entry.info.name)
            return entry.info.format;
    return std::nullopt;
}

std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out, const SinkOptions &options) {
    return EntryOf(format).make(out, options);
}

// The options go unused, but the parameter is needed to fit the table's function pointer type.
std::unique_ptr<Sink> MakeTraceSink(std::ostream &out, const SinkOptions &) {
    return std::make_unique<TraceSink>(out);
}

} // namespace swhost
