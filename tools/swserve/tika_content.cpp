/*
 * Renders metadata and document content as JSON, CSV and XHTML, with the escaping each needs.
 * Metadata collects values under keys in order of arrival, and its three writers walk the same
 * entries. JsonStringBuffer puts the JSON escaping behind an ordinary stream, so a content writer
 * can fill a JSON string without knowing it. For XHTML, lines enter XhtmlDocument, pass through
 * the library's paragraph grouper and come out of XhtmlParagraphs as markup.
 */
#include "tika_content.h"

#include <cstdio>

namespace swserve {

// Returns the key's entry, appending an empty one when there is none, so keys stay unique and in
// first-added order. The reference holds only until the next new key, since push_back may move the
// entries.
Metadata::Entry &Metadata::Find(const std::string &key) {
    for (Entry &entry : entries_)
        if (entry.key == key)
            return entry;
    entries_.push_back({key, {}, false});
    return entries_.back();
}

void Metadata::Add(std::string key, std::string value) { Find(key).values.push_back(std::move(value)); }

void Metadata::AddToList(const std::string &key, std::string value) {
    Entry &entry = Find(key);
    entry.list = true;
    entry.values.push_back(std::move(value));
}

std::string Metadata::First(std::string_view key) const {
    for (const Entry &entry : entries_)
        if (entry.key == key && !entry.values.empty())
            return entry.values.front();
    return {};
}

std::string Metadata::JsonMembers() const {
    std::string json;
    for (const Entry &entry : entries_) {
        if (!json.empty())
            json += ',';
        json += JsonString(entry.key) + ':';
        // One value without the list mark is written bare, anything else as an array: Add("a",
        // "1") gives "a":"1", AddToList("a", "1") gives "a":["1"], and a second Add turns the bare
        // form into an array.
        if (!entry.list && entry.values.size() == 1) {
            json += JsonString(entry.values.front());
            continue;
        }
        json += '[';
        for (size_t i = 0; i < entry.values.size(); ++i)
            json += (i == 0 ? "" : ",") + JsonString(entry.values[i]);
        json += ']';
    }
    return json;
}

namespace {

// Quotes the field and doubles each quote inside it, so a"b becomes "a""b"; commas and line breaks
// need nothing more inside the quotes.
std::string CsvField(std::string_view text) {
    std::string field = "\"";
    for (char c : text) {
        field += c;
        if (c == '"')
            field += '"';
    }
    return field + '"';
}

} // namespace

std::string Metadata::Csv() const {
    std::string csv;
    for (const Entry &entry : entries_) {
        csv += CsvField(entry.key);
        for (const std::string &value : entry.values)
            csv += ',' + CsvField(value);
        csv += '\n';
    }
    return csv;
}

std::string Metadata::XhtmlMeta() const {
    std::string tags;
    for (const Entry &entry : entries_)
        for (const std::string &value : entry.values)
            tags += "<meta name=\"" + XmlEscaped(entry.key) + "\" content=\"" + XmlEscaped(value) + "\"/>\n";
    return tags;
}

namespace {

// The escape of one byte inside a JSON string, or null for a byte that stands as it is.
const char *JsonEscape(unsigned char c, char (&spelled)[8]) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        if (c >= 0x20)
            return nullptr;
        std::snprintf(spelled, sizeof spelled, "\\u%04x", c);
        return spelled;
    }
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    char spelled[8];
    for (char c : text) {
        const char *escape = JsonEscape(static_cast<unsigned char>(c), spelled);
        if (escape != nullptr)
            json += escape;
        else
            json += c;
    }
    return json + '"';
}

// Escapes for both element text and double-quoted attribute values. The cast to unsigned char
// below keeps UTF-8 bytes from 0x80 up, negative where char is signed, from being taken for
// control characters.
std::string XmlEscaped(std::string_view text) {
    std::string xml;
    xml.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        case '"':
            xml += "&quot;";
            break;
        default:
            // XML has no place for the other C0 controls, not even escaped.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                xml += "\xEF\xBF\xBD";
            else
                xml += c;
        }
    }
    return xml;
}

