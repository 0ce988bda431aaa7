// What the word-processor formats (odt, docx, epub) make of the document
// alike: the page, the faces, the kinds of tab stop, the keys of their
// styles. The filter's layout is a fixed-pitch page: columns of 144 twips
// (ten to the inch) and a right margin at column 75, so the text is 7.5
// inches wide.
#ifndef SWHOST_WORD_PROCESSOR_H
#define SWHOST_WORD_PROCESSOR_H

#include "swhost/document.h"
#include "swhost/writers.h"

#include "text_forms.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace swhost {

// The page, in twips: one description for every format, so that a choice
// of paper sets them all.
struct PageLayout {
    int32_t widthTw, heightTw;
    int32_t marginTopTw, marginBottomTw, marginLeftTw, marginRightTw;
    int32_t headerTw, footerTw; // from the page's edge to a running header's top, a footer's bottom
};
// A US Letter page with half-inch margins: 7.5 inches of text, as the
// document's own layout has it.
PageLayout PageLayoutFor(const OutputOptions &options);

// Text with no size of its own: the printer's 10-pitch face at 10 points.
constexpr int32_t kDefaultHalfPoints = 20;

// A face as a word processor is asked for it, with the pitch it falls back
// on when the face is not installed.
struct Face {
    std::string name;
    bool fixedPitch;
    bool operator<(const Face &other) const { return name < other.name; }
};

// The faces of a document, one place for every format: the face of each
// font of the table (its name; the fixed-pitch face for the printer's own
// faces and for text in no font), and which of them the document used, for
// the declarations written at its end.
class FontFaces {
public:
    void Head(const std::vector<FontEntry> &fonts);
    // The face of text in font `number` (0 or a number the table lacks: the
    // fixed-pitch face), counted as used.
    const Face &Use(int32_t number);
    // The fixed-pitch face of text in no font, counted as used: a format's
    // defaults name it.
    const Face &UseDefault();
    // Those used, by name.
    std::vector<Face> Used() const;

private:
    struct Entry {
        Face face;
        bool used = false;
    };
    std::map<int32_t, Entry> byNumber_; // the first entry of a number listed twice
    Entry unlisted_;
};

// The fixed-pitch face: of text in no font, and of the printer's own faces.
extern const char *const kFixedPitchFace;

// How a stop aligns its text: the ruler's first kind of stop (kind 1) is a
// left stop; its second kind (SW_TAB_STOP_KIND_2) aligns on the record's
// character, a decimal tab on '.', so columns of figures line up on their
// points.
bool IsDecimalStop(const TabStop &stop);
// The character a decimal stop aligns on (the record's own, '.' when it is
// not printable ASCII).
char DecimalCharOf(const TabStop &stop);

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
