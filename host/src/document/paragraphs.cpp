#include "swhost/paragraphs.h"

#include "running_text_matcher.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>

namespace swhost {

namespace {

constexpr int32_t kColumnTw = 144; // the filter lays lines out in columns of this width
// A line of this many box-drawing characters is a drawing's; one alone
// ("x─y") is a symbol in the text, but its line is not joined all the same.
constexpr uint32_t kDrawingGlyphs = 2;

bool SameSettings(const ParagraphStyle &a, const ParagraphStyle &b) {
    return a.alignment == b.alignment && a.indentTw == b.indentTw && a.lineSpacingTw == b.lineSpacingTw &&
           a.tabStops == b.tabStops;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A letter or digit: ASCII ones, and every character of two bytes or more
// but those of U+2000 to U+2FFF (punctuation, arrows, box drawing, shapes).
bool IsWordLead(unsigned char c) { return IsAsciiLetter(c) || IsDigit(c) || (c >= 0xC3 && c != 0xE2); }

// Box drawing and block elements, U+2500 to U+259F, as UTF-8.
bool IsBoxDrawing(std::string_view text, size_t at) {
    if (static_cast<unsigned char>(text[at]) != 0xE2 || at + 2 >= text.size())
        return false;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    const unsigned char third = static_cast<unsigned char>(text[at + 2]);
    return second == 0x94 || second == 0x95 || (second == 0x96 && third < 0xA0);
}

// The glyphs a list item may start with, each followed by a space.
bool IsBullet(std::string_view glyph) {
    static constexpr std::string_view kBullets[] = {"-", "*", "+", "\u2022", "\u2219", "\u00B7", "\u25A0",
                                                    "\u25AA", "\u25BA", "\u25CB", "\u25CF", "\u2013", "\u25E6"};
    for (std::string_view bullet : kBullets)
        if (glyph == bullet)
            return true;
    return false;
}

size_t GlyphLength(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The columns a list marker at the start of `text` takes with the spaces
// after it, or 0: "1. ", "12) ", "(a) ", "a) ", "b. ", "A) ", "- ", "• ".
uint32_t ListMarker(std::string_view text) {
    size_t at = 0;
    auto spacesAfter = [&](size_t from, uint32_t counted) -> uint32_t {
        if (from >= text.size() || text[from] != ' ')
            return 0;
        uint32_t spaces = 0;
        while (from < text.size() && text[from] == ' ')
            ++from, ++spaces;
        return from < text.size() ? counted + spaces : 0;
    };
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c == '(') {
        at = 1;
        size_t digits = 0;
        while (at < text.size() && IsDigit(static_cast<unsigned char>(text[at])) && digits < 2)
            ++at, ++digits;
        if (digits == 0 && at < text.size() && text[at] >= 'a' && text[at] <= 'z')
            ++at, ++digits;
        if (digits == 0 || at >= text.size() || text[at] != ')')
            return 0;
        return spacesAfter(at + 1, static_cast<uint32_t>(at + 1));
    }
    if (IsDigit(c)) {
        while (at < text.size() && IsDigit(static_cast<unsigned char>(text[at])) && at < 3)
            ++at;
        if (at > 2 || at >= text.size() || (text[at] != '.' && text[at] != ')'))
            return 0;
        return spacesAfter(at + 1, static_cast<uint32_t>(at + 1));
    }
    if (text.size() > 1 && ((c >= 'a' && c <= 'z' && (text[1] == ')' || text[1] == '.')) ||
                            (c >= 'A' && c <= 'Z' && text[1] == ')')))
        return spacesAfter(2, 2);
    if (c != '-' && c != '*' && c != '+' && c < 0xC2)
        return 0; // no bullet starts so
    const size_t length = GlyphLength(c);
    if (length <= text.size() && IsBullet(text.substr(0, length)))
        return spacesAfter(length, 1);
    return 0;
}

// A label at the start of `text`: a capitalised word, or two, and a colon
// followed by a space or the line's end ("To:", "Our ref:", "Apologies:"),
// as the lines of a memo's head or a list of those present begin.
bool StartsWithLabel(std::string_view text) {
    constexpr size_t kLongestLabel = 16;
    if (text.empty() || text[0] < 'A' || text[0] > 'Z')
        return false;
    size_t at = 1, words = 1;
    for (; at < text.size() && at <= kLongestLabel; ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == ':')
            return at + 1 == text.size() || text[at + 1] == ' ';
        if (c == ' ' && words == 1 && at + 1 < text.size() && IsAsciiLetter(static_cast<unsigned char>(text[at + 1])))
            ++words;
        else if (!IsAsciiLetter(c) && c != '.')
            return false;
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

namespace {

// Characters, not bytes (those that do not continue a UTF-8 sequence), and
// whether two spaces stand together anywhere: sixteen bytes at a time where
// the processor can.
struct Counted {
    uint32_t glyphs;
    bool doubleSpace;
    bool maybeBox; // holds a byte 0xE2, with which box drawing starts
};
Counted Count(std::string_view text) {
    const char *p = text.data();
    const size_t size = text.size();
    uint32_t continuing = 0;
#if defined(__SSE2__)
    if (size >= 16) {
        // The bytes of the last block that the block before it has counted
        // already, masked off: the last block overlaps it.
        static const uint8_t kFresh[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                           0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i boxLead = _mm_set1_epi8(static_cast<char>(0xE2));
        __m128i leads = _mm_setzero_si128();
        const __m128i continuationTop = _mm_set1_epi8(static_cast<char>(0xC0)); // signed: continuing bytes are below
        __m128i counts = _mm_setzero_si128(); // per byte, taken into the sums before it could pass 255
        __m128i sums = _mm_setzero_si128();
        uint32_t pairs = 0, lastSpace = 0;
        size_t at = 0;
        for (int rounds = 0; at + 16 <= size; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            counts = _mm_sub_epi8(counts, _mm_cmplt_epi8(bytes, continuationTop));
            leads = _mm_or_si128(leads, _mm_cmpeq_epi8(bytes, boxLead));
            const uint32_t spaces = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
            pairs |= (spaces & (spaces >> 1)) | (lastSpace & spaces);
            lastSpace = spaces >> 15;
            if (++rounds == 255) {
                sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, _mm_setzero_si128()));
                counts = _mm_setzero_si128();
                rounds = 0;
            }
        }
        if (at < size) {
            const size_t seen = at - (size - 16); // bytes of the last block counted already
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + size - 16));
            const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kFresh + 16 - seen));
            counts = _mm_sub_epi8(counts, _mm_and_si128(_mm_cmplt_epi8(bytes, continuationTop), fresh));
            leads = _mm_or_si128(leads, _mm_cmpeq_epi8(bytes, boxLead));
            const uint32_t spaces = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
            pairs |= spaces & (spaces >> 1); // pairs in the part seen again are pairs all the same
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, _mm_setzero_si128()));
        continuing = static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
        return {static_cast<uint32_t>(size - continuing), pairs != 0, _mm_movemask_epi8(leads) != 0};
    }
