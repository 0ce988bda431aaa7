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
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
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

// Text that breaks only after spaces, as pango breaks it: letters, digits
// and the punctuation that never opens a break inside a word. A paragraph
// of other text (symbols, dashes and slashes inside words, marks that keep
// to the word before their spaces) that needs more than a line is left to
// pango's own layout.
bool BreaksOnlyAtSpaces(std::string_view text) {
    const auto isWordChar = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : ' ';
        const unsigned char before = i > 0 ? static_cast<unsigned char>(text[i - 1]) : ' ';
        if (isWordChar(c) && c < 0x80)
            continue;
        switch (c) {
        case ' ': {
            // No break after spaces before a closing mark, a stop or a
            // slash, nor after an opening bracket and spaces, nor between
            // a quote, spaces and an opening bracket.
            const size_t after = text.find_first_not_of(' ', i);
            const unsigned char following =
                after == std::string_view::npos ? ' ' : static_cast<unsigned char>(text[after]);
            const bool opening = following == '(' || following == '[';
            if (std::string_view("])!,.;:?/").find(static_cast<char>(following)) != std::string_view::npos ||
                before == '(' || before == '[' || ((before == '"' || before == '\'') && opening))
                return false;
            i = after == std::string_view::npos ? text.size() : after - 1;
            continue;
        }
        case 0xC3: // the letters of Latin-1, U+00C0 to U+00FF but for the signs of multiplication and division
            if (next >= 0x80 && next <= 0xBF && next != 0x97 && next != 0xB7) {
                ++i;
                continue;
            }
            return false;
        case '.': case ',': case ';': case ':': case '\'': case '"':
            if (next == '(' || next == '[')
                return false;
            continue;
        case '(': case '[':
            if (before == ' ' || before == '(' || before == '[' || before == '"' || before == '\'' ||
                isWordChar(before))
                continue;
            return false;
        case ')': case ']':
            if (next == '(' || next == '[')
                return false;
            continue;
        case '!': case '?': case '-': case '/':
            if (next == ' ')
                continue;
            return false;
        default:
            return false;
        }
    }
    return true;
}

// Text that pango's itemizer gives one run of each style: ASCII and the
// characters of Latin-1 that take no special handling (not the no-break
// space nor the soft hyphen).
bool ShapesAsOneFace(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c < 0x7F) || c == '\t')
            continue;
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const bool latin1 = (c == 0xC2 && next > 0xA0 && next <= 0xBF && next != 0xAD) ||
                            (c == 0xC3 && next >= 0x80 && next <= 0xBF);
        if (!latin1)
            return false;
        ++i;
    }
    return true;
}

// A face in which the word setter shapes: pango's analysis of a run of that
// style (its font, script and language) and the height of its lines.
struct SetFace {
    CharStyle style;
    PangoItem *item = nullptr;
    int ascent = 0, descent = 0; // pango units
};

// A piece of one word in one face, shaped once: the word with the spaces
// after it, shaped with the character that follows so that a kerning pair
// over the space is the one pango gives the whole run.
struct ShapedPiece {
    PangoGlyphString *glyphs = nullptr;
    int width = 0;
    bool missing = false; // a character the face lacks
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
    // How pango is given a paragraph of `style` (`firstPart`: the part that
    // holds its first line): its lines' width, its indent, where its lines
    // start and its stops, in pango units from the lines' start.
    struct Setting {
        struct Stop {
            int position;
            char decimal; // the character a decimal stop aligns on; 0: a left stop
        };
        int width = 0, indent = 0;
        double left = 0;
        std::vector<Stop> stops; // one at least
    };
    Setting SettingOf(const ParagraphStyle &style, bool firstPart) const;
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
    // Where a body line `height` tall goes: at y_, or at the top of the next
    // page when it does not fit on this one.
    double BodyLineTop(double height);
    // The word setter: sets the open paragraph's lines as Flow does, from
    // pieces shaped once for every word, where its text breaks only at
    // spaces as pango's would (or, with tabs, fits its line) and has nothing
    // that pango alone sets (scripts, underlines, alignments other than
    // left, words wider than a line). Gives false, having set nothing, for
    // the others.
    bool FlowFast(bool ended);
    int FaceOf(const CharStyle &style); // -1: a style FlowFast leaves to pango
    const ShapedPiece &PieceOf(int face, std::string_view text, std::string_view next);
    void DrawFastLine(size_t first, size_t end, double x, int indent, double baseline, bool wrapped);
    void ForgetShapes();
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

