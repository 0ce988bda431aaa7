// The pdf output: the document set on pages of its paper (docs/format-pdf.md).
// pango lays out each paragraph as it comes and cairo's PDF surface draws its
// lines; a page goes out when it is full, so the writer keeps only the open
// paragraph (a bounded part of it at most) and the running texts of the page.
#include "swhost/paragraphs.h"
#include "swhost/version.h"

#include "output_buffer.h"
#include "pdf_module.h"
#include "word_processor.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace swhost {

namespace {

double Points(int64_t twips) { return static_cast<double>(twips) / 20.0; }
int PangoUnits(double points) { return pango_units_from_double(points); }
double FromPango(int units) { return pango_units_to_double(units); }

// A paragraph's text held longer than this is laid out and its full lines
// set, so that a paragraph that never ends keeps memory bounded.
constexpr size_t kHeldBytes = 8 * 1024;
// The gap between a running text and the body, as odt and docx keep it.
constexpr int64_t kRunningGapTw = 144;
// Super- and subscripts: the size and the shift of odt's "super 58%".
constexpr double kScriptSize = 0.58;
constexpr double kScriptRise = 0.33;
// Stops every half inch where the ruler gives none, as odt's default.
constexpr int64_t kDefaultTabTw = 720;

// UTF-8 text with the character style of each run, as pango takes it.
struct StyledText {
    struct Run {
        size_t begin, end;
        CharStyle style;
    };
    std::string text;
    std::vector<Run> runs;

    void Add(std::string_view piece, const CharStyle &style) {
        if (piece.empty())
            return;
        if (!runs.empty() && runs.back().style == style && runs.back().end == text.size())
            runs.back().end += piece.size();
        else
            runs.push_back({text.size(), text.size() + piece.size(), style});
        text.append(piece);
    }
    void Clear() {
        text.clear();
        runs.clear();
    }
    // Drops the first `bytes` of the text, which have been set.
    void DropFront(size_t bytes) {
        text.erase(0, bytes);
        size_t kept = 0;
        for (Run run : runs) {
            if (run.end <= bytes)
                continue;
            run.begin = run.begin > bytes ? run.begin - bytes : 0;
            run.end -= bytes;
            runs[kept++] = run;
        }
        runs.resize(kept);
    }
};

// A line's pieces in order: text, tabs (with the space a decimal stop may
// need before them) and fields, with `emit(text, style, field)`: field 0
// for text, else the field's code and no text. The pen follows the line as
// odt's does, so that the same tabs get the same spaces. A line that keeps
// its break is the caller's to start: pango would justify the line before
// a break inside its paragraph, so each such line is a paragraph of its own
// that goes on from the hanging lines' edge.
template <class Emit>
void WalkLine(const Line &line, LineJoin join, TabPen &pen, Emit &&emit) {
    const CharStyle first = line.empty() ? CharStyle{} : line.items[0].style;
    pen.StartLine(line, join);
    if (join == LineJoin::kSpace)
        emit(" ", first, 0);
    for (size_t index = 0; index < line.itemCount; ++index) {
        const LineItem &item = line.items[index];
        switch (item.kind) {
        case ItemKind::kText:
            emit(line.TextOf(item), item.style, 0);
            pen.Text(line.TextOf(item));
            break;
        case ItemKind::kTab:
            if (pen.Tab(line, index))
                emit(" ", item.style, 0);
            emit("\t", item.style, 0);
            break;
        case ItemKind::kField:
            emit({}, item.style, item.code);
            pen.Field(item.code);
            break;
        case ItemKind::kMark:
            break;
        }
    }
}

// The time the document is printed at, for its date and time fields: now,
// or SOURCE_DATE_EPOCH (in UTC) where it is set, so that a build that sets
// it gets the same file every time; that one is the file's creation date
// too (cairo gives the others the time the surface is made).
struct PrintTime {
    std::string date, time; // "2026-12-31", "14:05"
    std::string fixed;      // "2026-12-31T14:05:09Z", from SOURCE_DATE_EPOCH alone
    static PrintTime Now() {
        std::tm parts{};
        const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
        char *end = nullptr;
        const long long seconds = epoch != nullptr ? std::strtoll(epoch, &end, 10) : 0;
        const bool given = epoch != nullptr && *epoch != '\0' && end != nullptr && *end == '\0' && seconds >= 0;
        if (given) {
            const std::time_t at = static_cast<std::time_t>(seconds);
            gmtime_r(&at, &parts);
        } else {
            const std::time_t at = std::time(nullptr);
            localtime_r(&at, &parts);
        }
        char date[32], time[16], stamp[48];
        std::strftime(date, sizeof date, "%Y-%m-%d", &parts);
        std::strftime(time, sizeof time, "%H:%M", &parts);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
        return {date, time, given ? stamp : ""};
    }
};

// A running header or footer: its paragraphs as pieces, laid out again on
// every page with that page's number.
struct RunningText {
    struct Piece {
        std::string text;
        CharStyle style;
        int32_t field;
    };
    struct Paragraph {
        ParagraphStyle style;
        bool firstPart; // holds its paragraph's first line
        std::vector<Piece> pieces;
    };
    std::vector<Paragraph> paragraphs;
};

class PdfWriter final : public ParagraphWriter {
public:
    PdfWriter(std::ostream &out, const OutputOptions &options);
    ~PdfWriter() override;
    PdfWriter(const PdfWriter &) = delete;
    PdfWriter &operator=(const PdfWriter &) = delete;

