// The text output: one line per line of the document, decoded to UTF-8
// (docs/format-text.md).
#include "output_buffer.h"
#include "text_forms.h"
#include "writer_factories.h"

namespace swhost {

namespace {

// A text column is kColumnTw; a tab goes to the first stop beyond
// `column`, or null: with none beyond it, a tab is one space.
const TabStop *NextStop(const std::vector<TabStop> &stops, size_t column) {
    const TabStop *next = nullptr;
    for (const TabStop &stop : stops) {
        if (stop.positionTw <= 0)
            continue;
        const size_t stopColumn = static_cast<size_t>(stop.positionTw) / kColumnTw;
        if (stopColumn > column && (next == nullptr || stop.positionTw < next->positionTw))
            next = &stop;
    }
    return next;
}

// The spaces a tab at `column` expands to, the tab being item `tab` of the
// line. At a decimal stop the text after the tab ends its whole part at
// the stop (all of it, when it has no point), as a word processor sets it;
// where that would reach back over the text before the tab, it goes on one
// space after that text instead.
size_t SpacesOfTab(const Line &line, size_t tab, size_t column, size_t cellStart) {
    const TabStop *stop = NextStop(line.style->tabStops, column);
    if (stop == nullptr)
        return 1;
    const size_t stopColumn = static_cast<size_t>(stop->positionTw) / kColumnTw;
    if (!stop->IsDecimal())
        return stopColumn - column;
    const DecimalSplit split = FindDecimal(line, tab + 1, stop->DecimalChar());
    const size_t minimum = column > cellStart ? 1 : 0;
    const size_t whole = static_cast<size_t>(split.columns);
    return whole + minimum + column <= stopColumn ? stopColumn - column - whole : minimum;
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
    size_t column_ = 0;    // counted only to expand tabs
    size_t cellStart_ = 0; // where the text after the last tab began
};

void TextWriter::WriteLine(const Line &line) {
    if (!line.continued)
        column_ = cellStart_ = 0;
    for (size_t index = 0; index < line.itemCount; ++index) {
        const LineItem &item = line.items[index];
        switch (item.kind) {
        case ItemKind::kText:
            out_.Write(line.TextOf(item));
            if (expandTabs_)
                column_ += CodePoints(line.TextOf(item));
            break;
        case ItemKind::kTab:
            if (expandTabs_) {
                const size_t spaces = SpacesOfTab(line, index, column_, cellStart_);
                for (size_t i = 0; i < spaces; ++i)
                    out_.Put(' ');
                column_ += spaces;
                cellStart_ = column_;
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
