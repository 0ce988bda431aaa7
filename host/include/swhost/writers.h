// The output formats and their writers. Each writer writes a document as
// its pieces arrive (docs/format-*.md), through a buffer of its own, so that
// memory does not grow with the document.
#ifndef SWHOST_WRITERS_H
#define SWHOST_WRITERS_H

#include "swhost/code_page.h"
#include "swhost/document.h"
#include "swhost/identify.h"
#include "swhost/input.h"
#include "swhost/sink.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

// What a format can do. swconv's checks and messages, the terminal guard,
// the batch, the Python package, the tests and the fuzzers all ask these.
enum FormatTrait : uint32_t {
    kParagraphs = 1u << 0,   // lines are joined into paragraphs (--keep-lines keeps them)
    kTitled = 1u << 1,       // carries a title (--title)
    kJoinable = 1u << 2,     // the outputs of several inputs can follow each other in one stream
    kBytesPass = 1u << 3,    // text bytes may pass undecoded (-e raw); elsewhere raw decodes as latin1
    kBinary = 1u << 4,       // not text: never written to a terminal
    kZipPackage = 1u << 5,   // a zip package of parts
    kShowsDigest = 1u << 6,  // shows the input's SHA-256 and identification, so both come first
    kShowsCalls = 1u << 7,   // the filter's calls themselves: nothing decoded (-e), positions revisited (--revisit)
    kTabsAsSpaces = 1u << 8, // tabs can be laid out with spaces (--expand-tabs)
    kPandocModel = 1u << 9,  // pandoc's document model, in either of its APIs (--pandoc-api)
    kPaged = 1u << 10,       // set on pages of a paper size (--paper): the page, or its print
};

// Every output format, one row each, text first:
//   ROW(Identifier, name as --to takes it, extension of outputs named after their input,
//       media type, traits, description for --list-output-formats)
// The row's writer is the file writers/NAME.cpp, which defines its sink
// factory (kIdentifierSink). A format whose libraries the build lacks has a
// null factory there and is left out of OutputFormats().
#define SWHOST_OUTPUT_FORMATS(ROW)                                                                                    \
    ROW(Text, "text", ".txt", "text/plain; charset=utf-8", kJoinable | kBytesPass | kTabsAsSpaces,                    \
        "the document's lines as UTF-8 text (the default)")                                                           \
    ROW(Html, "html", ".html", "text/html; charset=utf-8", kParagraphs | kTitled | kPaged,                            \
        "a standalone HTML page with the document's fonts and layout")                                                \
    ROW(Markdown, "markdown", ".md", "text/markdown; charset=utf-8", kParagraphs | kJoinable | kBytesPass,            \
        "CommonMark paragraphs with emphasis (docs/format-markdown.md)")                                              \
    ROW(Gfm, "gfm", ".md", "text/markdown; charset=utf-8", kParagraphs | kJoinable | kBytesPass,                      \
        "GitHub-flavoured markdown: rows set with tabs as pipe tables (docs/format-markdown.md)")                     \
    ROW(Json, "json", ".json", "application/json", kShowsDigest, "the document model as JSON (docs/format-json.md)")  \
    ROW(Pandoc, "pandoc", ".pandoc.json", "application/json", kParagraphs | kTitled | kPandocModel,                   \
        "pandoc's JSON document model, for pandoc -f json (docs/format-pandoc.md)")                                   \
    ROW(Trace, "trace", ".trace", "text/plain; charset=utf-8", kJoinable | kBytesPass | kShowsCalls,                  \
        "every call the filter makes, one per line")                                                                  \
    ROW(Odt, "odt", ".odt", "application/vnd.oasis.opendocument.text",                                               \
        kParagraphs | kTitled | kBinary | kZipPackage | kPaged,                                                       \
        "an OpenDocument text file with the document's layout (docs/format-odt.md)")                                  \
    ROW(Docx, "docx", ".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",             \
        kParagraphs | kTitled | kBinary | kZipPackage | kPaged,                                                       \
        "a Word document with the document's layout (docs/format-docx.md)")                                           \
    ROW(Epub, "epub", ".epub", "application/epub+zip", kParagraphs | kTitled | kBinary | kZipPackage,                 \
        "an EPUB 3 book of the document's paragraphs (docs/format-epub.md)")                                         \
    ROW(Pdf, "pdf", ".pdf", "application/pdf", kParagraphs | kTitled | kBinary | kPaged,                             \
        "the document's pages as printed, searchable (docs/format-pdf.md)")