    void Head(const DocumentHead &head) override;
    void BeginParagraph(const Line &first) override;
    void ParagraphLine(const Line &line, LineJoin join) override;
    void EndParagraph() override;
    void BlankLine(const Line &line) override;
    void BeginBlock(BlockKind kind, const Line &first) override;
    void EndBlock(BlockKind kind) override;
    void End() override;

private:
    static cairo_status_t Write(void *closure, const unsigned char *data, unsigned int length);
    std::string FieldText(int32_t code, int64_t page) const;
    // The number of the page that text set now goes on.
    int64_t PageOfText() const { return pageOpen_ ? pages_ : pages_ + 1; }
    // Sets `layout` up for `text` in a paragraph of `style`; `firstPart`:
    // it holds the paragraph's first line. Gives the layout's left edge.
    double Prepare(PangoLayout *layout, const ParagraphStyle &style, const StyledText &text, bool firstPart);
    PangoAttrList *AttributesOf(const StyledText &text) const;
    // Sets the open paragraph's lines: all of them when it has ended, else
    // all but the last, whose text stays for the lines that follow.
    void Flow(bool ended);
    void Hold(std::string_view text, const CharStyle &style);
    // Draws `count` lines of `layout` from `y` down, on the page as it is;
    // gives the y below them.
    double DrawLines(PangoLayout *layout, int count, double x, double y, double spacing, bool body);
    double RunningHeight(const RunningText &running);
    double DrawRunning(const RunningText &running, double y);
    void OpenPage();
    void ClosePage(bool full);
    void NewDefinition();

    OutputBuffer buffer_;
    std::ostream &out_;
    PageLayout page_;
    PrintTime printed_;
    std::vector<PrinterFontSize> sizes_;
    DocumentFonts fonts_;
    cairo_surface_t *surface_ = nullptr;
    cairo_t *cairo_ = nullptr;
    PangoContext *context_ = nullptr;
    PangoLayout *layout_ = nullptr;        // the body's paragraphs
    PangoLayout *runningLayout_ = nullptr; // the running texts, the blank lines

    // The open paragraph: its style, the text not yet set, and whether that
    // text holds its first line.
    ParagraphStyle style_;
    StyledText held_;
    bool firstPart_ = true;
    TabPen pen_;
    // A running header or footer being read, into which paragraphs go
    // instead of the body; and the definition in force.
    RunningText *collecting_ = nullptr;
    RunningText header_, footer_;
    bool lastWasHeader_ = false;

