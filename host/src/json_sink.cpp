// The json output: the document model as one JSON object, laid out in the
// schema of docs/format-json.md.
#include "render_common.h"
#include "renderers.h"

namespace swhost {

namespace {

// Written as "version" in each document, next to the schema name.
constexpr int kSchemaVersion = 1;

// Collects the document through its base class and writes nothing until Finish receives the whole
// model. The encoding goes through UnicodeEncodingFor both for the base and for encoding_, so the
// decoding of fill characters and the reported encoding name agree with what the collector was
// given.
class JsonSink : public DocumentCollector {
public:
    JsonSink(std::ostream &out, const SinkOptions &options)
        : DocumentCollector(UnicodeEncodingFor(options.encoding)), out_(out),
          encoding_(UnicodeEncodingFor(options.encoding)), input_(options.input) {}

protected:
    void Finish(const DocumentModel &model) override;

private:
    std::ostream &out_;
    Encoding encoding_;
    InputFacts input_;
};

void AppendKey(std::string &out, std::string_view key) {
    AppendJsonString(out, key);
    out += ": ";
}

// Starts with a comma, so it can only follow a member already written in an open object.
void AppendStyle(std::string &out, const CharStyle &style) {
    out += ", \"font\": " + std::to_string(style.font);
    out += ", \"halfPoints\": " + std::to_string(style.halfPoints);
    out += ", \"attributes\": [";
    bool first = true;
    for (int32_t code : AttributeCodes(style.attributes)) {
        if (!first)
            out += ", ";
        first = false;
        AppendJsonString(out, AttributeName(code));
    }
    out += ']';
}

// Each case writes the type value and any member of its own, then the style closes the object. A
// kind without a case would leave "type" with no value. A tab in font 0 at 24 half points with no
// attributes gives {"type": "tab", "font": 0, "halfPoints": 24, "attributes": []}.
void AppendItem(std::string &out, const Span &span) {
    out += "{\"type\": ";
    switch (span.kind) {
    case Span::Kind::kText:
        out += "\"text\", \"text\": ";
        AppendJsonString(out, span.text);
        break;
    case Span::Kind::kTab:
        out += "\"tab\"";
        break;
    case Span::Kind::kField:
        out += "\"field\", \"field\": ";
        AppendJsonString(out, FieldName(span.code));
        break;
    case Span::Kind::kMark:
        // A mark keeps its numeric code, while a field is written by name.
        out += "\"mark\", \"code\": " + std::to_string(span.code);
        break;
    }
    AppendStyle(out, span.style);
    out += '}';
}

// `items` one per line at `indent`, or [] when there are none.
template <typename List, typename Write>
void AppendList(std::string &out, const List &items, const std::string &indent, Write write) {
    if (items.empty()) {
        out += "[]";
        return;
    }
    out += "[\n";
    bool first = true;
    for (const auto &item : items) {
        if (!first)
            out += ",\n";
        first = false;
        out += indent;
        write(item);
    }
    // The closing bracket sits two columns left of the items: an indent of 7 spaces puts it at
    // column 5. The indent must hold at least two characters, or substr throws.
    out += '\n' + indent.substr(2) + ']';
}

void JsonSink::Finish(const DocumentModel &model) {
    // Needed for tab fill characters alone, which the model keeps as character codes; the other
    // strings are appended as they are.
    const CharDecoder decoder(encoding_);
    std::string json = "{\n";
    json += "  \"schema\": \"swconv-document\",\n";
    json += "  \"version\": " + std::to_string(kSchemaVersion) + ",\n";
    json += "  \"input\": ";
    // Without a name the whole input is null, even if a size or hash is set.
    if (input_.name.empty()) {
        json += "null";
    } else {
        json += '{';
        AppendKey(json, "name");
        AppendJsonString(json, input_.name);
        json += ", \"size\": " + std::to_string(input_.size) + ", \"sha256\": ";
        // An empty hash becomes null, not an empty string.
        if (input_.sha256.empty())
            json += "null";
        else
            AppendJsonString(json, input_.sha256);
        json += '}';
    }
    json += ",\n  \"format\": ";
    AppendJsonString(json, model.formatName);
    json += ",\n  \"encoding\": ";
    AppendJsonString(json, EncodingName(encoding_));
    json += ",\n  \"fonts\": ";
    AppendList(json, model.fonts, "    ", [&](const FontEntry &font) {
        json += "{\"number\": " + std::to_string(font.number) + ", \"name\": ";
        AppendJsonString(json, font.name);
        json += '}';
    });
    json += ",\n  \"paragraphs\": ";
    // The callbacks append to the same string that AppendList is filling, so nested lists come out
    // in place as long as each callback writes exactly one complete value.
    AppendList(json, model.paragraphs, "    ", [&](const Paragraph &paragraph) {
        const ParagraphStyle &style = paragraph.style;
        json += "{\"alignment\": ";
        AppendJsonString(json, AlignmentName(style.alignment));
        json += ", \"indentTwips\": " + std::to_string(style.indentTw);
        json += ", \"lineSpacingTwips\": " + std::to_string(style.lineSpacingTw);
        json += ", \"hardBreak\": ";
        json += paragraph.hardBreak ? "true" : "false";
        json += ",\n     \"tabStops\": ";
        AppendList(json, style.tabStops, "       ", [&](const TabStop &stop) {
            json += "{\"kind\": " + std::to_string(stop.kind) + ", \"positionTwips\": " +
                    std::to_string(stop.positionTw) + ", \"fill\": ";
            // Decoded first, so the fill appears as text and not as a number.
            AppendJsonString(json, decoder.Decode(stop.fillChar));
            json += '}';
        });
        json += ",\n     \"items\": ";
        AppendList(json, paragraph.spans, "       ", [&](const Span &span) { AppendItem(json, span); });
        json += '}';
    });
    json += "\n}\n";
    // The stream gets the finished text in one write, so an exception while building it leaves no
    // partial JSON behind.
    out_ << json;
}

} // namespace

std::unique_ptr<Sink> MakeJsonSink(std::ostream &out, const SinkOptions &options) {
    return std::make_unique<JsonSink>(out, options);
}

} // namespace swhost
