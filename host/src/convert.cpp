#include "swhost/convert.h"

#include "swhost/host_file.h"

#include <sstream>
#include <utility>

namespace swhost {

Conversion Convert(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                   const DriveOptions &options, const SinkOptions &sinkOptions) {
    MemoryHostFile file(std::move(bytes));
    std::ostringstream out;
    std::unique_ptr<Sink> sink = MakeSink(format, out, sinkOptions);
    Conversion conversion;
    conversion.result = Drive(filter, file.get(), *sink, options);
    conversion.output = std::move(out).str();
    return conversion;
}

DriveResult ConvertInput(const FilterLibrary &filter, OpenedInput &input, OutputFormat format,
                         const SinkOptions &sinkOptions, const DriveOptions &options, std::ostream &out) {
    SinkOptions withFacts = sinkOptions;
    withFacts.input = input.facts;
    std::unique_ptr<Sink> sink = MakeSink(format, out, withFacts);
    return Drive(filter, input.file->get(), *sink, options);
}

namespace {

std::string ConvertOrThrow(const FilterLibrary &filter, std::vector<uint8_t> bytes, OutputFormat format,
                           const DriveOptions &options, const SinkOptions &sinkOptions = {}) {
    Conversion conversion = Convert(filter, std::move(bytes), format, options, sinkOptions);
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
                     const SinkOptions &sinkOptions, const DriveOptions &options) {
    return ConvertOrThrow(filter, std::move(bytes), format, options, sinkOptions);
}

} // namespace swhost
