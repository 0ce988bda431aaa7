// The html output: one standalone UTF-8 page rendered from the document
// model (docs/format-html.md). The page holds no script and loads nothing;
// every string from the document is escaped for the place it lands in.
#include "render_common.h"
#include "renderers.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

namespace {

// The fixed-pitch column of the document's own layout: tabs are placed by
// counting characters in columns of this width, as the filter does.
constexpr int64_t kColumnTw = 144;
constexpr int32_t kSingleSpacingTw = 240;

// A value in hundredths as a CSS number: "36", "36.5", "0.05", "-7.2".
std::string Decimal(int64_t hundredths) {
    std::string out;
    if (hundredths < 0) {
        out += '-';
        hundredths = -hundredths;
    }
    out += std::to_string(hundredths / 100);
    int64_t fraction = hundredths % 100;
    if (fraction != 0) {
        out += '.';
        out += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            out += static_cast<char>('0' + fraction % 10);
    }
    return out;
}

// 20 twips are a point; two half points are a point.
std::string PointsOfTwips(int64_t twips) { return Decimal(twips * 5) + "pt"; }
std::string PointsOfHalfPoints(int64_t halfPoints) { return Decimal(halfPoints * 50) + "pt"; }

void AppendHtml(std::string &out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

std::string Html(std::string_view text) {
    std::string out;
    AppendHtml(out, text);
    return out;
}

// A CSS string in double quotes that cannot end the string, the declaration
// or the style element: quotes, backslashes, angle brackets, '&' and control
// characters (C0, DEL, C1) become hex escapes, each closed by a space.
std::string CssString(std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    auto escape = [](std::string &out, unsigned code) {
        out += '\\';
        if (code >= 0x10)
            out += kHex[code >> 4];
        out += kHex[code & 0xF];
        out += ' ';
    };
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(utf8[i]);
        unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || byte == '"' || byte == '\\' || byte == '<' || byte == '>' ||
            byte == '&') {
            escape(out, byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escape(out, next); // U+0080..U+009F
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
    return out;
}

size_t CodePoints(std::string_view utf8) {
    size_t count = 0;
    for (char byte : utf8)
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The generic family that stands in for a printer font the browser lacks.
// The printer's own faces, which the table names only by quality, and the
// faces whose names say so are fixed pitch.
const char *GenericFamily(std::string_view name) {
    std::string lower = Lower(name);
    if (lower == "standard" || lower == "draft" || lower == "quality")
        return "monospace";
    for (const char *word : {"mono", "courier", "fixed", "pica", "elite", "typewriter"})
        if (lower.find(word) != std::string::npos)
            return "monospace";
    return "serif";
}

bool IsQualityName(std::string_view name) { return name == "standard" || name == "draft" || name == "quality"; }

const char *FieldName(int32_t code) {
    switch (code) {
    case kFieldPageNumber:
        return "page";
    case kFieldDate:
        return "date";
    default:
        return "time";
    }
}

const char *FieldPlaceholder(int32_t code) {
    switch (code) {
    case kFieldPageNumber:
        return "#";
    case kFieldDate:
        return "[date]";
    default:
        return "[time]";
    }
}

bool HasTab(const Paragraph &paragraph) {
    for (const Span &span : paragraph.spans)
        if (span.kind == Span::Kind::kTab)
            return true;
    return false;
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
const char *TabBlockAlignment(const Paragraph &paragraph) {
    if (!HasTab(paragraph))
        return "";
    switch (paragraph.style.alignment) {
    case kAlignCentre:
        return "centre";
    case kAlignRight:
        return "right";
    default:
        return "";
    }
}

const char *AlignmentClass(int32_t alignment) {
    switch (alignment) {
    case kAlignRight:
        return "align-right";
    case kAlignCentre:
        return "align-centre";
    case kAlignJustify:
        return "align-justify";
    default:
        return nullptr; // left, and any code the filter does not send
    }
}

// The first stop beyond `penTw`; with none beyond it, a tab takes one column.
int64_t NextStopTw(const std::vector<TabStop> &stops, int64_t penTw) {
    bool found = false;
    int64_t next = 0;
    for (const TabStop &stop : stops)
        if (stop.positionTw > penTw && (!found || stop.positionTw < next)) {
            next = stop.positionTw;
            found = true;
        }
    return found ? next : penTw + kColumnTw;
}

const char *const kStyleSheet = R"css(html { background: #e6e6e6; }
body { margin: 0; padding: 24px 12px; }
.page { box-sizing: content-box; max-width: 540pt; margin: 0 auto; padding: 54pt;
  background: #fff; color: #111; box-shadow: 0 1px 6px rgba(0, 0, 0, 0.25);
  font-family: monospace; font-size: 10pt; line-height: 12pt; }
@media (max-width: 700px) { .page { padding: 18pt; } }
.page p { margin: 0; white-space: pre-wrap; overflow-wrap: break-word; }
.align-right { text-align: right; }
.align-centre { text-align: center; }
.align-justify { text-align: justify; }
.tab-block { display: table; }
.tab-block.centre { margin-left: auto; margin-right: auto; }
.tab-block.right { margin-left: auto; }
.tab-block > p { text-align: left; }
.cell { display: inline-block; text-indent: 0; text-align: left; }
.tab { display: inline-block; width: 0; height: 0; overflow: hidden; }
.field { background: #eceff6; border-bottom: 1px dotted #8890a0; }
sup, sub { line-height: 0; }
)css";

class HtmlSink : public DocumentCollector {
public:
    HtmlSink(std::ostream &out, const SinkOptions &options)
        : DocumentCollector(UnicodeEncodingFor(options.encoding)), out_(out), inputName_(options.input.name) {}

protected:
    void Finish(const DocumentModel &model) override;

private:
    void RenderParagraph(std::string &out, const Paragraph &paragraph, bool inTabBlock) const;
    void RenderRun(std::string &out, const CharStyle &style, const std::string &innerHtml) const;

    std::ostream &out_;
    std::string inputName_;
    const DocumentModel *model_ = nullptr; // during Finish
};

void HtmlSink::RenderRun(std::string &out, const CharStyle &style, const std::string &innerHtml) const {
    std::string classes;
    if (model_->FindFont(style.font) != nullptr)
        classes = "f" + std::to_string(style.font);
    if (style.halfPoints > 0)
        classes += (classes.empty() ? "sz" : " sz") + std::to_string(style.halfPoints);
    if (!classes.empty())
        out += "<span class=\"" + classes + "\">";
    static const struct {
        int32_t code;
        const char *element;
    } kElements[] = {{kAttributeBold, "b"},
                     {kAttributeItalic, "i"},
                     {kAttributeUnderline, "u"},
                     {kAttributeSuperscript, "sup"},
                     {kAttributeSubscript, "sub"}};
    for (const auto &entry : kElements)
        if (style.Has(entry.code))
            out += std::string("<") + entry.element + ">";
    out += innerHtml;
    for (size_t i = sizeof kElements / sizeof kElements[0]; i-- > 0;)
        if (style.Has(kElements[i].code))
            out += std::string("</") + kElements[i].element + ">";
    if (!classes.empty())
        out += "</span>";
}

void HtmlSink::RenderParagraph(std::string &out, const Paragraph &paragraph, bool inTabBlock) const {
    const ParagraphStyle &style = paragraph.style;
    std::vector<std::string> classes;
    if (paragraph.empty())
        classes.push_back("empty");
    if (paragraph.hardBreak)
        classes.push_back("hard");
    if (const char *alignment = AlignmentClass(style.alignment); alignment != nullptr && !inTabBlock)
        classes.push_back(alignment);
    std::string declarations;
    if (style.indentTw != 0)
        declarations += "text-indent:" + PointsOfTwips(style.indentTw) + ";";
    // A spacing of 0 (spacing byte 0) would stack the lines on each other:
    // it is set as single spacing.
    if (style.lineSpacingTw > 0 && style.lineSpacingTw != kSingleSpacingTw)
        declarations += "line-height:" + PointsOfTwips(style.lineSpacingTw) + ";";

    out += "<p";
    if (!classes.empty()) {
        out += " class=\"";
        for (size_t i = 0; i < classes.size(); ++i)
            out += (i == 0 ? "" : " ") + classes[i];
        out += '"';
    }
    if (!declarations.empty())
        out += " style=\"" + declarations + "\"";
    if (!style.tabStops.empty()) {
        std::string positions, kinds;
        bool otherKind = false;
        for (const TabStop &stop : style.tabStops) {
            positions += (positions.empty() ? "" : " ") + std::to_string(stop.positionTw);
            kinds += (kinds.empty() ? "" : " ") + std::to_string(stop.kind);
            otherKind = otherKind || stop.kind != 1;
        }
        out += " data-tab-stops=\"" + positions + "\"";
        if (otherKind)
            out += " data-tab-kinds=\"" + kinds + "\"";
    }
    out += '>';
    if (paragraph.empty()) {
        out += "<br></p>\n";
        return;
    }

    // Text between tabs goes in cells that reach from one stop to the next,
    // so the text after a tab starts at its stop whatever the browser's font
    // makes of the text before it. Which stop a tab reaches is counted in
    // the document's own fixed-pitch columns from the first-line indent.
    int64_t penTw = style.indentTw;
    int64_t cellStartTw = style.indentTw;
    std::string cell;
    // Adjacent pieces of one character style share one set of elements.
    const CharStyle *runStyle = nullptr;
    std::string run;
    auto flushRun = [&] {
        if (runStyle != nullptr)
            RenderRun(cell, *runStyle, run);
        runStyle = nullptr;
        run.clear();
    };
    auto addToRun = [&](const CharStyle &pieceStyle, const std::string &html) {
        if (runStyle != nullptr && *runStyle != pieceStyle)
            flushRun();
        runStyle = &pieceStyle;
        run += html;
    };
    for (const Span &span : paragraph.spans) {
        switch (span.kind) {
        case Span::Kind::kText:
            addToRun(span.style, Html(span.text));
            penTw += static_cast<int64_t>(CodePoints(span.text)) * kColumnTw;
            break;
        case Span::Kind::kField: {
            const char *placeholder = FieldPlaceholder(span.code);
            addToRun(span.style, std::string("<span class=\"field\" data-field=\"") + FieldName(span.code) + "\">" +
                                     placeholder + "</span>");
            penTw += static_cast<int64_t>(CodePoints(placeholder)) * kColumnTw;
            break;
        }
        case Span::Kind::kMark:
            addToRun(span.style, "<span class=\"mark\" data-code=\"" + std::to_string(span.code) + "\"></span>");
            break;
        case Span::Kind::kTab: {
            flushRun();
            int64_t stopTw = NextStopTw(style.tabStops, penTw);
            out += "<span class=\"cell\" style=\"min-width:" + PointsOfTwips(stopTw - cellStartTw) + "\">" + cell +
                   "</span><span class=\"tab\">\t</span>";
            cell.clear();
            cellStartTw = penTw = stopTw;
            break;
        }
        }
    }
    flushRun();
    out += cell;
    out += "</p>\n";
}

void HtmlSink::Finish(const DocumentModel &model) {
    model_ = &model;
    // The input's own name, not the folders it was found in.
    std::string baseName = inputName_.substr(inputName_.rfind('/') + 1);
    std::string title = baseName.empty() || inputName_ == "-" ? model.formatName : ValidUtf8(baseName); // the user's name may be any bytes
    if (title.empty())
        title = "document";

    std::string out;
    out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += "<meta name=\"generator\" content=\"swconv\">\n";
    out += "<title>" + Html(title) + "</title>\n<style>\n";
    out += kStyleSheet;

    // One class per font number; a number listed twice keeps its first name,
    // as the model's lookup does.
    std::map<int32_t, const FontEntry *> fonts;
    for (const FontEntry &font : model.fonts)
        fonts.emplace(font.number, &font);
    for (const auto &[number, font] : fonts) {
        out += ".f" + std::to_string(number) + " { font-family: ";
        if (!font->name.empty() && !IsQualityName(font->name))
            out += CssString(font->name) + ", ";
        out += GenericFamily(font->name);
        out += "; }\n";
    }
    std::map<int32_t, bool> sizes;
    for (const Paragraph &paragraph : model.paragraphs)
        for (const Span &span : paragraph.spans)
            if (span.style.halfPoints > 0 && (span.kind == Span::Kind::kText || span.kind == Span::Kind::kField))
                sizes[span.style.halfPoints] = true;
    for (const auto &entry : sizes)
        out += ".sz" + std::to_string(entry.first) + " { font-size: " + PointsOfHalfPoints(entry.first) + "; }\n";
    out += "</style>\n</head>\n<body>\n";
    out += "<main class=\"page\" data-format=\"" + Html(model.formatName) + "\">\n";

    const std::vector<Paragraph> &paragraphs = model.paragraphs;
    for (size_t i = 0; i < paragraphs.size();) {
        std::string block = TabBlockAlignment(paragraphs[i]);
        if (block.empty()) {
            RenderParagraph(out, paragraphs[i], false);
            ++i;
            continue;
        }
        out += "<div class=\"tab-block " + block + "\">\n";
        size_t first = i;
        while (i < paragraphs.size() && TabBlockAlignment(paragraphs[i]) == block &&
               SameStops(paragraphs[i].style.tabStops, paragraphs[first].style.tabStops))
            RenderParagraph(out, paragraphs[i++], true);
        out += "</div>\n";
    }
    out += "</main>\n</body>\n</html>\n";
    out_ << out;
}

} // namespace

std::unique_ptr<Sink> MakeHtmlSink(std::ostream &out, const SinkOptions &options) {
    return std::make_unique<HtmlSink>(out, options);
}

} // namespace swhost