#endif
    bool doubleSpace = false, maybeBox = false;
    bool lastSpace = false;
    for (size_t at = 0; at < size; ++at) {
        const unsigned char c = static_cast<unsigned char>(p[at]);
        continuing += (c & 0xC0) == 0x80;
        doubleSpace = doubleSpace || (c == ' ' && lastSpace);
        maybeBox = maybeBox || c == 0xE2;
        lastSpace = c == ' ';
    }
    return {static_cast<uint32_t>(size - continuing), doubleSpace, maybeBox};
}

// The first byte of the character that ends at `end` (exclusive) and where
// it starts; 0x80 stands for any character beyond ASCII.
unsigned char CharBefore(std::string_view text, size_t *end) {
    if (*end == 0)
        return 0;
    size_t at = *end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    *end = at;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    return c < 0x80 ? c : 0x80;
}

bool IsStop(unsigned char c) { return c == '.' || c == '!' || c == '?'; }

} // namespace

// Most lines are prose: their characters are counted, and two spaces
// together looked for, in one pass of sixteen bytes at a time; only a line
// with two spaces together is looked at gap by gap. Rows and lines with a
// field need little more than their cells.
LineShape ShapeOf(const Line &line, bool countStops) {
    LineShape shape;
    shape.overlong = line.continues || line.continued;
    for (const LineItem &item : line) {
        shape.row = shape.row || item.kind == ItemKind::kTab;
        shape.field = shape.field || item.kind == ItemKind::kField;
    }
    bool cellText = false;
    if (shape.row) {
        for (const LineItem &item : line) {
            if (item.kind == ItemKind::kTab) {
                shape.cells += cellText;
                cellText = false;
            } else if (item.kind == ItemKind::kField ||
                       (item.kind == ItemKind::kText && line.TextOf(item).find_first_not_of(' ') != std::string_view::npos)) {
                cellText = true;
            }
        }
    }
    shape.cells += cellText;
    const std::string_view text = line.text;
    const size_t first = text.find_first_not_of(' ');
    shape.blank = !shape.field && (first == std::string_view::npos || (shape.row && shape.cells == 0));
    shape.endsInSpace = !text.empty() && text.back() == ' ';
    if (shape.blank || shape.row || shape.field || first == std::string_view::npos)
        return shape; // never joined, and no prose to measure
    const size_t end = text.find_last_not_of(' ') + 1;
    shape.leading = static_cast<uint32_t>(first);
    const Counted counted = Count(text.substr(first, end - first));
    shape.columns = shape.leading + counted.glyphs;

    // The words and the runs of spaces between them.
    size_t wordEnd = first;
    for (; wordEnd < end && text[wordEnd] != ' '; ++wordEnd)
        shape.firstWord += (static_cast<unsigned char>(text[wordEnd]) & 0xC0) != 0x80;
    // Without two spaces together every gap is one space: no columns, and a
    // full stop followed by one space, which only the window counts.
    const bool wide = counted.doubleSpace;
    uint32_t gaps = 0, minGap = std::numeric_limits<uint32_t>::max(), maxGap = 0;
    for (size_t at = wide || countStops ? wordEnd : end; at < end;) {
        size_t next = at;
        while (next < end && text[next] == ' ')
            ++next;
        const uint32_t run = static_cast<uint32_t>(next - at);
        const unsigned char before = static_cast<unsigned char>(text[at - 1]);
        // The two spaces after a full stop (three in a justified line) are a
        // sentence's, not a column's.
        const bool stop = IsStop(before);
        if (stop && run <= 2)
            ++(run == 2 ? shape.wideStops : shape.narrowStops);
        if (!((stop && run <= 3) || (before == ':' && run == 2))) {
            ++gaps;
            minGap = std::min(minGap, run);
            maxGap = std::max(maxGap, run);
        }
        const size_t space = text.find(' ', next);
        at = space < end ? space : end;
    }
    shape.spaced = maxGap >= 2 && (gaps == 1 || maxGap - minGap >= 2);

    if (counted.maybeBox)
        for (size_t at = text.find('\xE2'); at < end; at = text.find('\xE2', at + 1))
            shape.boxGlyphs += IsBoxDrawing(text, at);
    shape.box = shape.boxGlyphs > 0;
    bool wordy = false;
    for (size_t at = first; at < end && !wordy; ++at)
        wordy = IsWordLead(static_cast<unsigned char>(text[at]));
    shape.rule = !wordy && shape.columns - shape.leading >= 3;

    size_t at = end;
    const unsigned char last = CharBefore(text, &at);
    const unsigned char beforeLast = CharBefore(text, &at);
    shape.endsSentence = IsStop(last) || last == ':' ||
                         ((last == ')' || last == '"' || last == '\'') && IsStop(beforeLast));
    shape.endsInHyphen = last == '-' && IsAsciiLetter(beforeLast);
    const uint32_t marker = ListMarker(text.substr(first));
    shape.listItem = marker > 0;
    shape.label = !shape.listItem && StartsWithLabel(text.substr(first, end - first));
    shape.textStart = shape.leading + marker;
    return shape;
}

