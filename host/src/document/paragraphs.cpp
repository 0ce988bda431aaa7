#include "swhost/paragraphs.h"

namespace swhost {

void ParagraphGrouper::WriteLine(const Line &line) {
    if (line.continued) {
        // The rest of a line already placed in its paragraph.
        writer_.ParagraphLine(line, false);
        if (!line.continues)
            open_ = open_ && !line.hardBreak;
        return;
    }
    if (line.IsBlank()) {
        open_ = false;
        return;
    }
    if (open_ && byAlignment_ && alignment_ != line.style->alignment)
        open_ = false;
    bool first = false;
    if (!open_) {
        if (inParagraph_)
            writer_.EndParagraph();
        writer_.BeginParagraph(line);
        inParagraph_ = true;
        alignment_ = line.style->alignment;
        first = true;
    }
    writer_.ParagraphLine(line, first);
    open_ = line.continues || !line.hardBreak;
}

void ParagraphGrouper::End() {
    if (inParagraph_)
        writer_.EndParagraph();
    inParagraph_ = false;
    writer_.End();
}

} // namespace swhost
