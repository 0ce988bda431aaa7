// One-call conversions of a document held in memory, for tests and
// embedders:
//
//   swhost::FilterLibrary filter = swhost::FilterLibrary::Load(path);
//   std::string trace = swhost::TraceOf(filter, {0x41, 0x42, 0xEE});
//
//   swhost::DriveOptions options;
//   options.breakEvery = 1;
//   std::string text = swhost::TextOf(filter, bytes, options);
#ifndef SWHOST_CONVERT_H
#define SWHOST_CONVERT_H

#include "swhost/drive.h"
#include "swhost/filter_library.h"
#include "swhost/identify.h"
#include "swhost/input.h"
#include "swhost/writers.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

struct Conversion {
    std::string output; // all the writer wrote, also when the drive failed
    DriveResult result;
};

// Drives `bytes` (through a MemoryHostFile) into the writer of `format`.
Conversion Convert(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                   const DriveOptions &options = {}, const OutputOptions &outputOptions = {});

// The document in `file` into `out`, in `format`, written as the filter's
// calls arrive.
DriveResult ConvertFile(const FilterLibrary &filter, HostFile *file, OutputFormat format,
                        const OutputOptions &outputOptions, const DriveOptions &options, std::ostream &out);

// An opened input into `out`, in `format`; the writer learns the input's
// facts (its digest is computed first where the format shows it). A failure
// of the filter comes back in the result, and so does a file that changed
// while it was read (kInputChanged); a failure of `out` shows in the
// stream's state.
DriveResult ConvertInput(const FilterLibrary &filter, OpenedInput &input, OutputFormat format,
                         const OutputOptions &outputOptions, const DriveOptions &options, std::ostream &out);

// Whether an identified input is converted, as swconv, the batch and the
// Python package all decide: a non-document is refused unless `anyFile`; a
// damaged document converts with a warning. `message` is the refusal or
// the warning (the identification's Describe()), empty for neither.
struct Admission {
    bool refused = false;
    std::string message;
};
Admission AdmitInput(const Identification &identification, bool anyFile);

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