void WrapWidthEstimate::AddLine(uint32_t columns) { ++lines_[std::min(columns, kLongest)]; }

void WrapWidthEstimate::AddPair(uint32_t columns, uint32_t nextFirstWord) {
    ++pairStarts_[std::min(columns, kLongest)];
    --pairStarts_[std::min(columns + nextFirstWord, kLongest) + 1];
}

uint32_t WrapWidthEstimate::Width() const {
    int32_t longer = 0;
    for (int32_t count : lines_)
        longer += count;
    int32_t cover = 0, bestScore = 0;
    uint32_t best = 0;
    for (uint32_t width = 0; width <= kLongest; ++width) {
        cover += pairStarts_[width];
        longer -= lines_[width];
        const int32_t score = cover - longer;
        if (width >= kNarrowest && score >= kMinimumSupport && score > bestScore) {
            bestScore = score;
            best = width;
        }
    }
    return best;
}

struct ParagraphGrouper::HeldLine {
    std::string text;
    std::vector<LineItem> items;
    ParagraphStyle style;
    bool hardBreak, continues, continued, bodySpace;
    LineShape shape;

    HeldLine(const Line &line, const LineShape &lineShape) { Assign(line, lineShape); }
    // Kept in the storage it already has.
    void Assign(const Line &line, const LineShape &lineShape) {
        text.assign(line.text);
        items.assign(line.begin(), line.end());
        style = *line.style;
        hardBreak = line.hardBreak;
        continues = line.continues;
        continued = line.continued;
        bodySpace = line.bodySpace;
        shape = lineShape;
    }
    Line View() const {
        Line line;
        line.style = &style;
        line.text = text;
        line.items = items.data();
        line.itemCount = items.size();
        line.hardBreak = hardBreak;
        line.continues = continues;
        line.continued = continued;
        line.bodySpace = bodySpace;
        return line;
    }
};

