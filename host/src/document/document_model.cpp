/*
 * Builds a document model in memory from the lines a writer receives, making one paragraph of each
 * line and joining the parts of a long one.
 */
#include "swhost/document_model.h"

namespace swhost {

void ModelBuilder::Head(const DocumentHead &head) {
    model_.formatName = head.formatName;
    model_.fonts = head.fonts;
}

void ModelBuilder::WriteLine(const Line &line) {
    if (!line.continued) {
        model_.paragraphs.emplace_back();
        model_.paragraphs.back().style = *line.style;
    }
    // Relies on the first line not being a continued part, as there would be no paragraph to
    // extend.
    Paragraph &paragraph = model_.paragraphs.back();
    for (const LineItem &item : line) {
        if (item.kind == ItemKind::kText && !paragraph.spans.empty()) {
            Span &last = paragraph.spans.back();
            // Text split only by a part boundary becomes one span again.
            if (last.kind == ItemKind::kText && last.style == item.style) {
                last.text += line.TextOf(item);
                continue;
            }
        }
        // Copied, because the line's text lies in a buffer that is reused for the next line.
        paragraph.spans.push_back({item.kind, std::string(line.TextOf(item)), item.code, item.style});
    }
    paragraph.hardBreak = line.hardBreak;
}

} // namespace swhost
