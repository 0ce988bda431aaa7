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

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

// kOdt, kDocx and kEpub are built only where their libraries are found
// (OutputFormats() lists what this build has).
enum class OutputFormat { kText, kHtml, kMarkdown, kJson, kPandoc, kTrace, kOdt, kDocx, kEpub };

// The pandoc JSON API to write: 1.22 is read by pandoc 2.x (2.11 to 2.19,
// Debian 12's 2.17), 1.23 by pandoc 3.x.
enum class PandocApi { k1_22, k1_23 };

struct OutputOptions {
    Encoding encoding = Encoding::kCp437;
    bool expandTabs = false; // text: tabs as spaces to the ruler's stops
    // The outputs with paragraphs keep every line break instead of joining
    // the lines of a paragraph (swhost/paragraphs.h).
    bool keepLines = false;
    PandocApi pandocApi = PandocApi::k1_22;
    // A title for the outputs that can carry one; empty: none (html names
    // its page after the input).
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
    const char *description; // one line for --list-output-formats
    bool showsDigest;        // writes the input's SHA-256, so it must be known first
    bool isPackage = false;  // a zip package (odt, docx, epub): binary, written whole at the end
};

// Every output format, text first.
const std::vector<OutputFormatInfo> &OutputFormats();
const OutputFormatInfo &FormatInfo(OutputFormat format);
// A name of OutputFormats() -> the format; nullopt for any other name.
std::optional<OutputFormat> ParseOutputFormat(std::string_view name);

// The encoding a format's text is decoded in: `raw` only where bytes may
// pass untouched (text, markdown, trace), latin1 in its place elsewhere.
Encoding TextEncodingFor(OutputFormat format, Encoding requested);

// The writer of a document format (not the trace, which is no document).
std::unique_ptr<DocumentWriter> MakeWriter(OutputFormat format, std::ostream &out, const OutputOptions &options = {});
// A Sink that writes `format` to `out`: the trace writer, or a line
// assembler with the format's writer. For tests and hosts that report calls
// one by one; a conversion of a file goes through ConvertInput.
std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out, const OutputOptions &options = {});

} // namespace swhost

#endif
