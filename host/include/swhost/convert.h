// Converting a document: the one call that swconv, the batch, the Python
// package and any embedder use. It opens the input, identifies it, accepts
// or refuses it, converts it and gathers the warnings:
//
//   swhost::ConversionRequest request;
//   request.format = swhost::OutputFormat::kHtml;
//   swhost::ConversionOutcome outcome =
//       swhost::ConvertDocument(filter, swhost::InputSource::Path("memo.sw"), request, std::cout);
//   if (!outcome.ok())
//       std::cerr << "memo.sw: " << outcome.reason << '\n';
//
// And for tests, one-call conversions of a document held in memory:
//
//   std::string trace = swhost::TraceOf(filter, {0x41, 0x42, 0xEE});
#ifndef SWHOST_CONVERT_H
#define SWHOST_CONVERT_H

#include "swhost/drive.h"
#include "swhost/filter_library.h"
#include "swhost/identify.h"
#include "swhost/input.h"
#include "swhost/writers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

// Where a document comes from.
struct InputSource {
    enum class Kind { kPath, kStandardInput, kBytes };
    Kind kind = Kind::kPath;
    std::string name;           // the path; "-" for standard input; for bytes, the name messages show
    std::vector<uint8_t> bytes; // kBytes

    // A file, whatever its name: "-" too.
    static InputSource Path(std::string path) { return {Kind::kPath, std::move(path), {}}; }
    static InputSource StandardInput() { return {Kind::kStandardInput, "-", {}}; }
    static InputSource Bytes(std::vector<uint8_t> bytes, std::string name) {
        return {Kind::kBytes, std::move(name), std::move(bytes)};
    }
    // As a user names inputs on a command line: "-" is standard input.
    static InputSource Named(std::string name) { return name == "-" ? StandardInput() : Path(std::move(name)); }
};

// Opens a source for the filter (swhost/input.h says how each kind is read).
// Throws HostFileError naming the input and the reason.
OpenedInput OpenSource(const InputSource &source, const std::atomic<bool> *cancel = nullptr);

struct ConversionRequest {
    OutputFormat format = OutputFormat::kText;
    OutputOptions output;
    DriveOptions drive; // its cancel flag also ends the reading of the input and its digest
    bool anyFile = false; // convert inputs that identification takes for no document too
};

enum class ConversionStatus {
    kConverted,
    kNotDocument,  // identification found no document, and anyFile was not set: nothing was written
    kUnreadable,   // the input cannot be opened or read
    kFilterFailed, // the filter refused the document or did not end it (driveStatus says which)
    kInputChanged, // the file changed while it was read: the output is not to be kept
    kOutputFailed, // the output could not be opened or written
    kCancelled,    // the request's cancel flag was raised
};

// "converted", "not-document", "unreadable", "filter-failed", "input-changed",
// "output-failed", "cancelled"
const char *ConversionStatusName(ConversionStatus status);

struct ConversionOutcome {
    ConversionStatus status = ConversionStatus::kConverted;
    // One line saying what went wrong, in no tool's words; empty when converted.
    std::string reason;
    // What identification said, once the input was read.
    std::optional<Identification> identification;
    // Converted, but: damaged, or more than a document can hold.
    std::vector<std::string> warnings;
    DriveStatus driveStatus = DriveStatus::kOk;
    InputFacts facts; // name and size, once opened
    bool ok() const { return status == ConversionStatus::kConverted; }
};

// Gives the stream an accepted input is written to; asked for once, after
// identification has accepted the input and before anything is written. It
// may throw (an OutputError, say): the outcome is then kOutputFailed with the
// exception's message.
using OutputOpener = std::function<std::ostream &()>;

// The one conversion: opens `source`, identifies it, refuses a non-document
// (unless anyFile), converts it in the request's format into the stream the
// opener gives, and tells what happened. The stream is flushed; its failure
// is kOutputFailed. Only std::bad_alloc and the opener's own exceptions of
// other kinds than std::exception pass through.
ConversionOutcome ConvertDocument(const FilterLibrary &filter, const InputSource &source,
                                  const ConversionRequest &request, const OutputOpener &open);
ConversionOutcome ConvertDocument(const FilterLibrary &filter, const InputSource &source,
                                  const ConversionRequest &request, std::ostream &out);
// The same over an input opened already.
ConversionOutcome ConvertDocument(const FilterLibrary &filter, OpenedInput &input, const ConversionRequest &request,
                                  const OutputOpener &open);

// Makes the sink an accepted input is driven into, in place of the
// request's format's: for callers that take the document's pieces
// themselves (the Python package's stream of paragraphs). The options are
// the request's, with the input's facts and identification; the warnings
// are those known before the drive (a damaged input, one too large).
using SinkMaker =
    std::function<std::unique_ptr<Sink>(const OutputOptions &options, const std::vector<std::string> &warnings)>;
ConversionOutcome ConvertDocument(const FilterLibrary &filter, OpenedInput &input, const ConversionRequest &request,
                                  const SinkMaker &make);

// ---- Without identification: the document in a HostFile, for tests ----

struct Conversion {
    std::string output; // all the writer wrote, also when the drive failed
    DriveResult result;
};

// Drives `bytes` (through a MemoryHostFile) into the sink of `format`.
Conversion Convert(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                   const DriveOptions &options = {}, const OutputOptions &outputOptions = {});

// The document in `file` into `out`, in `format`, written as the filter's
// calls arrive.
DriveResult ConvertFile(const FilterLibrary &filter, HostFile *file, OutputFormat format,
                        const OutputOptions &outputOptions, const DriveOptions &options, std::ostream &out);

// One JSON object on one line, for tools that list what their inputs are:
// {"input":NAME,"size":N,"verdict":"damaged","reasons":[{"offset":N,"reason":TEXT}]}
std::string IdentificationJson(std::string_view input, const Identification &identification);

// Thrown by TraceOf and TextOf when the drive does not end normally.
class DriveError : public std::runtime_error {
public:
    DriveError(const std::string &message, DriveResult result)
        : std::runtime_error(message), result(std::move(result)) {}
    DriveResult result;
};

// The host trace of `bytes`, exactly as `swconv --to trace` prints it.
std::string TraceOf(const FilterLibrary &filter, std::vector<uint8_t> bytes,
                    const DriveOptions &options = {});
// The plain text of `bytes`, as `swconv --to text` prints it.
std::string TextOf(const FilterLibrary &filter, std::vector<uint8_t> bytes,
                   const DriveOptions &options = {});
// `bytes` in any format; throws DriveError like TraceOf.
std::string OutputOf(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                     const OutputOptions &outputOptions = {}, const DriveOptions &options = {});

} // namespace swhost

#endif
