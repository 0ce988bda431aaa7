// The sinks of the document-model outputs, one source file each; the
// format table in output_format.cpp is the only caller.
#ifndef SWHOST_RENDERERS_H
#define SWHOST_RENDERERS_H

#include "swhost/sinks.h"

#include <memory>
#include <ostream>

namespace swhost {

std::unique_ptr<Sink> MakeTextSink(std::ostream &out, const SinkOptions &options);
// A standalone UTF-8 HTML page (docs/format-html.md).
std::unique_ptr<Sink> MakeHtmlSink(std::ostream &out, const SinkOptions &options);
std::unique_ptr<Sink> MakeTraceSink(std::ostream &out, const SinkOptions &options);
std::unique_ptr<Sink> MakeMarkdownSink(std::ostream &out, const SinkOptions &options);
std::unique_ptr<Sink> MakeJsonSink(std::ostream &out, const SinkOptions &options);
std::unique_ptr<Sink> MakePandocSink(std::ostream &out, const SinkOptions &options);

} // namespace swhost

#endif
