// The html output: one standalone UTF-8 page, written line by line as the
// document is read (docs/format-html.md). The page holds no script and loads
// nothing; every string from the document is escaped for the place it lands in.
#include "output_buffer.h"
#include "paper.h"
#include "text_forms.h"
#include "writer_factories.h"

#include "swhost/printer_fonts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

namespace {

// Numbers go straight into the page or the cell: a line writes several, and
// building each as a string of its own costs more than the text around it.
template <typename Out>
void AppendNumber(Out &out, int64_t number) {
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

// A value in hundredths as a CSS number: "36", "36.5", "0.05", "-7.2".
template <typename Out>
void AppendDecimal(Out &out, int64_t hundredths) {
    char digits[32];
    char *at = digits;
    if (hundredths < 0)
        *at++ = '-';
    const uint64_t magnitude = hundredths < 0 ? 0 - static_cast<uint64_t>(hundredths) : static_cast<uint64_t>(hundredths);
    at = std::to_chars(at, digits + sizeof digits, magnitude / 100).ptr;
    if (const unsigned fraction = static_cast<unsigned>(magnitude % 100); fraction != 0) {
        *at++ = '.';
        *at++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            *at++ = static_cast<char>('0' + fraction % 10);
    }
    out.append(digits, static_cast<size_t>(at - digits));
}

// 20 twips are a point; two half points are a point.
template <typename Out>
void AppendPointsOfTwips(Out &out, int64_t twips) {
    AppendDecimal(out, twips * 5);
    out.append("pt", 2);
}
template <typename Out>
void AppendPointsOfHalfPoints(Out &out, int64_t halfPoints) {
    AppendDecimal(out, halfPoints * 50);
    out.append("pt", 2);
}

// The entity of each byte that needs one, and null for the rest.
const char *HtmlEntity(unsigned char byte) {
    switch (byte) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

// Appends `text` with entities for the five characters, a run of plain
// bytes at a time, to a std::string or the OutputBuffer.
template <typename Out>
void AppendHtml(Out &out, std::string_view text) {
    static const std::array<bool, 256> kNeedsEntity = [] {
        std::array<bool, 256> table{};
        for (unsigned byte = 0; byte < 256; ++byte)
            table[byte] = HtmlEntity(static_cast<unsigned char>(byte)) != nullptr;
        return table;
    }();
    size_t run = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (!kNeedsEntity[byte])
            continue;
        out.append(text.data() + run, at - run);
        out += HtmlEntity(byte);
        run = at + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

std::string Html(std::string_view text) {
    std::string out;
    AppendHtml(out, text);
    return out;
}


bool SameStops(const std::vector<TabStop> &a, const std::vector<TabStop> &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].positionTw != b[i].positionTw)
            return false;
    return true;
}

// Centred and right-aligned lines with tabs are set as a block, so that the
// columns of consecutive lines stay under each other; "" for other lines.
const char *TabBlockAlignment(const Line &line) {
    if (!IsTabRow(line))
        return "";
    switch (line.style->alignment) {
    case SW_ALIGN_CENTRE:
        return "centre";
    case SW_ALIGN_RIGHT:
        return "right";
    default:
        return "";
    }
}

const char *AlignmentClass(int32_t alignment) {
    switch (alignment) {
    case SW_ALIGN_RIGHT:
        return "align-right";
    case SW_ALIGN_CENTRE:
        return "align-centre";
    case SW_ALIGN_JUSTIFY:
        return "align-justify";
    default:
        return nullptr; // left, and any code the filter does not send
    }
}

// The first stop beyond `penTw`, or null: a tab then takes one column.
const TabStop *NextStop(const std::vector<TabStop> &stops, int64_t penTw) {
    const TabStop *next = nullptr;
    for (const TabStop &stop : stops)
        if (stop.positionTw > penTw && (next == nullptr || stop.positionTw < next->positionTw))
            next = &stop;
    return next;
}

const char *const kStyleSheet = R"css(html { background: #e6e6e6; }
body { margin: 0; padding: 24px 12px; }
.page { box-sizing: content-box; max-width: 540pt; margin: 0 auto; padding: 54pt;
  background: #fff; color: #111; box-shadow: 0 1px 6px rgba(0, 0, 0, 0.25);
  font-size: 10pt; line-height: 1.2; overflow-x: auto; }
@media (max-width: 700px) { .page { padding: 18pt; } }
.page p { margin: 0; white-space: pre-wrap; overflow-wrap: break-word; }
.page p.row { white-space: pre; overflow-wrap: normal; }
.page p.row.hanging { white-space: pre-wrap; overflow-wrap: break-word; }
.align-right { text-align: right; }
.align-centre { text-align: center; }
.align-justify { text-align: justify; }
.tab-block { display: table; }
.tab-block.centre { margin-left: auto; margin-right: auto; }
.tab-block.right { margin-left: auto; }
.tab-block > p { text-align: left; }
.cell { display: inline-block; text-indent: 0; text-align: left; }
.cell.decimal { display: inline-flex; align-items: baseline; }
.cell.decimal > .whole { margin-left: auto; padding-left: 0.5em; white-space: pre; }
.tab { display: inline-block; width: 0; height: 0; overflow: hidden; }
.field { background: #eceff6; border-bottom: 1px dotted #8890a0; }
b { font-weight: bold; }
sup, sub { line-height: 0; }
pre.box-drawing { margin: 0; font: inherit; white-space: pre; overflow-x: auto; }
.running { color: #555; }
.running.header { border-bottom: 1px solid #bbb; padding-bottom: 3pt; margin-bottom: 12pt; }
.running.footer { border-top: 1px solid #bbb; padding-top: 3pt; margin-top: 12pt; }
.text-block { border-left: 2px solid #bbb; padding-left: 6pt; }
.frame { display: flex; flex-direction: column; border-collapse: collapse; }
.frame > thead, .frame > tbody, .frame > tfoot, .frame tr, .frame td { display: block; padding: 0; }
.frame > tfoot { order: 1; }
@media print {
  .frame { display: table; width: 100%; }
  .frame > thead { display: table-header-group; }
  .frame > tfoot { display: table-footer-group; }
  .frame > tbody { display: table-row-group; }
  .frame tr { display: table-row; }
  .frame td { display: table-cell; }
  html { background: none; }
  body { padding: 0; }
  .page { max-width: none; margin: 0; padding: 0; box-shadow: none; overflow: visible; }
  .page p.row, .tab-block { break-inside: avoid; }
  .field { background: none; border-bottom: none; }
}
)css";

// Paragraphs as the grouper makes them: each a <p>, a line that keeps its
// break (a row set with tabs) a <p> of its own that continues it.
class HtmlWriter final : public ParagraphWriter {
public:
    HtmlWriter(std::ostream &out, const OutputOptions &options)
        : out_(out), inputName_(options.input.name), title_(options.title), page_(PageLayoutOf(options.paper)) {
        if (options.identification)
            fontSizes_ = options.identification->fontSizes;
    }

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    void BeginBlock(BlockKind kind, const Line &first) override;
    void EndBlock(BlockKind kind) override;
    void End() override;

private:
    // The running header and footer of a definition at the very start
    // frame the page: a table whose head and foot the print repeats on
    // every page. The frame's state, in the order it is written.
    enum class Frame { kNone, kInHead, kAfterHead, kInFoot, kAfterFoot, kInBody };
    void OpenBody();
    void WriteDrawnLine(const Line &line, LineJoin join);
    void OpenLine(const Line &line, bool firstOfParagraph);
    void CloseLine();
    void WriteItems(const Line &line);
    bool RunHasSpan(const CharStyle &style) const;
    template <typename Out>
    void OpenRun(Out &out, const CharStyle &style) const;
    template <typename Out>
    void CloseRun(Out &out, const CharStyle &style) const;
    template <typename Out>
    void WriteRuns(Out &target, const Line &line);
    void CloseBlock();

    OutputBuffer out_;
    std::string inputName_;
    std::string title_;
    const PageLayout &page_;
    std::vector<PrinterFontSize> fontSizes_;
    std::set<int32_t> fontNumbers_; // the font table's, each with its class

    // The open tab block: its alignment ("" when none) and its first line's stops.
    std::string_view blockAlignment_;
    std::vector<TabStop> blockStops_;

    // The line being written: where the pen and the open cell stand, the
    // cell's markup, and the space that joins the next line, which opens
    // that line's first run in the style of its first item.
    bool lineOpen_ = false;
    int64_t penTw_ = 0;
    int64_t cellStartTw_ = 0;
    std::string cell_;
    bool spacePending_ = false;
    CharStyle spaceStyle_;

    Frame frame_ = Frame::kNone;
    bool anyBody_ = false; // a line of the body has been written
    bool drawing_ = false; // in a block of box drawing
    bool lastRow_ = false; // the last line written holds a tab
};

// --keep-lines: every line a paragraph of its own, blank lines included.
class LinePerParagraph final : public DocumentWriter {
public:
    LinePerParagraph(std::ostream &out, const OutputOptions &options) : writer_(out, options) {}

    void Head(const DocumentHead &head) override { writer_.Head(head); }
    void WriteLine(const Line &line) override {
        if (line.continued) {
            writer_.ParagraphLine(line, LineJoin::kPart);
        } else if (line.IsBlank()) {
            writer_.BlankLine(line);
            return;
        } else {
            writer_.BeginParagraph(line);
            writer_.ParagraphLine(line, LineJoin::kFirst);
        }
        if (!line.continues)
            writer_.EndParagraph();
    }
    void End() override { writer_.End(); }

private:
    HtmlWriter writer_;
};

void HtmlWriter::Head(const DocumentHead &head) {
    const std::string title = TitleOf(title_, inputName_, head.formatName);

    out_ << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
         << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
         << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         << "<meta name=\"generator\" content=\"swconv\">\n"
         << "<title>" << Html(title) << "</title>\n<style>\n"
         << kStyleSheet;
    // The page is set in the document's first font; one class per font
    // number, a number listed twice keeping its first name, as the lookup
    // of a run's font does. The printer's own name stays beside the faces.
    // The paper of the print, with the margins that keep the sheet's width.
    out_ << "@page { size: " << page_.cssSize << "; margin:";
    for (const int32_t marginTw : {page_.marginTopTw, page_.marginRightTw, page_.marginBottomTw, page_.marginLeftTw}) {
        out_ << ' ';
        AppendPointsOfTwips(out_, marginTw);
    }
    out_ << "; }\n";
    const DocumentFonts fonts(head.fonts, fontSizes_);
    out_ << ".page { font-family: " << CssFontStack(fonts.Body()) << "; }\n";
    std::map<int32_t, const FontEntry *> numbers;
    for (const FontEntry &font : head.fonts)
        numbers.emplace(font.number, fonts.EntryOf(font.number));
    for (const auto &[number, font] : numbers) {
        const ResolvedFont &resolved = fonts.Of(number);
        fontNumbers_.insert(number);
        out_ << ".f" << number << " { ";
        if (!font->name.empty())
            out_ << "--printer-font: " << CssString(font->name) << "; ";
        out_ << "font-family: " << CssFontStack(resolved) << ";";
        if (resolved.bold)
            out_ << " font-weight: bold;";
        if (resolved.italic)
            out_ << " font-style: italic;";
        out_ << " }\n";
    }
    out_ << "</style>\n</head>\n<body>\n"
         << "<main class=\"page\" data-format=\"" << Html(head.formatName) << "\">\n";
}

namespace {

// The elements of the attributes, outermost first.
const struct {
    int32_t code;
    const char *open, *close;
} kAttributeElements[] = {{SW_ATTR_BOLD, "<b>", "</b>"},
                          {SW_ATTR_ITALIC, "<i>", "</i>"},
                          {SW_ATTR_UNDERLINE, "<u>", "</u>"},
                          {SW_ATTR_SUPERSCRIPT, "<sup>", "</sup>"},
                          {SW_ATTR_SUBSCRIPT, "<sub>", "</sub>"}};

} // namespace

// A run is a span with the font's class and the size, around the
// attributes' elements; either may be missing.
bool HtmlWriter::RunHasSpan(const CharStyle &style) const {
    return style.halfPoints > 0 || fontNumbers_.count(style.font) != 0;
}

template <typename Out>
void HtmlWriter::OpenRun(Out &out, const CharStyle &style) const {
    const bool fontClass = fontNumbers_.count(style.font) != 0;
    if (fontClass || style.halfPoints > 0) {
        out += "<span";
        if (fontClass) {
            out += " class=\"f";
            AppendNumber(out, style.font);
            out += '"';
        }
        if (style.halfPoints > 0) {
            out += " style=\"font-size:";
            AppendPointsOfHalfPoints(out, style.halfPoints);
            out += '"';
        }
        out += '>';
    }
    for (const auto &entry : kAttributeElements)
        if (style.Has(entry.code))
            out += entry.open;
}

template <typename Out>
void HtmlWriter::CloseRun(Out &out, const CharStyle &style) const {
    for (size_t i = sizeof kAttributeElements / sizeof kAttributeElements[0]; i-- > 0;)
        if (style.Has(kAttributeElements[i].code))
            out += kAttributeElements[i].close;
    if (RunHasSpan(style))
        out += "</span>";
}

// A line that continues its paragraph (after a kept break) takes no
// first-line indent; a row set with tabs does not wrap.
void HtmlWriter::OpenLine(const Line &line, bool firstOfParagraph) {
    const ParagraphStyle &style = *line.style;
    const std::string_view alignment = TabBlockAlignment(line);
    if (!blockAlignment_.empty() && (alignment != blockAlignment_ || !SameStops(style.tabStops, blockStops_)))
        CloseBlock();
    if (blockAlignment_.empty() && !alignment.empty()) {
        out_ << "<div class=\"tab-block " << alignment << "\">\n";
        blockAlignment_ = alignment;
        blockStops_ = style.tabStops;
    }
    const bool inTabBlock = !blockAlignment_.empty();
    // Under a hanging first line every row starts at the margin, as the
    // items of a numbered list do; their text wraps to the hanging lines.
    const bool hanging = style.indentTw < 0;
    const int32_t indentTw = firstOfParagraph || (hanging && IsTabRow(line)) ? style.indentTw : 0;
    const char *classList[6];
    size_t classCount = 0;
    if (line.empty() && !line.continues)
        classList[classCount++] = "empty";
    if (!firstOfParagraph)
        classList[classCount++] = "line";
    if (IsTabRow(line))
        classList[classCount++] = "row";
    if (hanging)
        classList[classCount++] = "hanging";
    if (line.hardBreak)
        classList[classCount++] = "hard";
    if (const char *alignment = AlignmentClass(style.alignment); alignment != nullptr && !inTabBlock)
        classList[classCount++] = alignment;
    // A spacing of 0 (spacing byte 0) would stack the lines on each other:
    // it is set as single spacing.
    const bool spaced = style.lineSpacingTw > 0 && style.lineSpacingTw != kSingleSpacingTw;
    // A negative first-line indent hangs the other lines from a left
    // indent as deep, so that the first line starts at the margin.
    const int32_t hangTw = style.indentTw < 0 ? -style.indentTw : 0;

    out_ << "<p";
    if (classCount != 0) {
        out_ << " class=\"";
        for (size_t i = 0; i < classCount; ++i)
            out_ << (i == 0 ? "" : " ") << classList[i];
        out_ << '"';
    }
    if (indentTw != 0 || spaced || hangTw != 0) {
        out_ << " style=\"";
        if (hangTw != 0) {
            out_ << "margin-left:";
            AppendPointsOfTwips(out_, hangTw);
            out_ << ';';
        }
        if (indentTw != 0) {
            out_ << "text-indent:";
            AppendPointsOfTwips(out_, indentTw);
            out_ << ';';
        }
        if (spaced) {
            // Relative to each line's own type, as single spacing is: 1.2
            // times the size for 240 twips.
            out_ << "line-height:";
            AppendDecimal(out_, int64_t{style.lineSpacingTw} / 2);
            out_ << ';';
        }
        out_ << '"';
    }
    if (!style.tabStops.empty()) {
        out_ << " data-tab-stops=\"";
        bool otherKind = false;
        for (size_t i = 0; i < style.tabStops.size(); ++i) {
            out_ << (i == 0 ? "" : " ") << style.tabStops[i].positionTw;
            otherKind = otherKind || style.tabStops[i].kind != SW_TAB_STOP_PLAIN;
        }
        out_ << '"';
        if (otherKind) {
            out_ << " data-tab-kinds=\"";
            for (size_t i = 0; i < style.tabStops.size(); ++i)
                out_ << (i == 0 ? "" : " ") << style.tabStops[i].kind;
            out_ << '"';
        }
    }
    out_ << '>';
    penTw_ = cellStartTw_ = indentTw;
    cell_.clear();
    lineOpen_ = true;
}

void HtmlWriter::CloseLine() {
    if (!lineOpen_)
        return;
    out_ << cell_ << "</p>\n";
    cell_.clear();
    lineOpen_ = false;
}

void HtmlWriter::WriteItems(const Line &line) {
    // A whole line without tabs puts nothing in a cell: its runs go to the
    // page as they come.
    if (!line.continues && !line.continued && cell_.empty() && !IsTabRow(line)) {
        WriteRuns(out_, line);
        penTw_ = cellStartTw_ = 0; // no tab follows in this <p>
        return;
    }
    WriteRuns(cell_, line);
    if (line.continues || !IsTabRow(line)) {
        // A part of an overlong line, or a line that no tab follows in its
        // <p>: what is not yet in a cell goes out as it is, so nothing of
        // the line or the paragraph waits in memory.
        out_ << cell_;
        cell_.clear();
        cellStartTw_ = penTw_;
    }
}

// The line's runs, each opened where its style begins and closed where it
// ends, into the page or into the cell that waits for its tab. Text between
// tabs goes in cells that reach from one stop to the next, so the text after
// a tab starts at its stop whatever the browser's font makes of the text
// before it. Which stop a tab reaches is counted in the document's own
// fixed-pitch columns from the first-line indent. At a decimal stop the
// cell holds the text before the tab and, set against the stop, the text
// after it up to its point (all of it when it has none), so that points
// line up at the stop and a wide cell pushes the figure on instead of
// overprinting the text before it.
template <typename Out>
void HtmlWriter::WriteRuns(Out &target, const Line &line) {
    bool open = spacePending_; // a run begun before the line (the space that joins it)
    CharStyle style = spaceStyle_;
    if (open) {
        OpenRun(target, style);
        target += ' ';
        spacePending_ = false;
    }
    bool decimalOpen = false;
    DecimalSplit split;
    auto closeDecimal = [&] {
        if (open)
            CloseRun(target, style);
        open = false;
        out_ << cell_ << "</span></span>";
        cell_.clear();
        cellStartTw_ = penTw_;
        decimalOpen = false;
    };
    auto runIn = [&](const CharStyle &wanted) {
        if (open && style == wanted)
            return;
        if (open)
            CloseRun(target, style);
        style = wanted;
        OpenRun(target, style);
        open = true;
    };
    for (size_t index = 0; index < line.itemCount; ++index) {
        const LineItem &item = line.items[index];
        if (item.kind == ItemKind::kTab) {
            // Only a line written through cells holds tabs.
            if (decimalOpen)
                closeDecimal();
            if (open)
                CloseRun(target, style);
            open = false;
            const TabStop *stop = NextStop(line.style->tabStops, penTw_);
            const int64_t stopTw = stop != nullptr ? stop->positionTw : penTw_ + kColumnTw;
            out_ << "<span class=\"cell";
            if (stop != nullptr && stop->IsDecimal()) {
                split = FindDecimal(line, index + 1, stop->DecimalChar());
                out_ << " decimal\" style=\"min-width:";
                AppendPointsOfTwips(out_, stopTw - cellStartTw_);
                out_ << "\"><span>" << cell_ << "</span><span class=\"tab\">\t</span><span class=\"whole\">";
                cell_.clear();
                // In the document's columns too the figure never reaches
                // back over the text before it.
                const int64_t minimum = penTw_ + (penTw_ > cellStartTw_ ? kColumnTw : 0);
                penTw_ = std::max(stopTw - split.columns * kColumnTw, minimum);
                decimalOpen = true;
                continue;
            }
            out_ << "\" style=\"min-width:";
            AppendPointsOfTwips(out_, stopTw - cellStartTw_);
            out_ << "\">" << cell_ << "</span><span class=\"tab\">\t</span>";
            cell_.clear();
            cellStartTw_ = penTw_ = stopTw;
            continue;
        }
        std::string_view text = item.kind == ItemKind::kText ? line.TextOf(item) : std::string_view();
        if (decimalOpen && split.found && split.item == index) {
            // The figure's whole part ends the cell; its point starts the next.
            const std::string_view whole = text.substr(0, split.offset);
            if (!whole.empty()) {
                runIn(item.style);
                AppendHtml(target, whole);
                penTw_ += static_cast<int64_t>(CodePoints(whole)) * kColumnTw;
            }
            closeDecimal();
            text.remove_prefix(split.offset);
        }
        runIn(item.style);
        switch (item.kind) {
        case ItemKind::kText: {
            AppendHtml(target, text);
            penTw_ += static_cast<int64_t>(CodePoints(text)) * kColumnTw;
            break;
        }
        case ItemKind::kField: {
            // As the other outputs show it; a static page cannot fill it in.
            const std::string shown = FieldPlaceholder(item.code);
            target += "<span class=\"field\" data-field=\"";
            target += FieldName(item.code);
            target += "\">";
            target += shown;
            target += "</span>";
            penTw_ += static_cast<int64_t>(CodePoints(shown)) * kColumnTw;
            break;
        }
        case ItemKind::kMark:
            target += "<span class=\"mark\" data-code=\"";
            AppendNumber(target, item.code);
            target += "\"></span>";
            break;
        case ItemKind::kTab:
            break;
        }
    }
    if (decimalOpen)
        closeDecimal();
    if (open)
        CloseRun(target, style);
}

void HtmlWriter::CloseBlock() {
    if (!blockAlignment_.empty())
        out_ << "</div>\n";
    blockAlignment_ = {};
}

void HtmlWriter::BeginParagraph(const Line &) {}

void HtmlWriter::OpenBody() {
    if (frame_ == Frame::kAfterHead || frame_ == Frame::kAfterFoot) {
        out_ << "<tbody><tr><td>\n";
        frame_ = Frame::kInBody;
    }
    anyBody_ = true;
}

void HtmlWriter::BeginBlock(BlockKind kind, const Line &first) {
    switch (kind) {
    case BlockKind::kHeader:
    case BlockKind::kFooter:
    case BlockKind::kTextBlock: {
        const char *name = kind == BlockKind::kHeader   ? "header"
                           : kind == BlockKind::kFooter ? "footer"
                                                        : "text-block";
        CloseBlock();
        if (kind == BlockKind::kHeader && !anyBody_ && frame_ == Frame::kNone) {
            out_ << "<table class=\"frame\"><thead><tr><td class=\"running header\">\n";
            frame_ = Frame::kInHead;
        } else if (kind == BlockKind::kFooter && frame_ == Frame::kAfterHead) {
            out_ << "<tfoot><tr><td class=\"running footer\">\n";
            frame_ = Frame::kInFoot;
        } else {
            OpenBody();
            out_ << "<div class=\"" << (kind == BlockKind::kTextBlock ? "" : "running ") << name << "\">\n";
        }
        BeginParagraph(first);
        return;
    }
    case BlockKind::kBoxDrawn:
        OpenBody();
        CloseBlock();
        out_ << "<pre class=\"box-drawing\">";
        drawing_ = true;
        return;
    case BlockKind::kParagraph:
    case BlockKind::kTabTable:
        OpenBody();
        BeginParagraph(first);
        return;
    }
}

void HtmlWriter::EndBlock(BlockKind kind) {
    switch (kind) {
    case BlockKind::kHeader:
    case BlockKind::kFooter:
    case BlockKind::kTextBlock:
        EndParagraph();
        CloseBlock();
        if (frame_ == Frame::kInHead) {
            out_ << "</td></tr></thead>\n";
            frame_ = Frame::kAfterHead;
        } else if (frame_ == Frame::kInFoot) {
            out_ << "</td></tr></tfoot>\n";
            frame_ = Frame::kAfterFoot;
        } else {
            out_ << "</div>\n";
        }
        return;
    case BlockKind::kBoxDrawn:
        out_ << "</pre>\n";
        drawing_ = false;
        return;
    case BlockKind::kParagraph:
    case BlockKind::kTabTable:
        EndParagraph();
        return;
    }
}

// A line of a drawing: its characters as they are, in the page's columns.
void HtmlWriter::WriteDrawnLine(const Line &line, LineJoin join) {
    if (join != LineJoin::kFirst && join != LineJoin::kPart)
        out_.Put('\n');
    for (const LineItem &item : line) {
        if (item.kind == ItemKind::kText)
            AppendHtml(out_, line.TextOf(item));
        else if (item.kind == ItemKind::kTab)
            out_.Put('\t');
        else if (item.kind == ItemKind::kField)
            AppendHtml(out_, FieldPlaceholder(item.code));
    }
}

void HtmlWriter::ParagraphLine(const Line &line, LineJoin join) {
    if (drawing_) {
        WriteDrawnLine(line, join);
        return;
    }
    switch (join) {
    case LineJoin::kFirst:
        OpenLine(line, true);
        break;
    case LineJoin::kLineBreak:
        // A line ended by hand goes on in its paragraph after a <br>; a row
        // set with tabs, or one after it, is a <p> of its own.
        if (lineOpen_ && !lastRow_ && !IsTabRow(line) && cell_.empty()) {
            out_ << "<br>"; // no newline: the paragraph keeps its white space
            spacePending_ = false;
            break;
        }
        CloseLine();
        OpenLine(line, false);
        break;
    case LineJoin::kSpace:
        // An empty line keeps the style of the space before.
        if (!line.empty())
            spaceStyle_ = line.items[0].style;
        spacePending_ = true;
        break;
    case LineJoin::kDirect:
    case LineJoin::kPart:
        break;
    }
    WriteItems(line);
    lastRow_ = IsTabRow(line) || (join == LineJoin::kPart && lastRow_);
}

void HtmlWriter::EndParagraph() { CloseLine(); }

void HtmlWriter::BlankLine(const Line &line) {
    OpenBody();
    OpenLine(line, true);
    if (!line.empty()) {
        WriteItems(line);
        CloseLine();
        return;
    }
    out_ << "<br></p>\n";
    lineOpen_ = false;
}

void HtmlWriter::End() {
    CloseBlock();
    if (frame_ == Frame::kAfterHead || frame_ == Frame::kAfterFoot)
        OpenBody();
    if (frame_ != Frame::kNone)
        out_ << "</td></tr></tbody></table>\n";
    out_ << "</main>\n</body>\n</html>\n";
    out_.Flush();
}

} // namespace

namespace {

std::unique_ptr<Sink> MakeHtmlSink(std::ostream &out, const OutputOptions &options) {
    if (options.keepLines)
        return Assembled(options, std::make_unique<LinePerParagraph>(out, options));
    return Assembled(options, std::make_unique<GroupedWriter<HtmlWriter>>(GroupingOf(options, false), out, options));
}

} // namespace

const SinkFactory kHtmlSink = &MakeHtmlSink;

} // namespace swhost
