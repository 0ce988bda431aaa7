// Lines into paragraphs and blocks, for the outputs that have paragraphs
// (markdown, pandoc, html, odt, docx, epub). Only the open block's state is
// kept, and the lines of a bounded window at the start of the document: its
// lines go on to the writer as they come, each told how it meets the line
// before it.
//
// The rule (docs/paragraphs.md): the filter ends every line with the same
// break, whether its writer ended it or it was full, so a line joins the
// next only where it was full: where the next line's first word would not
// have fitted within the document's wrap width, which the grouper works out
// from the lines of the window. Never joined: a blank line, a line before a
// hard paragraph end, a tab row, a line of box- or line-drawing characters
// or of a space-aligned table, a line with a field, a line before a list
// item, a change of paragraph settings or of indentation. Lines drawn with
// box characters make a block of their own, and so do consecutive tab rows
// at the same stops that hold a table, and the lines of running headers,
// footers and text blocks (swhost/running_texts.h).
//
// With `keepLines` no line is joined (LineJoin::kLineBreak), and only a
// blank line, a hard end or, with `byAlignment`, a change of alignment
// starts a paragraph: the grouping of the outputs before reflow.
#ifndef SWHOST_PARAGRAPHS_H
#define SWHOST_PARAGRAPHS_H

#include "swhost/document.h"
#include "swhost/running_texts.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace swhost {

// How a line (or a part of one) meets what came before it in its block.
enum class LineJoin : uint8_t {
    kFirst,     // the block's first line
    kPart,      // a further part of an overlong line: its text goes straight on
    kLineBreak, // the line keeps its break: ended by hand, a row, or --keep-lines
    kSpace,     // reflowed: a space stands where the line broke
    kDirect,    // reflowed: the line before already ended in a space, or in a hyphen
};

// What a block holds. Writers that do nothing special with a kind take it
// as a paragraph (ParagraphWriter's defaults).
enum class BlockKind : uint8_t {
    kParagraph, // prose, or lines ended by hand
    kBoxDrawn,  // lines drawn with box characters: their columns matter
    kTabTable,  // rows set with tabs at the same stops: a table
    kHeader,    // a running header's lines
    kFooter,    // a running footer's lines
    kTextBlock, // a text block's lines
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
    // Every block opens and closes through these; a writer that shows a
    // kind of its own overrides them, the others get a paragraph.
    virtual void BeginBlock(BlockKind, const Line &first) { BeginParagraph(first); }
    virtual void EndBlock(BlockKind) { EndParagraph(); }
    // A blank line between paragraphs, for the outputs that show the
    // document's vertical space; the others leave it out.
    virtual void BlankLine(const Line &) {}
    virtual void End() = 0;
};

// Holds a tab: a row of a table set with tabs.
bool IsTabRow(const Line &line);

// A row set under a hanging first line ("1." at the margin, a tab, the
// text) starts an item of its own, as a numbered list's items do, where
// the rule kept it in its paragraph behind a line break.
inline bool StartsHangingItem(const Line &line, LineJoin join) {
    return join == LineJoin::kLineBreak && line.style->indentTw < 0 && IsTabRow(line);
}

// What the rule reads of a line, in one pass over its text. Columns count
// characters, as the filter lays them out.
struct LineShape {
    uint32_t columns = 0;    // up to its last character that is not a space
    uint32_t leading = 0;    // spaces before its first character
    uint32_t firstWord = 0;  // characters of its first word
    uint32_t textStart = 0;  // where the text after a list marker begins (else `leading`)
    uint32_t cells = 0;      // tab rows: cells holding text
    uint32_t boxGlyphs = 0;  // box- and line-drawing characters
    uint32_t wideStops = 0;  // sentences inside it followed by two spaces
    uint32_t narrowStops = 0; // ... by one
    bool blank = true;       // no field, no text but spaces and tabs
    bool row = false;        // holds a tab
    bool field = false;      // holds a field
    bool box = false;        // holds a box- or line-drawing character
    bool rule = false;       // a line of punctuation alone ("-----", "=====")
    bool spaced = false;     // words set apart by runs of spaces of uneven length: a column layout
    bool listItem = false;   // starts with a list marker ("1.", "a)", "-", "•")
    bool label = false;      // starts with a label of a memo's or a minute's lines ("To:", "Apologies:")
    bool endsSentence = false;
    bool endsInSpace = false;
    bool endsInHyphen = false; // a word broken at the line's end ("inter-")
    bool overlong = false;     // came in parts
};
// `countStops`: count the full stops followed by one space too (the window
// learns the writer's habit from them).
LineShape ShapeOf(const Line &line, bool countStops = true);

