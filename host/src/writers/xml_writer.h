// XML for the word-processor formats, written by libxml2's xmlTextWriter
// into a ByteSink as it is made: elements, attributes and text, escaped by
// the library. Text comes in many small pieces (a line's runs), so it is
// gathered and handed to the library in large ones.
#ifndef SWHOST_XML_WRITER_H
#define SWHOST_XML_WRITER_H

#include "byte_sink.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace swhost {

class XmlWriter {
public:
    // Throws std::runtime_error when libxml2 cannot make a writer.
    explicit XmlWriter(ByteSink &sink);
    ~XmlWriter();
    XmlWriter(const XmlWriter &) = delete;
    XmlWriter &operator=(const XmlWriter &) = delete;

    // The XML declaration, UTF-8; `standalone` adds standalone="yes".
    void Declaration(bool standalone = false);
    void Start(const char *name);
    // Attributes of the element just started.
    void Attribute(const char *name, std::string_view value);
    void Attribute(const char *name, int64_t value);
    // Escaped text inside the element open now. Valid UTF-8 with no control
    // character is the caller's part (the document layer decodes it so).
    void Text(std::string_view text);
    // Bytes that are XML already (a part kept until the end), as they are.
    void Raw(std::string_view xml);
    // Closes the element open now: <a/> when it holds nothing.
    void End();
    void Empty(const char *name) {
        Start(name);
        End();
    }
    // Closes every element still open and hands all to the sink.
    void Finish();
    // Hands all written so far to the sink (a fragment: no end of document).
    void Flush();
    // Text given but not yet handed to the sink.
    size_t PendingBytes() const { return text_.size(); }

    // Where the library's output goes. A failure of the sink is kept here
    // (it cannot pass through the library) and thrown once the call returns.
    struct Output {
        ByteSink *sink; // null once the writer is freed
        std::exception_ptr failure;
    };

private:
    void FlushText();
    const char *Terminated(std::string_view value);
    void Rethrow();

    Output output_;
    void *writer_; // xmlTextWriterPtr
    std::string text_;    // text not yet handed to the library
    std::string scratch_; // an attribute value with its terminating zero
};

// A whole XML document into `sink`: the declaration, what `body` writes
// with the writer it is given, and the end.
template <class Body>
void WriteXml(ByteSink &sink, bool standalone, Body &&body) {
    XmlWriter xml(sink);
    xml.Declaration(standalone);
    body(xml);
    xml.Finish();
}

// Elements that `body` writes, as XML bytes, to be written again as they
// are (XmlWriter::Raw): what a writer repeats, made once.
template <class Body>
std::string XmlFragment(Body &&body) {
    struct ToString final : ByteSink {
        std::string bytes;
        void Write(const char *data, size_t size) override { bytes.append(data, size); }
    } fragment;
    {
        XmlWriter xml(fragment);
        body(xml);
        xml.Flush();
    }
    return std::move(fragment.bytes);
}

} // namespace swhost

#endif