// No put area is set, so single characters arrive here and go through xsputn. An eof argument
// carries no character and is answered with a value other than eof, which would mean failure.
JsonStringBuffer::int_type JsonStringBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize JsonStringBuffer::xsputn(const char *s, std::streamsize n) {
    char spelled[8];
    std::streamsize plain = 0; // bytes of s before i that need no escape, not yet written
    for (std::streamsize i = 0; i < n; ++i) {
        const char *escape = JsonEscape(static_cast<unsigned char>(s[i]), spelled);
        if (escape == nullptr) {
            ++plain;
            continue;
        }
        // Writes the run of plain bytes in one call, then the escape. For ab"c the quote at i = 2
        // finds plain = 2 and writes the a and b from s + 0; the c left over is written after the
        // loop from s + 4 - 1.
        out_.write(s + i - plain, plain);
        out_ << escape;
        plain = 0;
    }
    out_.write(s + n - plain, plain);
    return out_ ? n : 0;
}

namespace {

class XhtmlParagraphs final : public swhost::ParagraphWriter {
public:
    XhtmlParagraphs(std::ostream &out, const Metadata &metadata) : out_(out), metadata_(metadata) {}

    void Head(const swhost::DocumentHead &head) override {
        // The document's head supplies the fonts only when the metadata has none yet, so they are
        // not listed twice.
        if (metadata_.First(std::string(kOwnKeyPrefix) + "fonts").empty())
            for (const swhost::FontEntry &font : head.fonts)
                metadata_.AddToList(std::string(kOwnKeyPrefix) + "fonts", font.name);
        out_ << "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
             << metadata_.XhtmlMeta() << "<title>" << XmlEscaped(metadata_.First("dc:title")) << "</title>\n</head>\n<body>\n";
    }
    void BeginParagraph(const swhost::Line &) override { out_ << "<p>"; }
    void ParagraphLine(const swhost::Line &line, swhost::LineJoin join) override {
        if (join == swhost::LineJoin::kLineBreak)
            out_ << "<br/>\n";
        else if (join == swhost::LineJoin::kSpace)
            out_ << ' ';
        for (const swhost::LineItem &item : line) {
            switch (item.kind) {
            case swhost::ItemKind::kText:
                out_ << XmlEscaped(line.TextOf(item));
                break;
            case swhost::ItemKind::kTab:
                out_ << '\t';
                break;
            case swhost::ItemKind::kField:
                out_ << XmlEscaped(swhost::FieldPlaceholder(item.code));
                break;
            case swhost::ItemKind::kMark:
                break;
            }
        }
    }
    void EndParagraph() override { out_ << "</p>\n"; }
    void End() override { out_ << "</body>\n</html>\n"; }

private:
    std::ostream &out_;
    // A copy, because Head adds the fonts to it; the caller's metadata stays as it was.
    Metadata metadata_;
};

class XhtmlDocument final : public swhost::DocumentWriter {
public:
    XhtmlDocument(std::ostream &out, const Metadata &metadata)
        : paragraphs_(out, metadata), grouper_(paragraphs_, swhost::ParagraphRule{}) {}
    void Head(const swhost::DocumentHead &head) override { grouper_.Head(head); }
    void WriteLine(const swhost::Line &line) override { grouper_.WriteLine(line); }
    void End() override { grouper_.End(); }

private:
    // Must stay declared before grouper_, whose constructor is handed this object.
    XhtmlParagraphs paragraphs_;
    swhost::ParagraphGrouper grouper_;
};

} // namespace

// The writer keeps a reference to out, which has to outlive it, but copies metadata.
std::unique_ptr<swhost::DocumentWriter> MakeXhtmlWriter(std::ostream &out, const Metadata &metadata) {
    return std::make_unique<XhtmlDocument>(out, metadata);
}

} // namespace swserve