#define SWHOST_FORMAT_ENUMERATOR(identifier, ...) k##identifier,
enum class OutputFormat { SWHOST_OUTPUT_FORMATS(SWHOST_FORMAT_ENUMERATOR) };
#undef SWHOST_FORMAT_ENUMERATOR

// The pandoc JSON API to write: 1.22 is read by pandoc 2.x (2.11 to 2.19,
// Debian 12's 2.17), 1.23 by pandoc 3.x.
enum class PandocApi { k1_22, k1_23 };

// How the zip packages (kZipPackage) are compressed: fast, the default, or
// small, at several times the time (docs/performance.md).
enum class Compression { kFast, kSmall };
// "fast", "small" -> the choice; nullopt for any other name.
std::optional<Compression> ParseCompression(std::string_view name);
const char *CompressionName(Compression compression);
// The paper the paged formats are set on (kPaged). US Letter is the
// default: it holds the documents' 7.5 inches of text with half-inch
// margins, as every output had it (docs/swconv.md, "Paper").
enum class Paper { kLetter, kA4 };
// "letter", "a4"; and back: nullopt for any other name.
const char *PaperName(Paper paper);
std::optional<Paper> ParsePaper(std::string_view name);

struct OutputOptions {
    Encoding encoding = Encoding::kCp437;
    bool expandTabs = false; // kTabsAsSpaces: tabs as spaces to the ruler's stops
    // kParagraphs: keep every line break instead of joining the lines of a
    // paragraph (swhost/paragraphs.h).
    bool keepLines = false;
    PandocApi pandocApi = PandocApi::k1_22;
    Compression compression = Compression::kFast; // kZipPackage
    Paper paper = Paper::kLetter; // kPaged
    // kTitled: a title; empty: none (html names its page after the input).
    std::string title;
    // What outputs that describe their source show of it (json all of it,
    // pandoc and html the name).
    InputFacts input;
    // What identification said of the input, for the outputs that show it
    // (json); none: not identified.
    std::optional<Identification> identification;
};

struct OutputFormatInfo {
    OutputFormat format;
    const char *name;        // as given to --to
    const char *extension;   // of output files named after their input, with the dot
    const char *mediaType;   // its Content-Type
    uint32_t traits;         // FormatTrait bits
    const char *description; // one line for --list-output-formats
    bool Has(FormatTrait trait) const { return (traits & trait) != 0; }
};

// Every output format this build has, text first.
const std::vector<OutputFormatInfo> &OutputFormats();
// Throws std::invalid_argument for a format this build lacks.
const OutputFormatInfo &FormatInfo(OutputFormat format);
// A name of OutputFormats() -> the format; nullopt for any other name.
std::optional<OutputFormat> ParseOutputFormat(std::string_view name);
// The names of the formats that have `trait`, for messages: "html, pandoc or odt".
std::string FormatNamesWith(FormatTrait trait);

// The encoding a format's text is decoded in: `raw` only where bytes may
// pass untouched (kBytesPass), latin1 in its place elsewhere.
Encoding TextEncodingFor(OutputFormat format, Encoding requested);

// A Sink that writes `format` to `out`: the format's writer behind a line
// assembler, or the trace writer. Driving it (Sink::DriveFrom) takes the
// receiver's own fast path. A conversion of an input goes through
// ConvertDocument (swhost/convert.h); this is for tests and hosts that
// report calls one by one.
// Throws std::runtime_error where the format's writer cannot be had
// (WriterUnavailable).
std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out, const OutputOptions &options = {});

// Why the writer of `format` cannot be had in this process, empty when it
// can. pdf's is a module loaded on first use (docs/architecture.md): this
// loads it, once, and tells when it is missing, does not load or is of
// another build. The format stays in OutputFormats() all the same.
std::string WriterUnavailable(OutputFormat format);

} // namespace swhost

#endif