    // The page: whether one is open, its number, the body's room on it and
    // where the next line goes.
    bool pageOpen_ = false;
    int64_t pages_ = 0;
    double bodyTop_ = 0, bodyBottom_ = 0, y_ = 0;
    // Blank lines before the first text of a page (made by a definition or
    // at the start) wait for it; those at the top of a page that began
    // because the one before was full are left out.
    double pendingSpace_ = 0;
    bool dropBlanks_ = false;
    // The height of the last blank line's style, which comes again and again.
    CharStyle blankStyle_;
    double blankHeight_ = -1;
};

PdfWriter::PdfWriter(std::ostream &out, const OutputOptions &options)
    : buffer_(out), out_(out), page_(PageLayoutFor(options)), printed_(PrintTime::Now()) {
    if (options.identification)
        sizes_ = options.identification->fontSizes;
    surface_ = cairo_pdf_surface_create_for_stream(&PdfWriter::Write, this, Points(page_.widthTw),
                                                   Points(page_.heightTw));
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR,
                                   (std::string("swfilter ") + Version()).c_str());
    if (!printed_.fixed.empty())
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, printed_.fixed.c_str());
    if (!options.title.empty())
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, NameAsText(options.title).c_str());
    cairo_ = cairo_create(surface_);
    context_ = pango_cairo_create_context(cairo_);
    // The surface's units are points: a 10-point face is 10 of them.
    pango_cairo_context_set_resolution(context_, 72);
    // Metrics as the faces give them, not fitted to a screen's pixels.
    cairo_font_options_t *fontOptions = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_, fontOptions);
    cairo_font_options_destroy(fontOptions);
    layout_ = pango_layout_new(context_);
    runningLayout_ = pango_layout_new(context_);
    for (PangoLayout *layout : {layout_, runningLayout_})
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
}

PdfWriter::~PdfWriter() {
    g_object_unref(runningLayout_);
    g_object_unref(layout_);
    g_object_unref(context_);
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
}

