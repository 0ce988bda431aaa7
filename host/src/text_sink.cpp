/*
 * Writes each paragraph of the model as one line of text, ending in a line feed. Finish keeps the
 * text and its column side by side, because the width of a tab depends on what stands before it in
 * the line; the helpers measure text and tabs in those columns. Marks leave no trace, and a
 * paragraph without spans gives an empty line.
 */
#include "renderers.h"

namespace swhost {

namespace {

// Code points in a UTF-8 text: the columns it takes in a fixed-pitch line.
size_t Columns(std::string_view text) {
    size_t columns = 0;
    for (char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++columns;
    return columns;
}

const char *FieldPlaceholder(int32_t code) {
    switch (code) {
    case kFieldPageNumber:
        return "{page}";
    case kFieldDate:
        return "{date}";
    default:
        // Every placeholder has six characters, which Finish counts as a fixed 6.
        return "{time}";
    }
}

// A text column is 144 twips; the first stop beyond `column` gives the
// spaces, and with no stop beyond it a tab is one space.
size_t SpacesToNextStop(const std::vector<TabStop> &stops, size_t column) {
    size_t next = 0;
    for (const TabStop &stop : stops) {
        if (stop.positionTw <= 0)
            continue;
        size_t stopColumn = static_cast<size_t>(stop.positionTw) / 144;
        // Stops at 720 and 1440 twips are columns 5 and 10: from column 5 the next is 10, so 5
        // spaces. Since a stop taken is above `column`, 0 can mean none.
        if (stopColumn > column && (next == 0 || stopColumn < next))
            next = stopColumn;
    }
    return next == 0 ? 1 : next - column;
}

} // namespace

void TextSink::Finish(const DocumentModel &model) {
    std::string line;
    for (const Paragraph &paragraph : model.paragraphs) {
        line.clear();
        size_t column = 0;
        for (const Span &span : paragraph.spans) {
            switch (span.kind) {
            case Span::Kind::kText:
                line += span.text;
                column += Columns(span.text);
                break;
            case Span::Kind::kTab:
                if (expandTabs_) {
                    size_t spaces = SpacesToNextStop(paragraph.style.tabStops, column);
                    line.append(spaces, ' ');
                    column += spaces;
                } else {
                    line += '\t';
                    // A kept tab counts to the next multiple of 8: 3 goes to 8, 8 to 16.
                    column = (column / 8 + 1) * 8;
                }
                break;
            case Span::Kind::kField:
                line += FieldPlaceholder(span.code);
                column += 6;
                break;
            case Span::Kind::kMark:
                break;
            }
        }
        line += '\n';
        out_ << line;
    }
}

std::unique_ptr<Sink> MakeTextSink(std::ostream &out, const SinkOptions &options) {
    return std::make_unique<TextSink>(out, options);
}

} // namespace swhost
