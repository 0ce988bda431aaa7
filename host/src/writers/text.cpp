// The text output: one line per line of the document, decoded to UTF-8
// (docs/format-text.md).
#include "output_buffer.h"
#include "text_forms.h"
#include "writer_factories.h"

namespace swhost {

namespace {

// A text column is kColumnTw; the first stop beyond `column` gives the
// spaces, and with no stop beyond it a tab is one space.
size_t SpacesToNextStop(const std::vector<TabStop> &stops, size_t column) {
    size_t next = 0;
    for (const TabStop &stop : stops) {
        if (stop.positionTw <= 0)
            continue;
        size_t stopColumn = static_cast<size_t>(stop.positionTw) / kColumnTw;
        if (stopColumn > column && (next == 0 || stopColumn < next))
            next = stopColumn;
    }
    return next == 0 ? 1 : next - column;
}

class TextWriter final : public DocumentWriter {
public:
    TextWriter(std::ostream &out, const OutputOptions &options) : out_(out), expandTabs_(options.expandTabs) {}

    void Head(const DocumentHead &) override {}
    void WriteLine(const Line &line) override;
    void End() override { out_.Flush(); }

private:
    OutputBuffer out_;
    bool expandTabs_;
    size_t column_ = 0; // counted only to expand tabs
};

void TextWriter::WriteLine(const Line &line) {
    if (!line.continued)
        column_ = 0;
    for (const LineItem &item : line) {
        switch (item.kind) {
        case ItemKind::kText:
            out_.Write(line.TextOf(item));
            if (expandTabs_)
                column_ += CodePoints(line.TextOf(item));
            break;
        case ItemKind::kTab:
            if (expandTabs_) {
                const size_t spaces = SpacesToNextStop(line.style->tabStops, column_);
                for (size_t i = 0; i < spaces; ++i)
                    out_.Put(' ');
                column_ += spaces;
            } else {
                out_.Put('\t');
            }
            break;
        case ItemKind::kField: {
            const std::string placeholder = FieldPlaceholder(item.code);
            out_.Write(placeholder);
            column_ += CodePoints(placeholder);
            break;
        }
        case ItemKind::kMark:
            break;
        }
    }
    if (!line.continues)
        out_.Put('\n');
}

} // namespace

namespace {

std::unique_ptr<Sink> MakeTextSink(std::ostream &out, const OutputOptions &options) {
    return Assembled(options, std::make_unique<TextWriter>(out, options));
}

} // namespace

const SinkFactory kTextSink = &MakeTextSink;

} // namespace swhost