    // FlowFast's faces and shaped pieces (forgotten when there are many, so
    // that memory stays bounded), the pieces of the paragraph being set and
    // where its lines start, and the glyphs of the line being drawn.
    struct Placed {
        const ShapedPiece *piece;
        int face;
        size_t begin, end; // its bytes in held_
        int tabWidth;      // for a tab, which has no piece
    };
    bool pangoOnly_ = false; // every paragraph through pango's layout, to compare
    PangoShapeFlags shapeFlags_ = PANGO_SHAPE_NONE;
    std::vector<SetFace> faces_;
    std::unordered_map<std::string, ShapedPiece> pieces_;
    std::string key_, shapedText_;
    std::vector<int> runFaces_;
    std::vector<Placed> placed_;
    std::vector<size_t> lineStarts_;
    PangoGlyphString *lineGlyphs_ = nullptr;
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
    // Glyphs at the places the faces' own advances give: rounded to whole
    // points (the surface's pixels), letters would stand unevenly apart.
    pango_context_set_round_glyph_positions(context_, FALSE);
    layout_ = pango_layout_new(context_);
    runningLayout_ = pango_layout_new(context_);
    for (PangoLayout *layout : {layout_, runningLayout_})
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // Pieces are shaped as pango's layout shapes its runs.
    if (pango_context_get_round_glyph_positions(context_))
        shapeFlags_ = PANGO_SHAPE_ROUND_POSITIONS;
    lineGlyphs_ = pango_glyph_string_new();
    const char *layout = std::getenv("SWHOST_PDF_LAYOUT");
    pangoOnly_ = layout != nullptr && std::string_view(layout) == "pango";
}

PdfWriter::~PdfWriter() {
    ForgetShapes();
    pango_glyph_string_free(lineGlyphs_);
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

PdfWriter::Setting PdfWriter::SettingOf(const ParagraphStyle &style, bool firstPart) const {
    const double width = Points(page_.widthTw - page_.marginLeftTw - page_.marginRightTw);
    // A negative first-line indent hangs the other lines from a left indent
    // as deep, with the stops counted from it, as in odt and docx.
    const double hang = std::min(style.indentTw < 0 ? Points(-static_cast<int64_t>(style.indentTw)) : 0.0, width / 2);
    const double shift = firstPart ? 0 : hang; // the part set from the hanging lines' edge
    Setting setting;
    setting.width = PangoUnits(width - shift);
    // An indent deeper than half the line is set as half of it.
    setting.indent = firstPart ? PangoUnits(std::clamp(Points(style.indentTw), -hang, width / 2)) : 0;
    setting.left = Points(page_.marginLeftTw) + shift;

    std::vector<TabStop> stops;
    for (const TabStop &stop : style.tabStops)
        if (Points(stop.positionTw) + hang - shift > 0)
            stops.push_back(stop);
    std::sort(stops.begin(), stops.end(),
              [](const TabStop &a, const TabStop &b) { return a.positionTw < b.positionTw; });
    stops.erase(std::unique(stops.begin(), stops.end(),
                            [](const TabStop &a, const TabStop &b) { return a.positionTw == b.positionTw; }),
                stops.end());
    if (stops.empty())
        setting.stops.push_back({PangoUnits(Points(kDefaultTabTw) + hang - shift), 0});
    for (const TabStop &stop : stops)
        setting.stops.push_back(
            {PangoUnits(Points(stop.positionTw) + hang - shift), stop.IsDecimal() ? stop.DecimalChar() : '\0'});
    return setting;
}

double PdfWriter::Prepare(PangoLayout *layout, const ParagraphStyle &style, const StyledText &text, bool firstPart) {
    const Setting setting = SettingOf(style, firstPart);
    pango_layout_set_width(layout, setting.width);
    pango_layout_set_indent(layout, setting.indent);
    pango_layout_set_alignment(layout, style.alignment == SW_ALIGN_RIGHT    ? PANGO_ALIGN_RIGHT
                                       : style.alignment == SW_ALIGN_CENTRE ? PANGO_ALIGN_CENTER
                                                                            : PANGO_ALIGN_LEFT);
    pango_layout_set_justify(layout, style.alignment == SW_ALIGN_JUSTIFY);
    PangoTabArray *tabs = pango_tab_array_new(static_cast<gint>(setting.stops.size()), FALSE);
    for (size_t i = 0; i < setting.stops.size(); ++i) {
        const gint index = static_cast<gint>(i);
        const Setting::Stop &stop = setting.stops[i];
        pango_tab_array_set_tab(tabs, index, stop.decimal != 0 ? PANGO_TAB_DECIMAL : PANGO_TAB_LEFT, stop.position);
        if (stop.decimal != 0)
            pango_tab_array_set_decimal_point(tabs, index, static_cast<gunichar>(stop.decimal));
    }
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);

    pango_layout_set_text(layout, text.text.data(), static_cast<int>(text.text.size()));
    PangoAttrList *attributes = AttributesOf(text);
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    return setting.left;
}

