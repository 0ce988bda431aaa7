// Printer-font names as DOS printer lists wrote them, and the faces they
// resolve to.
#include "swhost/printer_fonts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using swhost::FontClass;

// Each row gives a name and a size word to ResolvePrinterFont and states the class, weight and
// slant that must come back. Rows whose names contain another family's word, such as "Letter
// Gothic" and "Sans Serif", fix which match wins, so a change to the matching order shows here.
TEST(PrinterFonts, NamesOfPrinterListsResolveToTheirFamilyClass) {
    const struct {
        const char *name;
        // In tenths of a point: with "Font 12", 120 means 12 points, so the 12 is the size and the
        // face is serif. With "Font 10", 120 disagrees with the 10, which is then a pitch and
        // gives fixed pitch. A 0 says nothing about the size, so the 12 counts as a pitch.
        uint32_t sizeWord;
        FontClass fontClass;
        bool bold, italic;
    } cases[] = {
        {"Courier 10", 120, FontClass::kFixedPitch, false, false},
        {"Courier10 Bold", 120, FontClass::kFixedPitch, true, false},
        {"Pica", 120, FontClass::kFixedPitch, false, false},
        {"Elite 12", 100, FontClass::kFixedPitch, false, false},
        {"Prestige Elite", 100, FontClass::kFixedPitch, false, false},
        {"Letter Gothic", 100, FontClass::kFixedPitch, false, false}, // not the sans "Gothic"
        {"Mono 10", 100, FontClass::kFixedPitch, false, false},
        {"draft", 100, FontClass::kFixedPitch, false, false},
        {"quality", 100, FontClass::kFixedPitch, false, false},
        {"", 100, FontClass::kFixedPitch, false, false},
        {"NLQ 12 cpi", 100, FontClass::kFixedPitch, false, false},
        {"Roman 10", 100, FontClass::kSerif, false, false},
        {"Roman 14 Bold", 140, FontClass::kSerif, true, false},
        {"Roman 10 Italic", 100, FontClass::kSerif, false, true},
        {"Times Roman 12", 120, FontClass::kSerif, false, false},
        {"TmsRmn", 100, FontClass::kSerif, false, false},
        {"Dutch", 100, FontClass::kSerif, false, false},
        {"Century Schoolbook", 120, FontClass::kSerif, false, false},
        {"Swiss 12", 120, FontClass::kSans, false, false},
        {"Helvetica", 100, FontClass::kSans, false, false},
        {"Helv Oblique", 100, FontClass::kSans, false, true},
        {"Gothic", 100, FontClass::kSans, false, false},
        {"Sans Serif", 100, FontClass::kSans, false, false}, // not "Serif"
        // No family: a pitch says fixed pitch, unless the size word shows
        // the number to be the point size; otherwise serif.
        {"Font 10", 120, FontClass::kFixedPitch, false, false},
        {"Font 12", 120, FontClass::kSerif, false, false},
        {"Font 12", 0, FontClass::kFixedPitch, false, false},
        {"Headline 24", 240, FontClass::kSerif, false, false},
        {"Caf\u00E9 Noir", 100, FontClass::kSerif, false, false},
    };
    for (const auto &c : cases) {
        const swhost::ResolvedFont font = swhost::ResolvePrinterFont(c.name, c.sizeWord);
        // "Font 12" stands in two rows and the message gives only the name; the expected class
        // tells which of them failed.
        EXPECT_EQ(font.fontClass, c.fontClass) << c.name;
        EXPECT_EQ(font.bold, c.bold) << c.name;
        EXPECT_EQ(font.italic, c.italic) << c.name;
    }
}

// The size word is left to its default here, since these names each carry a family that settles
// the class without it.
TEST(PrinterFonts, EachClassNamesInstalledFacesAndEndsInItsGenericFamily) {
    const struct {
        const char *name;
        const char *face, *twin, *generic;
    } cases[] = {
        {"Courier 10", "Courier New", "Liberation Mono", "monospace"},
        {"Roman 10", "Times New Roman", "Liberation Serif", "serif"},
        {"Swiss 12", "Arial", "Liberation Sans", "sans-serif"},
    };
    for (const auto &c : cases) {
        const swhost::ResolvedFont font = swhost::ResolvePrinterFont(c.name);
        // EXPECT_STREQ compares the characters; EXPECT_EQ on these C strings would compare
        // addresses.
        EXPECT_STREQ(font.face(), c.face);
        EXPECT_STREQ(font.faces[1], c.twin);
        EXPECT_STREQ(font.generic, c.generic);
    }
}

// Text in no font of the table takes the table's first font, without the
// weight its name gives; a number listed twice keeps its first name.
TEST(PrinterFonts, ADocumentsTextInNoFontTakesItsFirstFont) {
    // The first list pairs numbers with names, the second numbers with size words. Had the later
    // "Swiss" replaced the first name of 7, the serif checks below would get sans.
    const swhost::DocumentFonts fonts({{7, "Roman 10 Bold"}, {3, "Courier 10"}, {7, "Swiss"}},
                                      {{7, 100}, {3, 120}, {7, 100}});
    EXPECT_EQ(fonts.Body().fontClass, FontClass::kSerif);
    EXPECT_FALSE(fonts.Body().bold);
    EXPECT_TRUE(fonts.Of(7).bold);
    EXPECT_EQ(fonts.Of(7).fontClass, FontClass::kSerif);
    EXPECT_EQ(fonts.Of(3).fontClass, FontClass::kFixedPitch);
    // Neither 0 nor 12 is listed, so both take the body's serif.
    EXPECT_EQ(fonts.Of(0).fontClass, FontClass::kSerif);
    EXPECT_EQ(fonts.Of(12).fontClass, FontClass::kSerif);
    // Unlike Of, EntryOf has no fallback: an unlisted number gives null, which a caller must check
    // before using the entry.
    EXPECT_EQ(fonts.EntryOf(7)->name, "Roman 10 Bold");
    EXPECT_EQ(fonts.EntryOf(12), nullptr);
    // An empty table has no first font to take, and its body is fixed pitch, as for an empty name.
    EXPECT_EQ(swhost::DocumentFonts().Body().fontClass, FontClass::kFixedPitch);
}

} // namespace