cairo_status_t PdfWriter::Write(void *closure, const unsigned char *data, unsigned int length) {
    PdfWriter &writer = *static_cast<PdfWriter *>(closure);
    writer.buffer_.Write(std::string_view(reinterpret_cast<const char *>(data), length));
    return writer.out_ ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void PdfWriter::Head(const DocumentHead &head) { fonts_ = DocumentFonts(head.fonts, sizes_); }

std::string PdfWriter::FieldText(int32_t code, int64_t page) const {
    switch (code) {
    case SW_SPECIAL_PAGE_NUMBER:
        return std::to_string(page);
    case SW_SPECIAL_DATE:
        return printed_.date;
    case SW_SPECIAL_TIME:
        return printed_.time;
    default:
        return FieldPlaceholder(code);
    }
}

// The faces of a class as one family list, which fontconfig takes in order.
const char *FamiliesOf(FontClass fontClass) {
    static const std::array<std::string, 3> kFamilies = [] {
        std::array<std::string, 3> families;
        for (const FontClass each : {FontClass::kFixedPitch, FontClass::kSerif, FontClass::kSans}) {
            const ResolvedFont font = FontOfClass(each);
            families[static_cast<size_t>(each)] = std::string(font.faces[0]) + "," + font.faces[1] + "," + font.faces[2];
        }
        return families;
    }();
    return kFamilies[static_cast<size_t>(fontClass)].c_str();
}

PangoAttrList *PdfWriter::AttributesOf(const StyledText &text) const {
    PangoAttrList *list = pango_attr_list_new();
    // Where a word must be broken, no hyphen that the document lacks.
    pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
    for (const StyledText::Run &run : text.runs) {
        const ResolvedFont &font = fonts_.Of(run.style.font);
        double size = HalfPointsOf(run.style) / 2.0;
        const bool super = run.style.Has(SW_ATTR_SUPERSCRIPT);
        const bool sub = !super && run.style.Has(SW_ATTR_SUBSCRIPT);
        std::vector<PangoAttribute *> attributes;
        if (super || sub) {
            attributes.push_back(pango_attr_rise_new(PangoUnits((super ? kScriptRise : -kScriptRise) * size)));
            size *= kScriptSize;
        }
        PangoFontDescription *description = pango_font_description_new();
        pango_font_description_set_family_static(description, FamiliesOf(font.fontClass));
        pango_font_description_set_size(description, PangoUnits(size));
        pango_font_description_set_weight(description, run.style.Has(SW_ATTR_BOLD) || font.bold ? PANGO_WEIGHT_BOLD
                                                                                                 : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(description,
                                         run.style.Has(SW_ATTR_ITALIC) || font.italic ? PANGO_STYLE_ITALIC
                                                                                      : PANGO_STYLE_NORMAL);
        attributes.push_back(pango_attr_font_desc_new(description));
        pango_font_description_free(description);
        if (run.style.Has(SW_ATTR_UNDERLINE))
            attributes.push_back(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        for (PangoAttribute *attribute : attributes) {
            attribute->start_index = static_cast<guint>(run.begin);
            attribute->end_index = static_cast<guint>(run.end);
            pango_attr_list_insert(list, attribute);
        }
    }
    return list;
}

double PdfWriter::Prepare(PangoLayout *layout, const ParagraphStyle &style, const StyledText &text, bool firstPart) {
    const double width = Points(page_.widthTw - page_.marginLeftTw - page_.marginRightTw);
    // A negative first-line indent hangs the other lines from a left indent
    // as deep, with the stops counted from it, as in odt and docx.
    const double hang = std::min(style.indentTw < 0 ? Points(-static_cast<int64_t>(style.indentTw)) : 0.0, width / 2);
    const double shift = firstPart ? 0 : hang; // the part set from the hanging lines' edge
    pango_layout_set_width(layout, PangoUnits(width - shift));
    // An indent deeper than half the line is set as half of it.
    const double indent = std::clamp(Points(style.indentTw), -hang, width / 2);
    pango_layout_set_indent(layout, firstPart ? PangoUnits(indent) : 0);
    pango_layout_set_alignment(layout, style.alignment == SW_ALIGN_RIGHT    ? PANGO_ALIGN_RIGHT
                                       : style.alignment == SW_ALIGN_CENTRE ? PANGO_ALIGN_CENTER
                                                                            : PANGO_ALIGN_LEFT);
    pango_layout_set_justify(layout, style.alignment == SW_ALIGN_JUSTIFY);

    std::vector<TabStop> stops;
    for (const TabStop &stop : style.tabStops)
        if (Points(stop.positionTw) + hang - shift > 0)
            stops.push_back(stop);
    std::sort(stops.begin(), stops.end(),
              [](const TabStop &a, const TabStop &b) { return a.positionTw < b.positionTw; });
    stops.erase(std::unique(stops.begin(), stops.end(),
                            [](const TabStop &a, const TabStop &b) { return a.positionTw == b.positionTw; }),
                stops.end());
    PangoTabArray *tabs = pango_tab_array_new(static_cast<gint>(std::max<size_t>(stops.size(), 1)), FALSE);
    if (stops.empty())
        pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, PangoUnits(Points(kDefaultTabTw) + hang - shift));
    for (size_t i = 0; i < stops.size(); ++i) {
        const gint index = static_cast<gint>(i);
        pango_tab_array_set_tab(tabs, index, stops[i].IsDecimal() ? PANGO_TAB_DECIMAL : PANGO_TAB_LEFT,
                                PangoUnits(Points(stops[i].positionTw) + hang - shift));
        if (stops[i].IsDecimal())
            pango_tab_array_set_decimal_point(tabs, index, static_cast<gunichar>(stops[i].DecimalChar()));
    }
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);

    pango_layout_set_text(layout, text.text.data(), static_cast<int>(text.text.size()));
    PangoAttrList *attributes = AttributesOf(text);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    return Points(page_.marginLeftTw) + shift;
}

double PdfWriter::DrawLines(PangoLayout *layout, int count, double x, double y, double spacing, bool body) {
    PangoLayoutIter *line = pango_layout_get_iter(layout);
    for (int i = 0; i < count; ++i) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(line, nullptr, &logical);
        const double height = FromPango(logical.height);
        if (body) {
            // A line that does not fit goes to the next page, unless it is the
            // first of its page: a line taller than a page has one of its own.
            if (!pageOpen_)
                OpenPage();
            if (y_ + height > bodyBottom_ && y_ > bodyTop_) {
                ClosePage(true);
                OpenPage();
            }
            y = y_;
        }
        const double baseline = y + FromPango(pango_layout_iter_get_baseline(line) - logical.y);
        cairo_move_to(cairo_, x + FromPango(logical.x), baseline);
        pango_cairo_show_layout_line(cairo_, pango_layout_iter_get_line_readonly(line));
        y += height * spacing;
        if (body) {
            y_ = y;
            dropBlanks_ = false;
        }
        pango_layout_iter_next_line(line);
    }
    pango_layout_iter_free(line);
    return y;
}

