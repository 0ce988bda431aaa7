/*
 * Drives a librevenge generator through properly nested calls: document, page span, paragraph,
 * span. Head opens the first two and End closes them; between them a paragraph is opened from its
 * first line's style, filled line by line and closed, or left empty for a blank line. The open
 * span and its style are remembered across items and lines, so that neighbouring text of one style
 * shares a span. Head must come first, since it also stores the fonts that the span properties are
 * looked up in.
 */
#include "revenge_text.h"

#include "text_forms.h"
#include "word_processor.h"

namespace swhost {

namespace {

constexpr double kTwipsPerInch = 1440.0;

// A property inserted as a bare double is taken as inches, so lengths pass through here: 720 twips
// give 0.5.
double Inches(int32_t twips) { return twips / kTwipsPerInch; }

const char *TextAlign(int32_t alignment) {
    switch (alignment) {
    case SW_ALIGN_RIGHT:
        return "end";
    case SW_ALIGN_CENTRE:
        return "center";
    case SW_ALIGN_JUSTIFY:
        return "justify";
    // Left alignment and any unknown code both end up here.
    default:
        return "start";
    }
}

librevenge::RVNGPropertyList ParagraphProperties(const ParagraphStyle &style) {
    librevenge::RVNGPropertyList properties;
    properties.insert("fo:text-align", TextAlign(style.alignment));
    properties.insert("fo:margin-top", 0.0);
    properties.insert("fo:margin-bottom", 0.0);
    properties.insert("fo:text-indent", Inches(style.indentTw));
    // 240 twips is single spacing; 0 would stack the lines, so it is single too.
    const int32_t spacingTw = style.lineSpacingTw > 0 ? style.lineSpacingTw : kSingleSpacingTw;
    // The percent unit takes a ratio, not a number of percent: 360 twips give 360 / 240 = 1.5,
    // which is 150%.
    properties.insert("fo:line-height", static_cast<double>(spacingTw) / kSingleSpacingTw, librevenge::RVNG_PERCENT);
    if (!style.tabStops.empty()) {
        librevenge::RVNGPropertyListVector stops;
        for (const TabStop &stop : style.tabStops) {
            librevenge::RVNGPropertyList tab;
            tab.insert("style:position", Inches(stop.positionTw));
            if (IsDecimalStop(stop)) {
                // A "char" stop lines the text up on the character given beside it, here the
                // stop's own decimal character.
                tab.insert("style:type", "char");
                tab.insert("style:char", std::string(1, DecimalCharOf(stop)).c_str());
            } else {
                tab.insert("style:type", "left");
            }
            stops.append(tab);
        }
        properties.insert("style:tab-stops", stops);
    }
    return properties;
}

const char *FieldType(int32_t code) {
    switch (code) {
    case SW_SPECIAL_PAGE_NUMBER:
        return "text:page-number";
    case SW_SPECIAL_DATE:
        return "text:date";
    // Any code that is neither page number nor date becomes a time field.
    default:
        return "text:time";
    }
}

} // namespace

void RevengeTextWriter::Head(const DocumentHead &head) {
    fonts_ = head.fonts;
    // libepubgen takes the metadata only once the document has started.
    generator_.startDocument(librevenge::RVNGPropertyList());
    librevenge::RVNGPropertyList metadata;
    if (!title_.empty())
        metadata.insert("dc:title", NameAsText(title_).c_str()); // XML cannot carry C0 controls, even escaped
    // Called without a title too, with an empty list.
    generator_.setDocumentMetaData(metadata);
    librevenge::RVNGPropertyList page;
    page.insert("fo:page-width", Inches(kPageWidthTw));
    page.insert("fo:page-height", Inches(kPageHeightTw));
    for (const char *side : {"fo:margin-left", "fo:margin-right", "fo:margin-top", "fo:margin-bottom"})
        page.insert(side, Inches(kPageMarginTw));
    // This span stays open for the whole document; End closes it.
    generator_.openPageSpan(page);
}

// The lookup may find no font for the style's number; the null is still given a face name and
// counts as fixed pitch. Sizes are held in half points, so 21 gives 10.5 points, and a size of
// zero or less falls back to the default. Superscript wins where both position attributes are set,
// as the property holds one value.
librevenge::RVNGPropertyList RevengeTextWriter::SpanProperties(const CharStyle &style) const {
    librevenge::RVNGPropertyList properties;
    const FontEntry *font = FindFont(fonts_, style.font);
    properties.insert("style:font-name", FaceName(font).c_str());
    if (font == nullptr || IsFixedPitchName(font->name))
        properties.insert("style:font-pitch", "fixed");
    const int32_t halfPoints = style.halfPoints > 0 ? style.halfPoints : kDefaultHalfPoints;
    properties.insert("fo:font-size", halfPoints / 2.0, librevenge::RVNG_POINT);
    if (style.Has(SW_ATTR_BOLD))
        properties.insert("fo:font-weight", "bold");
    if (style.Has(SW_ATTR_ITALIC))
        properties.insert("fo:font-style", "italic");
    if (style.Has(SW_ATTR_UNDERLINE)) {
        properties.insert("style:text-underline-type", "single");
        properties.insert("style:text-underline-style", "solid");
    }
    if (style.Has(SW_ATTR_SUPERSCRIPT))
        properties.insert("style:text-position", "super 58%");
    else if (style.Has(SW_ATTR_SUBSCRIPT))
        properties.insert("style:text-position", "sub 58%");
    return properties;
}

// Keeps the open span when the style is unchanged, else closes it before opening the next, so
// spans never nest. spanStyle_ means something only while spanOpen_ is true.
void RevengeTextWriter::OpenSpan(const CharStyle &style) {
    if (spanOpen_ && spanStyle_ == style)
        return;
    CloseSpan();
    generator_.openSpan(SpanProperties(style));
    spanOpen_ = true;
    spanStyle_ = style;
}

// Does nothing when no span is open, so callers need not check first.
void RevengeTextWriter::CloseSpan() {
    if (spanOpen_)
        generator_.closeSpan();
    spanOpen_ = false;
}

// The generator's text collapses runs of spaces, and spaces at a
// paragraph's start, as XML does: a space that starts the text or follows
// another goes as a space of its own, which is kept.
void RevengeTextWriter::InsertText(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && text[start] == ' ') {
            generator_.insertSpace();
            ++start;
        }
        // The first space of a later run stays with the text before it and the rest go singly: "a
        // b" is sent as "a ", one insertSpace, then "b".
        size_t end = text.find("  ", start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        // Nothing is left to send when the text ended in the spaces just inserted.
        if (end > start)
            generator_.insertText(librevenge::RVNGString(std::string(text.substr(start, end - start)).c_str()));
        start = end;
    }
}