double PdfWriter::DrawLines(PangoLayout *layout, int count, double x, double y, double spacing, bool body) {
    PangoLayoutIter *line = pango_layout_get_iter(layout);
    for (int i = 0; i < count; ++i) {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(line, nullptr, &logical);
        const double height = FromPango(logical.height);
        if (body)
            y = BodyLineTop(height);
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

double PdfWriter::BodyLineTop(double height) {
    // A line that does not fit goes to the next page, unless it is the
    // first of its page: a line taller than a page has one of its own.
    if (!pageOpen_)
        OpenPage();
    if (y_ + height > bodyBottom_ && y_ > bodyTop_) {
        ClosePage(true);
        OpenPage();
    }
    return y_;
}

void PdfWriter::ForgetShapes() {
    for (auto &[key, piece] : pieces_)
        pango_glyph_string_free(piece.glyphs);
    pieces_.clear();
    for (SetFace &face : faces_)
        pango_item_free(face.item);
    faces_.clear();
}

int PdfWriter::FaceOf(const CharStyle &style) {
    for (size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i].style == style)
            return faces_[i].item != nullptr ? static_cast<int>(i) : -1;
    if (faces_.size() > UINT8_MAX)
        return -1; // a piece's key holds its face in a byte
    SetFace face{style};
    if (!style.Has(SW_ATTR_SUPERSCRIPT) && !style.Has(SW_ATTR_SUBSCRIPT) && !style.Has(SW_ATTR_UNDERLINE)) {
        // The analysis pango's itemizer gives a word of the style.
        StyledText sample;
        sample.Add("a", style);
        PangoAttrList *attributes = AttributesOf(sample);
        GList *items = pango_itemize(context_, sample.text.data(), 0, 1, attributes, nullptr);
        pango_attr_list_unref(attributes);
        if (items != nullptr) {
            face.item = static_cast<PangoItem *>(items->data);
            for (GList *rest = items->next; rest != nullptr; rest = rest->next)
                pango_item_free(static_cast<PangoItem *>(rest->data));
            g_list_free(items);
            PangoGlyphString *glyphs = pango_glyph_string_new();
            pango_shape_with_flags(sample.text.data(), 1, sample.text.data(), 1, &face.item->analysis, glyphs,
                                   shapeFlags_);
            PangoRectangle logical;
            pango_glyph_string_extents(glyphs, face.item->analysis.font, nullptr, &logical);
            pango_glyph_string_free(glyphs);
            face.ascent = -logical.y;
            face.descent = logical.y + logical.height;
        }
    }
    faces_.push_back(face);
    return face.item != nullptr ? static_cast<int>(faces_.size() - 1) : -1;
}

const ShapedPiece &PdfWriter::PieceOf(int face, std::string_view text, std::string_view next) {
    key_.assign(1, static_cast<char>(face));
    key_.append(text).push_back('\0');
    key_.append(next);
    auto found = pieces_.find(key_);
    if (found != pieces_.end())
        return found->second;
    shapedText_.assign(text).append(next);
    ShapedPiece piece;
    piece.glyphs = pango_glyph_string_new();
    const int length = static_cast<int>(shapedText_.size());
    pango_shape_with_flags(shapedText_.data(), length, shapedText_.data(), length, &faces_[face].item->analysis,
                           piece.glyphs, shapeFlags_);
    int kept = 0; // the glyphs of `text`, not of the character after it
    while (kept < piece.glyphs->num_glyphs && piece.glyphs->log_clusters[kept] < static_cast<int>(text.size()))
        ++kept;
    pango_glyph_string_set_size(piece.glyphs, kept);
    for (int i = 0; i < kept; ++i) {
        piece.width += piece.glyphs->glyphs[i].geometry.width;
        piece.missing = piece.missing || (piece.glyphs->glyphs[i].glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0 ||
                        piece.glyphs->glyphs[i].glyph == 0;
    }
    return pieces_.emplace(key_, piece).first->second;
}

// The width of `piece` before the decimal point of a stop, with half of the
// point's own, as pango counts it; `found`: the piece holds the point.
int DecimalPrefix(const ShapedPiece &piece, std::string_view text, char point, bool &found) {
    const size_t at = text.find(point);
    found = at != std::string_view::npos;
    int width = 0;
    for (int i = 0; i < piece.glyphs->num_glyphs; ++i) {
        const size_t cluster = static_cast<size_t>(piece.glyphs->log_clusters[i]);
        if (found && cluster > at)
            break;
        const int glyph = piece.glyphs->glyphs[i].geometry.width;
        width += found && cluster == at ? glyph / 2 : glyph;
    }
    return width;
}

bool PdfWriter::FlowFast(bool ended) {
    const std::string &text = held_.text;
    if (pangoOnly_ || style_.alignment != SW_ALIGN_LEFT || text.empty() || !ShapesAsOneFace(text))
        return false;
    // A bound on what is kept: every style and word of a long document
    // would otherwise stay.
    constexpr size_t kPieces = 4096, kFaces = 64;
    if (pieces_.size() > kPieces || faces_.size() + held_.runs.size() > kFaces)
        ForgetShapes();
    runFaces_.clear();
    for (const StyledText::Run &run : held_.runs) {
        const int face = FaceOf(run.style);
        if (face < 0)
            return false;
        runFaces_.push_back(face);
    }
    const Setting setting = SettingOf(style_, firstPart_);
    const auto lineLeft = [&setting](size_t line) {
        return line == 0 ? std::max(setting.indent, 0) : std::max(-setting.indent, 0);
    };
    // Pango's stop `index`, from the line's start: past the last, the gap
    // between the last two again and again.
    const auto stopAt = [&setting, &lineLeft](size_t index, char &decimal) {
        const std::vector<Setting::Stop> &stops = setting.stops;
        const size_t last = stops.size() - 1;
        decimal = stops[std::min(index, last)].decimal;
        if (index <= last)
            return stops[index].position - lineLeft(0);
        const int gap = stops[last].position - (last > 0 ? stops[last - 1].position : 0);
        return stops[last].position + gap * static_cast<int>(index - last) - lineLeft(0);
    };
    // A tab whose stop is not a left one: the text after it, up to the
    // stop's point, moves the stop's text back, as pango sets it.
    struct OpenStop {
        size_t tab = 0;
        int position = 0, width = 0;
        char decimal = 0;
        bool open = false;
    } stop;

    // Words (with the spaces after them) in pieces of one style each, set
    // on a line while they fit, the spaces at its end not counted. A line
    // with tabs is set only when it all fits, so that where pango would
    // break it never matters.
    const bool tabs = text.find('\t') != std::string::npos;
    const bool breaks = !tabs && BreaksOnlyAtSpaces(text);
    placed_.clear();
    lineStarts_.assign(1, 0);
    int pen = 0, widest = 0;
    size_t run = 0;
    for (size_t at = 0; at < text.size();) {
        while (held_.runs[run].end <= at)
            ++run;
        if (text[at] == '\t') {
            char decimal = 0;
            int position = 0;
            for (size_t index = 0;; ++index) {
                position = stopAt(index, decimal);
                if (position >= pen + 1)
                    break;
                if (index > 1024)
                    return false;
            }
            placed_.push_back({nullptr, runFaces_[run], at, at + 1, position - pen});
            stop = {placed_.size() - 1, position, pen, decimal, decimal != 0};
            pen = position;
            widest = std::max(widest, pen);
            ++at;
            continue;
        }
        size_t end = text.find_first_of(" \t", at);
        if (end == std::string::npos)
            end = text.size();
        else if (text[end] == ' ')
            end = std::min(text.find_first_not_of(' ', end), text.size());
        int wordWidth = 0;
        const size_t firstPiece = placed_.size();
        for (size_t piece = at; piece < end;) {
            while (held_.runs[run].end <= piece)
                ++run;
            const size_t pieceEnd = std::min(end, held_.runs[run].end);
            std::string_view next; // kerned over the space, within the run
            if (pieceEnd < held_.runs[run].end && text[pieceEnd] != '\t') {
                size_t after = pieceEnd + 1;
                while (after < text.size() && (static_cast<unsigned char>(text[after]) & 0xC0) == 0x80)
                    ++after;
                next = std::string_view(text).substr(pieceEnd, after - pieceEnd);
            }
            const std::string_view pieceText = std::string_view(text).substr(piece, pieceEnd - piece);
            const ShapedPiece &shaped = PieceOf(runFaces_[run], pieceText, next);
            if (shaped.missing)
                return false; // pango takes another face for it
            placed_.push_back({&shaped, runFaces_[run], piece, pieceEnd, 0});
            wordWidth += shaped.width;
            if (stop.open) {
                bool found = false;
                stop.width += stop.decimal != 0 ? DecimalPrefix(shaped, pieceText, stop.decimal, found) : 0;
                const int tab = std::max(stop.position - stop.width, 0);
                pen += tab - placed_[stop.tab].tabWidth;
                placed_[stop.tab].tabWidth = tab;
                stop.open = !found && tab > 0;
            }
            piece = pieceEnd;
        }
        const PangoGlyphString *last = placed_.back().piece->glyphs;
        const int trailing = text[end - 1] == ' ' && last->num_glyphs > 0
                                 ? last->glyphs[last->num_glyphs - 1].geometry.width
                                 : 0;
        if (!tabs && firstPiece > lineStarts_.back() &&
            pen + wordWidth - trailing > setting.width - lineLeft(lineStarts_.size() - 1)) {
            if (!breaks)
                return false;
            lineStarts_.push_back(firstPiece);
            pen = 0;
        }
        if (pen == 0 && wordWidth - trailing > setting.width - lineLeft(lineStarts_.size() - 1))
            return false; // pango breaks the word
        pen += wordWidth;
        widest = std::max(widest, pen);
        at = end;
    }
    // The last line whole, its spaces too, else pango may break it otherwise.
    if (pen > setting.width - lineLeft(lineStarts_.size() - 1) || (tabs && widest > setting.width - lineLeft(0)))
        return false;

    const size_t lines = lineStarts_.size();
    const size_t set = ended || lines < 2 ? lines : lines - 1;
    const double spacing = LineSpacingOf(style_) / static_cast<double>(kSingleSpacingTw);
    for (size_t line = 0; line < set; ++line) {
        const size_t end = line + 1 < lines ? lineStarts_[line + 1] : placed_.size();
        int ascent = 0, descent = 0;
        for (size_t i = lineStarts_[line]; i < end; ++i) {
            ascent = std::max(ascent, faces_[placed_[i].face].ascent);
            descent = std::max(descent, faces_[placed_[i].face].descent);
        }
        const double height = FromPango(ascent + descent);
        const double top = BodyLineTop(height);
        DrawFastLine(lineStarts_[line], end, setting.left, lineLeft(line), top + FromPango(ascent), line + 1 < lines);
        y_ = top + height * spacing;
        dropBlanks_ = false;
    }
    if (set == lines)
        held_.Clear();
    else
        held_.DropFront(placed_[lineStarts_[set]].begin);
    firstPart_ = false;
    return true;
}

// Draws the pieces [first, end) as pango would the line: one glyph string
// for each run of a face, the space at the end of a wrapped line empty.
void PdfWriter::DrawFastLine(size_t first, size_t end, double x, int indent, double baseline, bool wrapped) {
    int pen = indent;
    for (size_t group = first; group < end;) {
        size_t groupEnd = group + 1;
        const bool tab = placed_[group].piece == nullptr;
        while (!tab && groupEnd < end && placed_[groupEnd].piece != nullptr &&
               placed_[groupEnd].face == placed_[group].face)
            ++groupEnd;
        int glyphs = 0;
        for (size_t i = group; i < groupEnd; ++i)
            glyphs += tab ? 1 : placed_[i].piece->glyphs->num_glyphs;
        pango_glyph_string_set_size(lineGlyphs_, glyphs);
        int at = 0, width = 0;
        const size_t begin = placed_[group].begin;
        if (tab) {
            // An empty glyph as wide as the tab, as pango shapes it.
            PangoGlyphInfo &info = lineGlyphs_->glyphs[0];
            info = PangoGlyphInfo{};
            info.glyph = PANGO_GLYPH_EMPTY;
            info.geometry.width = placed_[group].tabWidth;
            info.geometry.x_offset = pen - indent;
            info.attr.is_cluster_start = 1;
            lineGlyphs_->log_clusters[0] = 0;
            width = placed_[group].tabWidth;
        }
        // The run's place on the line goes into its glyphs' offsets, so
        // that each glyph lands where pango's renderer puts it, to the bit.
        for (size_t i = group; i < groupEnd && !tab; ++i) {
            const PangoGlyphString *piece = placed_[i].piece->glyphs;
            for (int g = 0; g < piece->num_glyphs; ++g, ++at) {
                lineGlyphs_->glyphs[at] = piece->glyphs[g];
                lineGlyphs_->glyphs[at].geometry.x_offset += pen - indent;
                lineGlyphs_->log_clusters[at] = piece->log_clusters[g] + static_cast<int>(placed_[i].begin - begin);
            }
            width += placed_[i].piece->width;
        }
        const size_t bytes = placed_[groupEnd - 1].end - begin;
        if (wrapped && !tab && groupEnd == end && glyphs > 0 && held_.text[placed_[groupEnd - 1].end - 1] == ' ') {
            PangoGlyphInfo &space = lineGlyphs_->glyphs[glyphs - 1];
            width -= space.geometry.width;
            space.geometry.width = 0;
            space.glyph = PANGO_GLYPH_EMPTY;
        }
        PangoItem item = *faces_[placed_[group].face].item;
        item.offset = 0;
        item.length = static_cast<int>(bytes);
        item.num_chars = static_cast<int>(g_utf8_strlen(held_.text.data() + begin, static_cast<gssize>(bytes)));
        item.analysis.extra_attrs = nullptr;
        PangoGlyphItem glyphItem{};
        glyphItem.item = &item;
        glyphItem.glyphs = lineGlyphs_;
        cairo_move_to(cairo_, x + FromPango(indent), baseline);
        pango_cairo_show_glyph_item(cairo_, held_.text.data() + begin, &glyphItem);
        pen += width;
        group = groupEnd;
    }
}

void PdfWriter::Flow(bool ended) {
    if (FlowFast(ended))
        return;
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
