/*
 * Ties each output format built into the host to its description and to the function that makes
 * its writer, in one table that listing, name parsing and writer creation read. MakeSink starts
 * the output: it settles the text encoding, makes the writer and puts a LineAssembler in front of
 * it. The trace has a row, so it can be listed and parsed, but its sink is a TraceWriter with no
 * document writer behind it.
 */
#include "swhost/trace.h"
#include "swhost/writers.h"

#include "writer_factories.h"

#include <stdexcept>

namespace swhost {

namespace {

struct FormatEntry {
    OutputFormatInfo info;
    std::unique_ptr<DocumentWriter> (*make)(std::ostream &, const OutputOptions &); // null for the trace
};

const std::vector<FormatEntry> &FormatTable() {
    // Built on the first call and never changed, so references into it stay valid. A row under an
    // #ifdef exists only when its writer is built in, and row order is the order callers see in
    // OutputFormats.
    static const std::vector<FormatEntry> table = {
        {{OutputFormat::kText, "text", ".txt", "the document's lines as UTF-8 text (the default)", false}, &MakeTextWriter},
        {{OutputFormat::kHtml, "html", ".html", "a standalone HTML page with the document's fonts and layout", false},
         &MakeHtmlWriter},
        {{OutputFormat::kMarkdown, "markdown", ".md", "CommonMark paragraphs with emphasis (docs/format-markdown.md)",
          false},
         &MakeMarkdownWriter},
        {{OutputFormat::kJson, "json", ".json", "the document model as JSON (docs/format-json.md)", true},
         &MakeJsonWriter},
        {{OutputFormat::kPandoc, "pandoc", ".pandoc.json",
          "pandoc's JSON document model, for pandoc -f json (docs/format-pandoc.md)", false},
         &MakePandocWriter},
        {{OutputFormat::kTrace, "trace", ".trace", "every call the filter makes, one per line", false}, nullptr},
#ifdef SWHOST_HAVE_ODT
        {{OutputFormat::kOdt, "odt", ".odt", "an OpenDocument text file with the document's layout (docs/format-odt.md)",
          false, true},
         &MakeOdtWriter},
#endif
#ifdef SWHOST_HAVE_DOCX
        {{OutputFormat::kDocx, "docx", ".docx", "a Word document with the document's layout (docs/format-docx.md)",
          false, true},
         &MakeDocxWriter},
#endif
#ifdef SWHOST_HAVE_EPUB
        {{OutputFormat::kEpub, "epub", ".epub", "an EPUB 3 book of the document's paragraphs (docs/format-epub.md)",
          false, true},
         &MakeEpubWriter},
#endif
    };
    return table;
}

const FormatEntry &EntryOf(OutputFormat format) {
    for (const FormatEntry &entry : FormatTable())
        if (entry.info.format == format)
            return entry;
    // Reached when a format has no row, such as kEpub in a build without SWHOST_HAVE_EPUB.
    throw std::invalid_argument("output format not built into this host");
}

} // namespace

const std::vector<OutputFormatInfo> &OutputFormats() {
    // Copied from the table once; later calls return the same list.
    static const std::vector<OutputFormatInfo> formats = [] {
        std::vector<OutputFormatInfo> list;
        for (const FormatEntry &entry : FormatTable())
            list.push_back(entry.info);
        return list;
    }();
    return formats;
}

const OutputFormatInfo &FormatInfo(OutputFormat format) { return EntryOf(format).info; }

// The match is exact and case-sensitive: "html" gives kHtml, while "HTML" and ".html" give
// nullopt, as does "odt" where that row is not built in.
std::optional<OutputFormat> ParseOutputFormat(std::string_view name) {
    for (const FormatEntry &entry : FormatTable())
        if (name == entry.info.name)
            return entry.info.format;
    return std::nullopt;
}

// Text, markdown and trace keep the requested encoding; the others, such as kJson, get what
// UnicodeEncodingFor makes of it.
Encoding TextEncodingFor(OutputFormat format, Encoding requested) {
    const bool bytesPass = format == OutputFormat::kText || format == OutputFormat::kMarkdown ||
                           format == OutputFormat::kTrace;
    return bytesPass ? requested : UnicodeEncodingFor(requested);
}

// The stream must outlive the writer, since a writer may keep a reference to it, as the epub one
// does.
std::unique_ptr<DocumentWriter> MakeWriter(OutputFormat format, std::ostream &out, const OutputOptions &options) {
    const FormatEntry &entry = EntryOf(format);
    if (entry.make == nullptr)
        throw std::invalid_argument("the trace is written by a TraceWriter, not a document writer");
    return entry.make(out, options);
}

std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out, const OutputOptions &options) {
    // Tested first because MakeWriter throws for the trace, whose row has a null factory.
    if (format == OutputFormat::kTrace)
        return std::make_unique<TraceWriter>(out);
    return std::make_unique<LineAssembler>(TextEncodingFor(format, options.encoding), MakeWriter(format, out, options));
}

} // namespace swhost
