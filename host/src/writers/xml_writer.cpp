/*
 * Wraps libxml2's xmlTextWriter so that XML goes to a ByteSink as it is made. Text gathers in
 * text_ and is passed on when it is large enough or before a call that must follow it, which keeps
 * text and tags in order. The library sends its output to WriteToSink, which stores an exception
 * from the sink in output_; Rethrow throws it once the library has returned.
 */
#include "xml_writer.h"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <mutex>
#include <stdexcept>

namespace swhost {

namespace {

// Text is handed over in pieces of about this size.
constexpr size_t kTextPiece = 64 * 1024;

xmlTextWriterPtr Of(void *writer) { return static_cast<xmlTextWriterPtr>(writer); }
const xmlChar *Chars(const char *text) { return reinterpret_cast<const xmlChar *>(text); }

// The library's messages would go to standard error; the writer reports its
// failures itself.
void XMLCALL Silent(void *, const char *, ...) {}

int XMLCALL WriteToSink(void *context, const char *data, int size) {
    auto *output = static_cast<XmlWriter::Output *>(context);
    if (output->sink == nullptr)
        return size; // the writer is freed: what it still held goes nowhere
    // After a failure the sink gets nothing more, so the first exception is the one kept.
    if (output->failure)
        return -1;
    try {
        output->sink->Write(data, static_cast<size_t>(size));
    } catch (...) {
        output->failure = std::current_exception();
        return -1;
    }
    return size;
}

} // namespace

XmlWriter::XmlWriter(ByteSink &sink) : output_{&sink, nullptr} {
    // libxml2 sets up its global state once, before any thread uses it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    xmlSetGenericErrorFunc(nullptr, Silent); // for this thread
    // The library holds the address of output_ from here on, so this object must stay where it is;
    // the deleted copy operations ensure that.
    xmlOutputBufferPtr output = xmlOutputBufferCreateIO(WriteToSink, nullptr, &output_, nullptr);
    writer_ = output == nullptr ? nullptr : xmlNewTextWriter(output); // which owns the buffer from here
    if (writer_ == nullptr) {
        // Without a writer nobody has taken over the buffer, so it is closed here.
        if (output != nullptr)
            xmlOutputBufferClose(output);
        throw std::runtime_error("cannot write XML: libxml2 has no writer");
    }
    text_.reserve(kTextPiece);
}

XmlWriter::~XmlWriter() {
    // Must come before the free, which may push out remaining bytes: the sink could throw or be
    // gone by then.
    output_.sink = nullptr;
    xmlFreeTextWriter(Of(writer_));
}

// The failure is not cleared, so later calls throw it again.
void XmlWriter::Rethrow() {
    if (output_.failure)
        std::rethrow_exception(output_.failure);
}

void XmlWriter::Declaration(bool standalone) {
    xmlTextWriterStartDocument(Of(writer_), "1.0", "UTF-8", standalone ? "yes" : nullptr);
    Rethrow();
}

void XmlWriter::FlushText() {
    // With no text waiting the library is not called, so an element without content can still
    // close as <a/>.
    if (text_.empty())
        return;
    xmlTextWriterWriteString(Of(writer_), Chars(text_.c_str()));
    Rethrow();
    text_.clear();
}

// The library expects a terminating zero, which a string_view need not have. The pointer holds
// only until the next call, which reuses scratch_.
const char *XmlWriter::Terminated(std::string_view value) {
    scratch_.assign(value.data(), value.size());
    return scratch_.c_str();
}

void XmlWriter::Start(const char *name) {
    FlushText();
    xmlTextWriterStartElement(Of(writer_), Chars(name));
    Rethrow();
}

// Does not flush text, so attributes must come right after Start, before any Text.
void XmlWriter::Attribute(const char *name, std::string_view value) {
    xmlTextWriterWriteAttribute(Of(writer_), Chars(name), Chars(Terminated(value)));
    Rethrow();
}

void XmlWriter::Attribute(const char *name, int64_t value) {
    // Room enough for the longest int64_t, 20 characters with its sign. to_chars writes no
    // terminating zero, so the length is passed along.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Attribute(name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

void XmlWriter::Text(std::string_view text) {
    text_ += text;
    // At 65,530 bytes held, 10 more make 65,540 and all go out together; a piece is never split.
    if (text_.size() >= kTextPiece)
        FlushText();
}

void XmlWriter::Raw(std::string_view xml) {
    FlushText();
    // The length is passed as an int, so one part must not exceed INT_MAX bytes.
    xmlTextWriterWriteRawLen(Of(writer_), Chars(xml.data()), static_cast<int>(xml.size()));
    Rethrow();
}

void XmlWriter::End() {
    FlushText();
    xmlTextWriterEndElement(Of(writer_));
    Rethrow();
}

void XmlWriter::Flush() {
    // Two stores are emptied in turn: text_ into the library, then the library's own buffer into
    // the sink.
    FlushText();
    xmlTextWriterFlush(Of(writer_));
    Rethrow();
}

void XmlWriter::Finish() {
    FlushText();
    xmlTextWriterEndDocument(Of(writer_));
    xmlTextWriterFlush(Of(writer_));
    Rethrow();
}

} // namespace swhost
