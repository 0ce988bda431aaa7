// The command line of swconv.
#ifndef SWCONV_COMMAND_LINE_H
#define SWCONV_COMMAND_LINE_H

#include <swhost/convert.h>
#include <swhost/drive.h>
#include <swhost/writers.h>

#include <string>
#include <vector>

namespace swconv {

// The exit statuses; docs/swconv.md has the table.
enum ExitStatus {
    kExitOk = 0,
    kExitSomeFailed = 1, // several documents, and at least one failed
    kExitUsage = 2,
    kExitRunaway = 3,    // the filter did not end the document
    kExitRefused = 4,    // the filter refused the document
    kExitInput = 5,      // an input cannot be read
    kExitLibrary = 6,    // the filter library cannot be loaded
    kExitOutput = 7,     // an output cannot be written
    kExitNotDocument = 8, // an input is not a document (identification)
    kExitOutputIsInput = 9, // an output would have been an input itself: refused
    kExitNoMemory = 10,   // memory ran out
    kExitInterrupted = 130,
};

enum class Action { kConvert, kIdentify, kInfo, kHelp, kVersion, kListFormats, kListEncodings };

struct CommandLine {
    Action action = Action::kConvert;
    swhost::OutputFormat format = swhost::OutputFormat::kText;
    swhost::OutputOptions outputOptions;
    swhost::DriveOptions drive;
    std::string library;             // empty: the default beside the executable
    std::vector<std::string> inputs; // "-" is standard input; none given: "-"
    std::string filesFrom;           // a list of inputs, "-" for standard input
    bool nullSeparated = false;      // --null: the list's paths end at NUL bytes
    std::string output;              // -o: one output file; empty: standard output
    std::string outputDir;           // -O: every output into this folder
    std::string report;              // --report: JSON lines, one per document
    bool recursive = false;
    bool force = false;
    bool skipExisting = false;
    bool quiet = false;
    bool anyFile = false;       // convert inputs that are no document too
    bool nonDocumentsOk = false; // inputs that are no document are told and counted, not failed
    bool formatGiven = false;   // -t was named
    bool json = false;          // --identify: JSON lines
    bool encodingGiven = false; // -e was named
    bool breakValueGiven = false;
    bool pandocApiGiven = false;   // --pandoc-api was named
    bool compressionGiven = false; // --compression was named
    bool paperGiven = false;       // --paper was named
    unsigned jobs = 0; // 0: one per processor

    // What each input is converted with.
    swhost::ConversionRequest Request() const {
        swhost::ConversionRequest request;
        request.format = format;
        request.output = outputOptions;
        request.drive = drive;
        request.anyFile = anyFile;
        return request;
    }
};

// Parses argv; on a usage error returns false with a one-line message.
bool ParseCommandLine(int argc, char **argv, CommandLine *line, std::string *error);

// The text of --help, with the formats this build has and the encodings of
// the table.
std::string HelpText();

} // namespace swconv

#endif
