// The json output: the document as one JSON object in the schema of
// docs/format-json.md, written line by line.
#include "../common/file_name_json.h"
#include "output_buffer.h"
#include "text_forms.h"
#include "writer_factories.h"

namespace swhost {

namespace {

constexpr int kSchemaVersion = 1;

// Writes the object piece by piece without holding the document. The calls must come as Head once,
// then WriteLine for each line or part, then End once: Head stops right after the "paragraphs"
// key, WriteLine opens the array or adds to it, and End closes both the array and the object. The
// output is not complete JSON until End has run.
class JsonWriter final : public DocumentWriter {
public:
    JsonWriter(std::ostream &out, const OutputOptions &options)
        : out_(out), encoding_(TextEncodingFor(OutputFormat::kJson, options.encoding)), input_(options.input),
          identification_(options.identification) {}

    void Head(const DocumentHead &head) override;
    void WriteLine(const Line &line) override;
    void End() override;

private:
    void WriteStyle(const CharStyle &style);
    void WriteItem(const Line &line, const LineItem &item);

    OutputBuffer out_;
    Encoding encoding_;
    InputFacts input_;
    std::optional<Identification> identification_;
    // Borrowed from the head, not owned. WriteLine uses it for the fill of tab stops, so Head must
    // run first and the decoder must stay alive until the last line.
    const CharDecoder *decoder_ = nullptr;
    // True once the array of paragraphs has been opened; it decides between "[" and a comma, and
    // how End closes.
    bool anyLine_ = false;
};

void JsonWriter::Head(const DocumentHead &head) {
    decoder_ = head.decoder;
    out_ << "{\n  \"schema\": \"swconv-document\",\n  \"version\": " << kSchemaVersion << ",\n  \"input\": ";
    // Without a name the whole input is null, and size and hash are dropped even if set. With a
    // name, only a missing hash turns to null.
    if (input_.name.empty()) {
        out_ << "null";
    } else {
        out_ << "{\"name\": " << JsonFileName(input_.name);
        out_ << ", \"size\": " << input_.size << ", \"sha256\": ";
        if (input_.sha256.empty())
            out_ << "null";
        else
            WriteJsonString(out_, input_.sha256);
        out_ << '}';
    }
    out_ << ",\n  \"identification\": ";
    if (!identification_) {
        out_ << "null";
    } else {
        out_ << "{\"verdict\": ";
        WriteJsonString(out_, VerdictName(identification_->verdict));
        out_ << ", \"reasons\": [";
        // The separator goes before each element but the first, since JSON allows no trailing
        // comma; no findings give "[]".
        for (size_t i = 0; i < identification_->findings.size(); ++i) {
            const IdentifyFinding &finding = identification_->findings[i];
            out_ << (i == 0 ? "" : ", ") << "{\"offset\": " << finding.offset << ", \"reason\": ";
            WriteJsonString(out_, finding.reason);
            out_ << '}';
        }
        out_ << "]}";
    }
    out_ << ",\n  \"format\": ";
    WriteJsonString(out_, head.formatName);
    out_ << ",\n  \"encoding\": ";
    WriteJsonString(out_, EncodingName(encoding_));
    out_ << ",\n  \"fonts\": ";
    if (head.fonts.empty()) {
        out_ << "[]";
    } else {
        out_ << "[\n";
        for (size_t i = 0; i < head.fonts.size(); ++i) {
            out_ << (i == 0 ? "    " : ",\n    ") << "{\"number\": " << head.fonts[i].number << ", \"name\": ";
            WriteJsonString(out_, head.fonts[i].name);
            out_ << '}';
        }
        out_ << "\n  ]";
    }
    out_ << ",\n  \"paragraphs\": ";
}

// Starts with a comma, so it must be called inside an open object that already has a member, as
// WriteItem does after the type.
void JsonWriter::WriteStyle(const CharStyle &style) {
    out_ << ", \"font\": " << style.font << ", \"halfPoints\": " << style.halfPoints << ", \"attributes\": [";
    bool first = true;
    // Tests each of the 32 codes, so names come in ascending code order; `first` tracks the comma
    // because the lowest code set need not be 0. Codes 1 and 4 give two names with one comma
    // between them.
    for (int32_t code = 0; code < 32; ++code) {
        if (!style.Has(code))
            continue;
        if (!first)
            out_ << ", ";
        first = false;
        WriteJsonString(out_, AttributeName(code));
    }
    out_ << ']';
}

void JsonWriter::WriteItem(const Line &line, const LineItem &item) {
    out_ << "{\"type\": ";
    switch (item.kind) {
    case ItemKind::kText:
        out_ << "\"text\", \"text\": ";
        WriteJsonString(out_, line.TextOf(item));
        break;
    case ItemKind::kTab:
        out_ << "\"tab\"";
        break;
    case ItemKind::kField:
        out_ << "\"field\", \"field\": ";
        WriteJsonString(out_, FieldName(item.code));
        break;
    case ItemKind::kMark:
        out_ << "\"mark\", \"code\": " << item.code;
        break;
    }
    WriteStyle(item.style);
    out_ << '}';
}

// A line that comes in parts is written as one paragraph object per part;
// each but the last says "continues": true.
void JsonWriter::WriteLine(const Line &line) {
    const ParagraphStyle &style = *line.style;
    out_ << (anyLine_ ? ",\n    " : "[\n    ");
    anyLine_ = true;
    out_ << "{\"alignment\": ";
    WriteJsonString(out_, AlignmentName(style.alignment));
    out_ << ", \"indentTwips\": " << style.indentTw << ", \"lineSpacingTwips\": " << style.lineSpacingTw
         << ", \"hardBreak\": " << (line.hardBreak ? "true" : "false");
    // Left out when false, unlike "hardBreak", so a reader must take a missing key as false.
    if (line.continues)
        out_ << ", \"continues\": true";
    out_ << ",\n     \"tabStops\": ";
    if (style.tabStops.empty()) {
        out_ << "[]";
    } else {
        out_ << "[\n";
        for (size_t i = 0; i < style.tabStops.size(); ++i) {
            const TabStop &stop = style.tabStops[i];
            out_ << (i == 0 ? "       " : ",\n       ") << "{\"kind\": " << stop.kind
                 << ", \"positionTwips\": " << stop.positionTw << ", \"fill\": ";
            WriteJsonString(out_, decoder_->Decode(stop.fillChar));
            out_ << '}';
        }
        out_ << "\n     ]";
    }
    out_ << ",\n     \"items\": ";
    if (line.empty()) {
        out_ << "[]";
    } else {
        out_ << "[\n";
        bool first = true;
        for (const LineItem &item : line) {
            out_ << (first ? "       " : ",\n       ");
            first = false;
            WriteItem(line, item);
        }
        out_ << "\n     ]";
    }
    out_ << '}';
}

void JsonWriter::End() {
    // With lines this closes the open array; without, it writes the whole empty array as the value
    // Head left out. The flush comes last, so that it takes in the closing brace.
    out_ << (anyLine_ ? "\n  ]" : "[]") << "\n}\n";
    out_.Flush();
}

} // namespace

namespace {

std::unique_ptr<Sink> MakeJsonSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options, std::make_unique<JsonWriter>(out, options));
}

} // namespace

const SinkFactory kJsonSink = &MakeJsonSink;

} // namespace swhost