ParagraphGrouper::ParagraphGrouper(ParagraphWriter &writer, ParagraphRule rule, std::vector<RunningText> runningTexts)
    : writer_(writer), rule_(rule) {
    if (!runningTexts.empty())
        matcher_ = std::make_unique<RunningTextMatcher>(std::move(runningTexts));
}

ParagraphGrouper::~ParagraphGrouper() = default;

void ParagraphGrouper::Head(const DocumentHead &head) {
    if (matcher_ && head.decoder)
        matcher_->Decode(*head.decoder);
    writer_.Head(head);
}

void ParagraphGrouper::WriteLine(const Line &line) {
    if (measuring_) {
        Hold(line);
        if (held_.size() >= kWindowLines || heldBytes_ >= kWindowBytes)
            Replay();
        return;
    }
    Place(line, ShapeOf(line, false));
}

// A line of the window: kept, and counted towards the wrap width. Lines
// that are not prose (rows, drawings, columns set with spaces, fields)
// say nothing of it.
void ParagraphGrouper::Hold(const Line &line) {
    const LineShape shape = ShapeOf(line, true);
    wideStops_ += shape.wideStops;
    narrowStops_ += shape.narrowStops;
    held_.emplace_back(line, shape);
    heldBytes_ += line.text.size() + line.itemCount * sizeof(LineItem);
    const bool prose = !shape.blank && !shape.row && !shape.box && !shape.rule && !shape.spaced && !shape.field &&
                       !shape.overlong;
    uint32_t columns = shape.columns;
    if (!lastMeasuredCounts_ && line.style->indentTw > 0 && shape.leading == 0)
        columns += static_cast<uint32_t>((line.style->indentTw + kColumnTw - 1) / kColumnTw);
    if (prose) {
        estimate_.AddLine(columns);
        // Where the writer put two spaces after a full stop, a line ending
        // a sentence had to leave room for both.
        if (lastMeasuredCounts_ && !shape.listItem && !shape.label &&
            (shape.leading <= lastMeasured_.leading ||
             (lastMeasured_.listItem && shape.leading <= lastMeasured_.textStart + 1)))
            estimate_.AddPair(lastMeasured_.columns + (lastMeasured_.endsSentence && TwoSpaces() ? 1 : 0),
                              shape.firstWord);
    }
    lastMeasured_ = shape;
    lastMeasured_.columns = columns;
    lastMeasuredCounts_ = prose && !line.hardBreak;
}

void ParagraphGrouper::Replay() {
    measuring_ = false;
    wrapWidth_ = estimate_.Width();
    for (const HeldLine &held : held_)
        Place(held.View(), held.shape);
    held_.clear();
    held_.shrink_to_fit();
}

