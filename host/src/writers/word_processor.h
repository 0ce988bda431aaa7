// What the word-processor formats (odt, docx, epub) make of the document
// alike: the page, the faces, the kinds of tab stop, the keys of their
// styles. The filter's layout is a fixed-pitch page: columns of 144 twips
// (ten to the inch) and a right margin at column 75, so the text is 7.5
// inches wide.
#ifndef SWHOST_WORD_PROCESSOR_H
#define SWHOST_WORD_PROCESSOR_H

#include "swhost/document.h"
#include "swhost/paragraphs.h"
#include "swhost/writers.h"

#include "paper.h"
#include "text_forms.h"

#include "swhost/printer_fonts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace swhost {

// The page of the chosen paper (--paper), with the document's 7.5 inches
// of text.
inline const PageLayout &PageLayoutFor(const OutputOptions &options) { return PageLayoutOf(options.paper); }

// Text with no size of its own: the printer's 10-pitch face at 10 points.
constexpr int32_t kDefaultHalfPoints = 20;

// A face as a word processor is asked for it: the installed face of a
// printer font's family class (docs/fonts.md), with the class and pitch a
// word processor that lacks it falls back on.
struct Face {
    const char *name;        // "Courier New"
    const char *alternative; // its metric-compatible twin: "Liberation Mono"
    FontClass fontClass;
    bool fixedPitch() const { return fontClass == FontClass::kFixedPitch; }
    // The generic family as docx's w:family and odt's style:font-family-generic name it.
    const char *GenericName() const {
        return fontClass == FontClass::kFixedPitch ? "modern" : fontClass == FontClass::kSerif ? "roman" : "swiss";
    }
};

// The faces of a document, one place for every format: the face of each
// font of the table (text in no font: the table's first font's), which
// faces the document used, for the declarations written at its end, and
// which printer fonts, for the character styles named after them.
class FontFaces {
public:
    FontFaces() = default;
    // The size words of the table, where the input was identified.
    explicit FontFaces(const OutputOptions &options) {
        if (options.identification)
            sizes_ = options.identification->fontSizes;
    }
    void Head(const std::vector<FontEntry> &fonts);
    // The face of text in font `number`, counted as used.
    const Face &Use(int32_t number);
    // The face of text in no font, counted as used: a format's defaults name it.
    const Face &UseDefault();
    const ResolvedFont &Resolved(int32_t number) const { return fonts_.Of(number); }
    // The faces used, one for each class.
    std::vector<Face> Used() const;
    // The printer fonts of the table that text was set in, in the order of
    // their numbers, each with a name of its own among them ("Roman 10",
    // "Roman 10 (font 4)" for a second font of that name).
    struct PrinterFont {
        int32_t number;
        std::string name;
    };
    std::vector<PrinterFont> UsedPrinterFonts() const;
    // The name of the character style of the printer font `number`, or
    // empty when the table lacks it: "PrinterFont3".
    std::string StyleOf(int32_t number) const;

private:
    std::vector<PrinterFontSize> sizes_;
    DocumentFonts fonts_;
    std::array<bool, 3> classUsed_{};
    std::map<int32_t, bool> printerUsed_; // by number: the table's fonts
};

// The space a word processor needs before a tab: where the text after a
// tab to a decimal stop would reach back over the text before the tab,
// counted in the document's columns, a space goes before the tab, so that
// the figure follows that text instead of running into it. The pen starts
// at each line (at the first-line indent for a paragraph's first line) and
// goes along its text.
class TabPen {
public:
    void Start(int64_t penTw) { penTw_ = cellStartTw_ = penTw; }
    // Where a line's pen starts: at the first-line indent for a paragraph's
    // first line, at the margin after a kept break, on where it was when joined.
    void StartLine(const Line &line, LineJoin join) {
        if (join == LineJoin::kFirst)
            Start(line.style->indentTw);
        else if (join == LineJoin::kLineBreak)
            Start(0);
    }
    void Text(std::string_view text) { penTw_ += static_cast<int64_t>(CodePoints(text)) * kColumnTw; }
    void Field(int32_t code) { Text(FieldPlaceholder(code)); }
    // At the tab that is item `index` of `line`: whether a space goes before it.
    bool Tab(const Line &line, size_t index);

private:
    int64_t penTw_ = 0, cellStartTw_ = 0;
};

// The spacing of a paragraph, 0 (which would stack its lines) taken as single.
inline int32_t LineSpacingOf(const ParagraphStyle &style) {
    return style.lineSpacingTw > 0 ? style.lineSpacingTw : kSingleSpacingTw;
}
inline int32_t HalfPointsOf(const CharStyle &style) {
    return style.halfPoints > 0 ? style.halfPoints : kDefaultHalfPoints;
}

// Lengths as ODF and CSS write them: "0.5000in", "10.0000pt", "150.0000%".
std::string Inches(int64_t twips);
std::string Points(int64_t halfPoints);
std::string Percent(int64_t part, int64_t whole);

// What a writer keeps for each style it has met: the number of the style
// (odt's common styles, epub's classes: their definitions are written when
// a style is first met) or its properties as XML (docx's runs and
// paragraphs). Only the last kRemembered are known: a style met again
// after that is taken as new (a number and a definition of its own), so
// that a document of ever new styles does not grow memory. The style met
// last is found without a lookup.
template <class Key, class Value, class Hash, class Equal>
class StyleMemory {
public:
    static constexpr size_t kRemembered = 4096;

    // The value of `key`'s style; `make(key)` gives it when it is new.
    template <class Make>
    const Value &Of(const Key &key, Make &&make) {
        if (last_ != nullptr && Equal()(last_->first, key))
            return last_->second;
        auto found = values_.find(key);
        if (found == values_.end()) {
            if (values_.size() == kRemembered) {
                values_.clear();
                last_ = nullptr;
            }
            found = values_.emplace(key, make(key)).first;
        }
        last_ = &*found;
        return found->second;
    }

private:
    std::unordered_map<Key, Value, Hash, Equal> values_;
    const std::pair<const Key, Value> *last_ = nullptr; // stays valid: the map moves no element
};

struct ParagraphStyleHash {
    size_t operator()(const ParagraphStyle &style) const;
};
struct SameParagraphStyle {
    bool operator()(const ParagraphStyle &a, const ParagraphStyle &b) const {
        return a.alignment == b.alignment && a.indentTw == b.indentTw && a.lineSpacingTw == b.lineSpacingTw &&
               a.tabStops == b.tabStops;
    }
};
struct CharStyleHash {
    size_t operator()(const CharStyle &style) const;
};
template <class Value>
using ParagraphStyleMemory = StyleMemory<ParagraphStyle, Value, ParagraphStyleHash, SameParagraphStyle>;
template <class Value>
using CharStyleMemory = StyleMemory<CharStyle, Value, CharStyleHash, std::equal_to<CharStyle>>;

} // namespace swhost

#endif