// The first line's style sets the whole paragraph; the styles of later lines are not looked at for
// it.
void RevengeTextWriter::BeginParagraph(const Line &first) { generator_.openParagraph(ParagraphProperties(*first.style)); }

// The join is written before the line's items, as it stands between this line and the one before.
// A span left open by the previous line is carried on, and OpenSpan replaces it at the first item
// whose style differs.
void RevengeTextWriter::ParagraphLine(const Line &line, LineJoin join) {
    if (join == LineJoin::kLineBreak) {
        generator_.insertLineBreak();
    } else if (join == LineJoin::kSpace) {
        // In the span open at the line's end, so the space has its neighbours' style.
        if (!spanOpen_)
            OpenSpan(line.empty() ? CharStyle{} : line.items[0].style);
        generator_.insertText(" "); // a space the line may wrap at
    }
    for (const LineItem &item : line) {
        switch (item.kind) {
        case ItemKind::kText: {
            const std::string_view text = line.TextOf(item);
            // Leaves before OpenSpan, so that empty text neither makes an empty span nor splits
            // the one that is open.
            if (text.empty())
                break;
            OpenSpan(item.style);
            InsertText(text);
            break;
        }
        case ItemKind::kTab:
            OpenSpan(item.style);
            generator_.insertTab();
            break;
        case ItemKind::kField: {
            OpenSpan(item.style);
            // The placeholder is ordinary text in the item's span, so the generator is not told of
            // a field at all.
            if (fields_ == kFieldsAsText) {
                generator_.insertText(FieldPlaceholder(item.code).c_str());
                break;
            }
            librevenge::RVNGPropertyList field;
            field.insert("librevenge:field-type", FieldType(item.code));
            if (item.code == SW_SPECIAL_PAGE_NUMBER)
                field.insert("style:num-format", "1");
            generator_.insertField(field);
            break;
        }
        // A mark has no output and leaves the open span as it is.
        case ItemKind::kMark:
            break;
        }
    }
}

// The span has to close before the paragraph that holds it. The next paragraph then opens a span
// of its own, even for the same style.
void RevengeTextWriter::EndParagraph() {
    CloseSpan();
    generator_.closeParagraph();
}

// An empty paragraph with the line's own properties, so that its alignment and line spacing are
// kept; no span is opened in it.
void RevengeTextWriter::BlankLine(const Line &line) {
    BeginParagraph(line);
    EndParagraph();
}

// Closes in the reverse order of Head's opening calls.
void RevengeTextWriter::End() {
    generator_.closePageSpan();
    generator_.endDocument();
}

} // namespace swhost