void ParagraphGrouper::Place(const Line &line, const LineShape &shape) {
    if (line.continued) {
        // The rest of a line already placed.
        writer_.ParagraphLine(line, LineJoin::kPart);
        last_.overlong = true;
        last_.endsInSpace = shape.endsInSpace;
        if (!line.continues)
            lastHard_ = line.hardBreak;
        return;
    }
    if (matcher_ && !shape.blank) {
        const RunningTextMatcher::Match match = matcher_->Next(line, lastHard_, !anyLine_);
        if (match.matched) {
            FlushPendingRow();
            PlaceRunning(line, shape, match.kind, match.first);
            return;
        }
    }
    if (shape.blank) {
        lastHard_ = line.hardBreak;
        if (matcher_ && matcher_->InText())
            return; // an empty line of a running text
        FlushPendingRow();
        Close();
        writer_.BlankLine(line);
        return;
    }
    if (shape.row && !line.continues && !rule_.keepLines) {
        PlaceRow(line, shape);
        return;
    }
    FlushPendingRow();
    PlaceBody(line, shape);
}

void ParagraphGrouper::PlaceRunning(const Line &line, const LineShape &shape, RunningTextKind kind, bool first) {
    const BlockKind block = kind == RunningTextKind::kHeader   ? BlockKind::kHeader
                            : kind == RunningTextKind::kFooter ? BlockKind::kFooter
                                                               : BlockKind::kTextBlock;
    if (first || !inBlock_ || kind_ != block) {
        Close();
        Open(block, line);
        Emit(line, shape, LineJoin::kFirst);
    } else {
        Emit(line, shape, LineJoin::kLineBreak);
    }
}

// Two tab rows in a row, at the same stops and with the same settings, of
// which one holds text in two cells or more, start a table; a letterhead
// set at a stop (one cell of text each) stays lines of a paragraph.
void ParagraphGrouper::PlaceRow(const Line &line, const LineShape &shape) {
    if (rowPending_) {
        const HeldLine &pending = *pendingRow_;
        if (!pending.hardBreak && SameSettings(pending.style, *line.style) &&
            (pending.shape.cells >= 2 || shape.cells >= 2)) {
            Close();
            Open(BlockKind::kTabTable, pending.View());
            Emit(pending.View(), pending.shape, LineJoin::kFirst);
            rowPending_ = false;
            Emit(line, shape, LineJoin::kLineBreak);
            return;
        }
        FlushPendingRow();
    }
    if (inBlock_ && kind_ == BlockKind::kTabTable && !lastHard_ && SameSettings(style_, *line.style)) {
        Emit(line, shape, LineJoin::kLineBreak);
        return;
    }
    if (pendingRow_)
        pendingRow_->Assign(line, shape);
    else
        pendingRow_ = std::make_unique<HeldLine>(line, shape);
    rowPending_ = true;
}

void ParagraphGrouper::FlushPendingRow() {
    if (!rowPending_)
        return;
    rowPending_ = false;
    PlaceBody(pendingRow_->View(), pendingRow_->shape);
}

void ParagraphGrouper::PlaceBody(const Line &line, const LineShape &shape) {
    if (shape.boxGlyphs >= kDrawingGlyphs && !rule_.keepLines) {
        if (inBlock_ && kind_ == BlockKind::kBoxDrawn && !lastHard_) {
            Emit(line, shape, LineJoin::kLineBreak);
        } else {
            Close();
            Open(BlockKind::kBoxDrawn, line);
            Emit(line, shape, LineJoin::kFirst);
        }
        return;
    }
    if (inBlock_ && kind_ != BlockKind::kParagraph)
        Close();
    const bool joins = !rule_.keepLines && inBlock_ && Joins(line, shape);
    if (!joins && StartsParagraph(line, shape)) {
        Close();
        Open(BlockKind::kParagraph, line);
        Emit(line, shape, LineJoin::kFirst);
        return;
    }
    Emit(line, shape, !joins ? LineJoin::kLineBreak
                     : last_.endsInSpace || last_.endsInHyphen ? LineJoin::kDirect
                                                              : LineJoin::kSpace);
}