// The wrap width a document's lines were laid out to, from pairs of lines:
// a width W explains a pair when the first line fits (columns <= W) and the
// next line's first word would not have fitted after it. The width that
// explains the most pairs, less the lines longer than it, wins; with fewer
// than kMinimumSupport such pairs nothing was wrapped.
class WrapWidthEstimate {
public:
    static constexpr uint32_t kLongest = 255;  // wider lines count as this wide
    static constexpr uint32_t kNarrowest = 30; // a prose wrap width is wider
    static constexpr int32_t kMinimumSupport = 2;

    void AddLine(uint32_t columns);
    void AddPair(uint32_t columns, uint32_t nextFirstWord);
    // The width, or 0 when the lines show no wrapping.
    uint32_t Width() const;

private:
    std::array<int32_t, kLongest + 2> pairStarts_{}; // a difference array over widths
    std::array<int32_t, kLongest + 2> lines_{};      // lines by columns
};

class RunningTextMatcher;

class ParagraphGrouper final : public DocumentWriter {
public:
    // The lines held at the start, to learn the wrap width from.
    static constexpr size_t kWindowLines = 200;
    static constexpr size_t kWindowBytes = 64 * 1024;

    // `runningTexts`: the document's (Identification::runningTexts), whose
    // lines become header, footer and text blocks; none: every line is body.
    ParagraphGrouper(ParagraphWriter &writer, ParagraphRule rule, std::vector<RunningText> runningTexts = {});
    ~ParagraphGrouper() override;

    void Head(const DocumentHead &head) override;
    void WriteLine(const Line &line) override;
    void End() override;

    // The wrap width in use (0: none), once the window is read; for tests.
    uint32_t wrapWidth() const { return wrapWidth_; }

private:
    struct HeldLine;
    void Hold(const Line &line);
    void Replay();
    void Place(const Line &line, const LineShape &shape);
    void PlaceBody(const Line &line, const LineShape &shape);
    void PlaceRunning(const Line &line, const LineShape &shape, RunningTextKind kind, bool first);
    void PlaceRow(const Line &line, const LineShape &shape);
    bool Joins(const Line &line, const LineShape &shape) const;
    bool StartsParagraph(const Line &line, const LineShape &shape) const;
    void Open(BlockKind kind, const Line &first);
    void Close();
    void Emit(const Line &line, const LineShape &shape, LineJoin join);
    void FlushPendingRow();

    ParagraphWriter &writer_;
    ParagraphRule rule_;
    std::unique_ptr<RunningTextMatcher> matcher_;

    // The window: lines held until the wrap width is known.
    bool measuring_ = true;
    std::vector<HeldLine> held_;
    size_t heldBytes_ = 0;
    WrapWidthEstimate estimate_;
    LineShape lastMeasured_;
    bool lastMeasuredCounts_ = false;
    uint32_t wrapWidth_ = 0;
    // The writer's habit after a full stop, two spaces or one, as the
    // window's lines show it.
    uint64_t wideStops_ = 0, narrowStops_ = 0;
    bool TwoSpaces() const { return wideStops_ > narrowStops_; }

    // The open block and its last line.
    bool inBlock_ = false;
    BlockKind kind_ = BlockKind::kParagraph;
    ParagraphStyle style_; // of the block's first line
    LineShape last_;
    bool lastHard_ = false;
    bool lastOpened_ = false;    // the last line opened its block
    bool lastKept_ = false;      // ... or followed a break that was kept
    bool openedByItem_ = false;  // the open paragraph is a list item
    bool anyLine_ = false;       // a line with text has been placed
    std::vector<LineItem> trimmed_; // the items of a joined line without its indent
    // A tab row waits for the next line to tell whether it starts a table
    // (in storage kept from row to row).
    std::unique_ptr<HeldLine> pendingRow_;
    bool rowPending_ = false;
};

} // namespace swhost

#endif