void PdfWriter::Flow(bool ended) {
    const double x = Prepare(layout_, style_, held_, firstPart_);
    const int lines = pango_layout_get_line_count(layout_);
    // Text with no room of its own that never breaks is set whole.
    const int set = ended || lines < 2 ? lines : lines - 1;
    DrawLines(layout_, set, x, 0, LineSpacingOf(style_) / static_cast<double>(kSingleSpacingTw), true);
    if (ended || set == lines) {
        held_.Clear();
    } else {
        held_.DropFront(static_cast<size_t>(pango_layout_get_line_readonly(layout_, set)->start_index));
    }
    firstPart_ = false;
}

void PdfWriter::BeginParagraph(const Line &first) {
    if (collecting_ != nullptr) {
        collecting_->paragraphs.push_back({*first.style, true, {}});
        return;
    }
    style_ = *first.style;
    held_.Clear();
    firstPart_ = true;
}

void PdfWriter::ParagraphLine(const Line &line, LineJoin join) {
    if (collecting_ != nullptr) {
        if (join == LineJoin::kLineBreak)
            collecting_->paragraphs.push_back({collecting_->paragraphs.back().style, false, {}});
        std::vector<RunningText::Piece> &pieces = collecting_->paragraphs.back().pieces;
        WalkLine(line, join, pen_, [&pieces](std::string_view text, const CharStyle &style, int32_t field) {
            pieces.push_back({std::string(text), style, field});
        });
        return;
    }
    if (StartsHangingItem(line, join)) {
        EndParagraph();
        BeginParagraph(line);
        join = LineJoin::kFirst;
    } else if (join == LineJoin::kLineBreak) {
        Flow(true);
    }
    const int64_t page = PageOfText();
    WalkLine(line, join, pen_, [this, page](std::string_view text, const CharStyle &style, int32_t field) {
        Hold(field == 0 ? text : FieldText(field, page), style);
    });
}

// Pango keeps far more than the text for each character it lays out, so a
// long text goes in pieces, each laid out once the held text is long enough.
void PdfWriter::Hold(std::string_view text, const CharStyle &style) {
    while (!text.empty()) {
        size_t take = std::min(text.size(), kHeldBytes);
        while (take < text.size() && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80)
            ++take; // not inside a character
        held_.Add(text.substr(0, take), style);
        text.remove_prefix(take);
        if (held_.text.size() >= kHeldBytes)
            Flow(false);
    }
}

void PdfWriter::EndParagraph() {
    if (collecting_ == nullptr)
        Flow(true);
}

void PdfWriter::BlankLine(const Line &line) {
    if (collecting_ != nullptr)
        return;
    const CharStyle style = line.empty() ? CharStyle{} : line.items[0].style;
    if (blankHeight_ < 0 || style != blankStyle_) {
        StyledText space;
        space.Add(" ", style);
        Prepare(runningLayout_, ParagraphStyle{}, space, true);
        PangoRectangle logical;
        pango_layout_get_extents(runningLayout_, nullptr, &logical);
        blankStyle_ = style;
        blankHeight_ = FromPango(logical.height);
    }
    const double advance = blankHeight_ * LineSpacingOf(*line.style) / kSingleSpacingTw;
    if (dropBlanks_)
        return;
    if (!pageOpen_) {
        // At most a page of them: the rest would fall at the top of the next.
        pendingSpace_ = std::min(pendingSpace_ + advance, Points(page_.heightTw));
        return;
    }
    if (y_ + blankHeight_ > bodyBottom_) {
        ClosePage(true);
        return;
    }
    y_ += advance;
}

