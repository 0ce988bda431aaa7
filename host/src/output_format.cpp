#include "swhost/sinks.h"

namespace swhost {

std::optional<OutputFormat> ParseOutputFormat(std::string_view name) {
    if (name == "text")
        return OutputFormat::kText;
    if (name == "trace")
        return OutputFormat::kTrace;
    return std::nullopt;
}

std::unique_ptr<Sink> MakeSink(OutputFormat format, std::ostream &out) {
    switch (format) {
    case OutputFormat::kTrace:
        return std::make_unique<TraceSink>(out);
    case OutputFormat::kText:
        break;
    }
    return std::make_unique<TextSink>(out);
}

} // namespace swhost
