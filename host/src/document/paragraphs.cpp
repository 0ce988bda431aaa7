/*
 * Groups incoming lines into paragraphs and passes them to writer_ as begin, line and end calls.
 * WriteLine takes the lines in order; a blank line, a hard break or a change of settings parts two
 * paragraphs, and a line that stays gets a LineJoin saying how it attaches. The decision rests on
 * what was kept from the line before, so End must follow the last line to close its paragraph.
 */
#include "swhost/paragraphs.h"

namespace swhost {

namespace {

bool SameSettings(const ParagraphStyle &a, const ParagraphStyle &b) {
    return a.alignment == b.alignment && a.indentTw == b.indentTw && a.lineSpacingTw == b.lineSpacingTw &&
           a.tabStops == b.tabStops;
}

bool EndsInSpace(const Line &line) {
    // Marks and empty text are skipped, so "a " followed by a mark still ends in a space; a line
    // with nothing else gives false.
    for (size_t i = line.itemCount; i-- > 0;) {
        const LineItem &item = line.items[i];
        if (item.kind == ItemKind::kMark)
            continue;
        if (item.kind != ItemKind::kText)
            return false;
        const std::string_view text = line.TextOf(item);
        if (!text.empty())
            return text.back() == ' ';
    }
    return false;
}

} // namespace

bool IsTabRow(const Line &line) {
    for (const LineItem &item : line)
        if (item.kind == ItemKind::kTab)
            return true;
    return false;
}

bool ParagraphGrouper::StartsParagraph(const Line &line) const {
    if (!open_)
        return true;
    // Here a change of indent, spacing or tab stops never splits a paragraph.
    if (rule_.keepLines)
        return rule_.byAlignment && style_.alignment != line.style->alignment;
    return !SameSettings(style_, *line.style);
}

LineJoin ParagraphGrouper::JoinOf(bool row) const {
    if (rule_.keepLines || row || lastWasRow_)
        return LineJoin::kLineBreak;
    return lastEndsInSpace_ ? LineJoin::kDirect : LineJoin::kSpace;
}

void ParagraphGrouper::WriteLine(const Line &line) {
    if (line.continued) {
        // The rest of a line already placed in its paragraph.
        writer_.ParagraphLine(line, LineJoin::kPart);
        lastWasRow_ = lastWasRow_ || IsTabRow(line);
        lastEndsInSpace_ = EndsInSpace(line);
        if (!line.continues)
            open_ = open_ && !line.hardBreak;
        return;
    }
    if (line.IsBlank()) {
        if (inParagraph_)
            writer_.EndParagraph();
        inParagraph_ = open_ = false;
        writer_.BlankLine(line);
        return;
    }
    const bool row = IsTabRow(line);
    LineJoin join = LineJoin::kFirst;
    if (StartsParagraph(line)) {
        if (inParagraph_)
            writer_.EndParagraph();
        writer_.BeginParagraph(line);
        inParagraph_ = true;
        style_ = *line.style;
    } else {
        join = JoinOf(row);
    }
    writer_.ParagraphLine(line, join);
    lastWasRow_ = row;
    lastEndsInSpace_ = EndsInSpace(line);
    // A hard break only bars the next line from joining; inParagraph_ stays true, so EndParagraph
    // is still sent later. A line that continues leaves the decision to its last piece.
    open_ = line.continues || !line.hardBreak;
}

void ParagraphGrouper::End() {
    if (inParagraph_)
        writer_.EndParagraph();
    inParagraph_ = false;
    writer_.End();
}

} // namespace swhost
