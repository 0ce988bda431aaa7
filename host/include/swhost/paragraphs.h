// Lines into paragraphs, for the outputs that have paragraphs (markdown,
// pandoc, html, odt, docx, epub). Only the open paragraph's state is kept:
// its lines go on to the writer as they come, each told how it meets the
// line before it.
//
// The rule (docs/paragraphs.md): a blank line (no field, no text but spaces
// and tabs) separates paragraphs and is not kept; a hard paragraph end ends
// the paragraph after its line. Otherwise the lines the filter broke inside
// a paragraph are joined into one reflowable paragraph, with a space where
// the line did not already end in one, as long as the paragraph settings
// (alignment, indent, line spacing, tab stops) stay the same; a change of
// them starts a new paragraph. A line that holds a tab is a row of a table
// set with tabs: it keeps its line breaks on both sides.
//
// With `keepLines` every line keeps its break (LineJoin::kLineBreak), and
// only a blank line, a hard end or, with `byAlignment`, a change of
// alignment starts a paragraph: the grouping of the outputs before reflow.
#ifndef SWHOST_PARAGRAPHS_H
#define SWHOST_PARAGRAPHS_H

#include "swhost/document.h"

#include <cstdint>

namespace swhost {

// How a line (or a part of one) meets what came before it in its paragraph.
enum class LineJoin : uint8_t {
    kFirst,     // the paragraph's first line
    kPart,      // a further part of an overlong line: its text goes straight on
    kLineBreak, // the line keeps its break: a row set with tabs, or --keep-lines
    kSpace,     // reflowed: a space stands where the line broke
    kDirect,    // reflowed: the line before already ended in a space
};

struct ParagraphRule {
    bool keepLines = false;   // every line break stays (the outputs as they were before reflow)
    bool byAlignment = false; // keepLines: a change of alignment starts a paragraph
};

class ParagraphWriter {
public:
    virtual ~ParagraphWriter() = default;
    virtual void Head(const DocumentHead &head) = 0;
    // `first` is the paragraph's first line (or its first part); its style
    // is the paragraph's.
    virtual void BeginParagraph(const Line &first) = 0;
    // Each line of the paragraph, the first included; the parts of an
    // overlong line each come here, the later ones as LineJoin::kPart.
    virtual void ParagraphLine(const Line &line, LineJoin join) = 0;
    virtual void EndParagraph() = 0;
    // A blank line between paragraphs, for the outputs that show the
    // document's vertical space; the others leave it out.
    virtual void BlankLine(const Line &) {}
    virtual void End() = 0;
};

// Holds a tab: a row of a table set with tabs.
bool IsTabRow(const Line &line);

class ParagraphGrouper final : public DocumentWriter {
public:
    ParagraphGrouper(ParagraphWriter &writer, ParagraphRule rule) : writer_(writer), rule_(rule) {}

    void Head(const DocumentHead &head) override { writer_.Head(head); }
    void WriteLine(const Line &line) override;
    void End() override;

private:
    bool StartsParagraph(const Line &line) const;
    LineJoin JoinOf(bool row) const;

    ParagraphWriter &writer_;
    ParagraphRule rule_;
    bool open_ = false; // the paragraph takes more lines
    bool inParagraph_ = false;
    ParagraphStyle style_;        // of the open paragraph's first line
    bool lastWasRow_ = false;     // the paragraph's last line holds a tab
    bool lastEndsInSpace_ = false; // ... and ends in a space
};

} // namespace swhost

#endif
