// Printer fonts as faces that a reader's machine has. A document names the
// fonts of its printer ("Courier 10", "Roman 14 Bold", "draft"), which no
// computer of today has under those names, so every format that names a
// face asks for a widely installed face of the same family class and
// metrics instead, and keeps the printer font's own name where it can
// (docs/fonts.md has the table and the rule):
//
//   swhost::ResolvedFont font = swhost::ResolvePrinterFont("Times Roman 12", 120);
//   font.face();   // "Times New Roman"; font.faces: then "Liberation Serif", "DejaVu Serif"
//   font.generic;  // "serif"
//
// The one table for every writer: the word-processor formats name
// face(), the pages and books give the whole stack and its generic family.
#ifndef SWHOST_PRINTER_FONTS_H
#define SWHOST_PRINTER_FONTS_H

#include "swhost/document.h"
#include "swhost/identify.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace swhost {

enum class FontClass : uint8_t {
    kFixedPitch, // every character one column wide: the printer's own faces
    kSerif,
    kSans,
};

// "fixed-pitch", "serif", "sans".
const char *FontClassName(FontClass fontClass);

struct ResolvedFont {
    FontClass fontClass = FontClass::kFixedPitch;
    // Installed faces of the class, most widely installed first: the face a
    // word processor is asked for, then its metric-compatible free twin,
    // then one that every Debian desktop has.
    std::array<const char *, 3> faces{};
    const char *generic = "monospace"; // CSS: "monospace", "serif" or "sans-serif"
    // The face's own weight and slant, as its name gives them ("Roman 14
    // Bold", "Courier 10 Italic"); the runs carry the attributes apart.
    bool bold = false;
    bool italic = false;

    const char *face() const { return faces[0]; }
    bool fixedPitch() const { return fontClass == FontClass::kFixedPitch; }
};

// The class of a printer font, from its name and the size word of its
// entry in the table (tenths of a point; 0 when not known): the first word
// of the name that names a family decides ("Letter Gothic" is fixed pitch,
// "Gothic" sans, "Times Roman" serif); a name with none is fixed pitch when
// it is empty or a print quality ("draft"), or when it gives a pitch ("10",
// "12 cpi") that the size word does not show to be its point size, and
// serif otherwise.
ResolvedFont ResolvePrinterFont(std::string_view name, uint32_t sizeWord = 0);
// The faces and generic family of a class, with no weight or slant.
ResolvedFont FontOfClass(FontClass fontClass);

// The faces of one document's font table. Text in no font of the table
// (none chosen yet, or a number the table lacks) is set in the document's
// own first font, so that one face is never mixed with another by chance;
// a document with no table is set in the fixed-pitch face.
class DocumentFonts {
public:
    DocumentFonts() = default;
    // `sizes`: identification's (Identification::fontSizes), when the input
    // was identified.
    DocumentFonts(const std::vector<FontEntry> &fonts, const std::vector<PrinterFontSize> &sizes);

    // The font of text in font `number` (its first entry, when listed twice).
    const ResolvedFont &Of(int32_t number) const;
    // The body's: the table's first font.
    const ResolvedFont &Body() const { return body_; }
    // The table's entry of `number`, or null.
    const FontEntry *EntryOf(int32_t number) const;

private:
    struct Entry {
        FontEntry font;
        ResolvedFont resolved;
    };
    std::vector<Entry> entries_; // the first of each number, in the table's order
    ResolvedFont body_ = ResolvePrinterFont("");
};

} // namespace swhost

#endif