// Whether the line before was full: the first word of `line` would not have
// fitted after it within the wrap width.
bool ParagraphGrouper::Joins(const Line &, const LineShape &shape) const {
    if (wrapWidth_ == 0 || lastHard_)
        return false;
    const LineShape &before = last_;
    if (before.row || shape.row || before.box || shape.box || before.rule || shape.rule || before.field ||
        shape.field || before.spaced || shape.spaced || shape.listItem || shape.label || before.overlong ||
        shape.overlong)
        return false;
    // The lines of a paragraph share their indentation, but for a first line
    // indented with spaces and the hanging lines of a list item.
    if (shape.leading != before.leading) {
        // A typist hangs the lines of an item under its text, or near it.
        const bool hanging = lastOpened_ && before.listItem && shape.leading > before.leading &&
                             shape.leading <= before.textStart + 1;
        const bool firstIndented = lastOpened_ && !before.listItem && shape.leading < before.leading;
        if (!hanging && !firstIndented)
            return false;
    }
    uint32_t columns = before.columns;
    // A first-line indent of the settings moves a paragraph's first line on
    // (a line after a kept break may be one), a negative one the others; a
    // line that would then be longer than the width was no first line.
    uint32_t offset = 0;
    if (style_.indentTw > 0 && lastKept_)
        offset = static_cast<uint32_t>((style_.indentTw + kColumnTw - 1) / kColumnTw);
    else if (style_.indentTw < 0 && !lastKept_)
        offset = static_cast<uint32_t>(-style_.indentTw / kColumnTw);
    if (columns + offset <= wrapWidth_)
        columns += offset;
    if (columns > wrapWidth_)
        return false; // longer than a wrapped line can be
    const uint32_t gap = before.endsSentence && TwoSpaces() ? 2 : 1;
    return columns + gap + shape.firstWord > wrapWidth_;
}

bool ParagraphGrouper::StartsParagraph(const Line &line, const LineShape &shape) const {
    if (!inBlock_)
        return true;
    if (rule_.keepLines)
        return lastHard_ || (rule_.byAlignment && style_.alignment != line.style->alignment);
    if (lastHard_ || !SameSettings(style_, *line.style))
        return true;
    // A break kept by hand ends a paragraph where it ends a sentence or a
    // list item, or where a list item or an indented line follows; lines
    // such as those of an address stay one paragraph of lines.
    return last_.endsSentence || last_.rule || shape.rule || shape.listItem || openedByItem_ ||
           shape.leading > last_.leading;
}

void ParagraphGrouper::Open(BlockKind kind, const Line &first) {
    writer_.BeginBlock(kind, first);
    inBlock_ = true;
    kind_ = kind;
    style_ = *first.style;
    openedByItem_ = false;
}

void ParagraphGrouper::Close() {
    if (inBlock_)
        writer_.EndBlock(kind_);
    inBlock_ = false;
}

void ParagraphGrouper::Emit(const Line &line, const LineShape &shape, LineJoin join) {
    if ((join == LineJoin::kSpace || join == LineJoin::kDirect) && shape.leading > 0) {
        // A joined line's indent (the hanging lines of a list item) is no
        // part of the text: its leading spaces are left out.
        trimmed_.assign(line.begin(), line.end());
        uint32_t spaces = shape.leading;
        for (LineItem &item : trimmed_) {
            if (item.kind != ItemKind::kText)
                continue;
            while (spaces > 0 && item.textBegin < item.textEnd && line.text[item.textBegin] == ' ')
                ++item.textBegin, --spaces;
            if (spaces == 0 || item.textBegin < item.textEnd)
                break;
        }
        Line view = line;
        view.items = trimmed_.data();
        writer_.ParagraphLine(view, join);
    } else {
        writer_.ParagraphLine(line, join);
    }
    last_ = shape;
    lastHard_ = !line.continues && line.hardBreak;
    lastOpened_ = join == LineJoin::kFirst;
    lastKept_ = join == LineJoin::kFirst || join == LineJoin::kLineBreak;
    if (lastOpened_)
        openedByItem_ = shape.listItem;
    anyLine_ = true;
}

void ParagraphGrouper::End() {
    if (measuring_)
        Replay();
    FlushPendingRow();
    Close();
    writer_.End();
}

} // namespace swhost
