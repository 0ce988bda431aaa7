/*
 * Leads a document through the filter to one output format, from bytes in memory or from an opened
 * input. Both routes meet in ConvertFile, which picks the receiver of the filter's calls: a trace
 * writer, or a line assembler feeding the writer of the format. Convert and ConvertInput report
 * failure in their result, while TraceOf, TextOf and OutputOf go through ConvertOrThrow and throw.
 * Admission and the JSON form of an identification are separate steps that the caller combines
 * with these.
 */
#include "swhost/convert.h"

#include "swhost/document.h"
#include "swhost/host_file.h"
#include "swhost/identify.h"
#include "swhost/trace.h"

#include "writers/text_forms.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace swhost {

DriveResult ConvertFile(const FilterLibrary &filter, HostFile *file, OutputFormat format,
                        const OutputOptions &outputOptions, const DriveOptions &options, std::ostream &out) {
    // A trace takes the filter's calls directly, without lines being assembled, so the output
    // options play no part in it.
    if (format == OutputFormat::kTrace) {
        TraceWriter trace(out);
        return Drive(filter, file, trace, options);
    }
    LineAssembler assembler(TextEncodingFor(format, outputOptions.encoding), MakeWriter(format, out, outputOptions));
    return Drive(filter, file, assembler, options);
}

Conversion Convert(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                   const DriveOptions &options, const OutputOptions &outputOptions) {
    DriveOptions sized = options;
    // Taken before the bytes are moved into the file, after which their size would be lost.
    sized.inputBytes = bytes.size();
    MemoryHostFile file(std::move(bytes));
    file.KeepLog(false);
    std::ostringstream out;
    Conversion conversion;
    // On failure the conversion still carries what was written up to then; the result tells
    // whether it is whole.
    conversion.result = ConvertFile(filter, file.get(), format, outputOptions, sized, out);
    conversion.output = std::move(out).str();
    return conversion;
}

DriveResult ConvertInput(const FilterLibrary &filter, OpenedInput &input, OutputFormat format,
                         const OutputOptions &outputOptions, const DriveOptions &options, std::ostream &out) {
    const DriveResult cancelled{DriveStatus::kCancelled, "interrupted"};
    // The digest is made only for formats that show it and only if it is not there yet. It comes
    // before the facts are copied below, so that the writer gets the facts as they stand after it.
    if (FormatInfo(format).showsDigest && input.facts.sha256.empty() && !DigestInput(input, options.cancel))
        return cancelled;
    OutputOptions withFacts = outputOptions;
    withFacts.input = input.facts;
    // The outputs that describe their input tell what it was found to be.
    if (FormatInfo(format).showsDigest && !withFacts.identification)
        withFacts.identification = IdentifyInput(input);
    DriveOptions sized = options;
    // Capped, so an input larger than kLargestDocument is announced to the drive as just that
    // size.
    sized.inputBytes = std::min(input.facts.size, kLargestDocument);
    DriveResult result = ConvertFile(filter, input.file->get(), format, withFacts, sized, out);
    // Checked after the last read, and only on success, so that a failure keeps its own error. The
    // text is already in the stream by now: the caller has to discard it, as the batch does by not
    // committing.
    if (result.ok() && InputChanged(input))
        return {DriveStatus::kInputChanged, "it changed while it was read (its size or modification time): "
                                            "the conversion is not kept"};
    return result;
}

// A file that is no document is refused, or passes without a message when anyFile is set. A
// damaged one is admitted with its description as a warning, and otherwise the result is empty.
Admission AdmitInput(const Identification &identification, bool anyFile) {
    if (identification.verdict == Verdict::kNotDocument && !anyFile)
        return {true, identification.Describe()};
    if (identification.verdict == Verdict::kDamaged)
        return {false, identification.Describe()};
    return {};
}

std::string IdentificationJson(std::string_view input, const Identification &identification) {
    std::string object = "{\"input\":" + JsonString(input) + ",\"size\":" + std::to_string(identification.size) +
                         ",\"verdict\":\"" + VerdictName(identification.verdict) + "\",\"reasons\":[";
    // The separator is made a std::string first, since two string literals cannot be joined with
    // +.
    for (size_t i = 0; i < identification.findings.size(); ++i)
        object += std::string(i == 0 ? "" : ",") + "{\"offset\":" + std::to_string(identification.findings[i].offset) +
                  ",\"reason\":" + JsonString(identification.findings[i].reason) + "}";
    return object + "]}";
}

namespace {

// The exception carries the whole result beside its text, so a caller can still tell the status.
// Partial output is dropped.
std::string ConvertOrThrow(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                           const DriveOptions &options, const OutputOptions &outputOptions = {}) {
    Conversion conversion = Convert(filter, std::move(bytes), format, options, outputOptions);
    if (!conversion.result.ok())
        throw DriveError(conversion.result.error, conversion.result);
    return std::move(conversion.output);
}

} // namespace

std::string TraceOf(const FilterLibrary &filter, std::vector<uint8_t> bytes, const DriveOptions &options) {
    return ConvertOrThrow(filter, std::move(bytes), OutputFormat::kTrace, options);
}

std::string TextOf(const FilterLibrary &filter, std::vector<uint8_t> bytes, const DriveOptions &options) {
    return ConvertOrThrow(filter, std::move(bytes), OutputFormat::kText, options);
}

std::string OutputOf(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                     const OutputOptions &outputOptions, const DriveOptions &options) {
    // The two option arguments change places between this function and ConvertOrThrow.
    return ConvertOrThrow(filter, std::move(bytes), format, options, outputOptions);
}

} // namespace swhost