void PdfWriter::NewDefinition() {
    // Running texts change from one page to the next: a definition met
    // after text starts a page, as it does in odt and docx.
    if (pageOpen_)
        ClosePage(false);
    header_.paragraphs.clear();
    footer_.paragraphs.clear();
}

void PdfWriter::BeginBlock(BlockKind kind, const Line &first) {
    if (kind == BlockKind::kHeader || kind == BlockKind::kFooter) {
        const bool footer = kind == BlockKind::kFooter;
        if (!(footer && lastWasHeader_))
            NewDefinition();
        collecting_ = footer ? &footer_ : &header_;
    }
    BeginParagraph(first);
}

void PdfWriter::EndBlock(BlockKind kind) {
    EndParagraph();
    lastWasHeader_ = kind == BlockKind::kHeader;
    collecting_ = nullptr;
}

double PdfWriter::RunningHeight(const RunningText &running) {
    return DrawRunning(running, -1);
}

// Lays out the running text's paragraphs with this page's fields and, when
// `y` is not negative, draws them from there down; gives their height.
double PdfWriter::DrawRunning(const RunningText &running, double y) {
    double height = 0;
    StyledText text;
    for (const RunningText::Paragraph &paragraph : running.paragraphs) {
        text.Clear();
        for (const RunningText::Piece &piece : paragraph.pieces)
            text.Add(piece.field == 0 ? piece.text : FieldText(piece.field, pages_), piece.style);
        const double x = Prepare(runningLayout_, paragraph.style, text, paragraph.firstPart);
        const double spacing = LineSpacingOf(paragraph.style) / static_cast<double>(kSingleSpacingTw);
        if (y >= 0) {
            const double below = DrawLines(runningLayout_, pango_layout_get_line_count(runningLayout_), x, y + height,
                                           spacing, false);
            height = below - y;
        } else {
            PangoRectangle logical;
            pango_layout_get_extents(runningLayout_, nullptr, &logical);
            height += FromPango(logical.height) * spacing;
        }
    }
    return height;
}

void PdfWriter::OpenPage() {
    ++pages_;
    pageOpen_ = true;
    // Running texts stand inside the margins, a gap apart from the body, as
    // odt's page styles set them.
    const double top = Points(page_.marginTopTw);
    const double bottom = Points(page_.heightTw - page_.marginBottomTw);
    const double gap = Points(kRunningGapTw);
    bodyTop_ = top;
    bodyBottom_ = bottom;
    if (!header_.paragraphs.empty())
        bodyTop_ = top + DrawRunning(header_, top) + gap;
    if (!footer_.paragraphs.empty()) {
        const double footerTop = bottom - RunningHeight(footer_);
        DrawRunning(footer_, footerTop);
        bodyBottom_ = footerTop - gap;
    }
    // Running texts that would leave the body less than an inch overlap it instead.
    if (bodyBottom_ - bodyTop_ < 72) {
        bodyTop_ = top;
        bodyBottom_ = bottom;
    }
    y_ = bodyTop_ + pendingSpace_;
    pendingSpace_ = 0;
}

void PdfWriter::ClosePage(bool full) {
    cairo_show_page(cairo_);
    pageOpen_ = false;
    dropBlanks_ = full;
}

void PdfWriter::End() {
    // A document with nothing to show still has its page.
    if (pages_ == 0 && !pageOpen_)
        OpenPage();
    if (pageOpen_)
        ClosePage(false);
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    buffer_.Flush();
    if (status != CAIRO_STATUS_SUCCESS && status != CAIRO_STATUS_WRITE_ERROR)
        throw std::runtime_error(std::string("the PDF could not be made: ") + cairo_status_to_string(status));
}

} // namespace

} // namespace swhost

// The module's one export (pdf_module.h); the host library's pdf row calls it.
extern "C" __attribute__((visibility("default"))) swhost::ParagraphWriter *
SWHOST_PDF_ENTRY(std::ostream &out, const swhost::OutputOptions &options) {
    return new swhost::PdfWriter(out, options);
}
static_assert(std::is_same_v<decltype(&SWHOST_PDF_ENTRY), SwhostPdfWriterEntry>, "the entry pdf_module.h declares");
