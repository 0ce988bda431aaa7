// The one table of printer-font names and the faces they are set in
// (docs/fonts.md).
#include "swhost/printer_fonts.h"

#include <string>

namespace swhost {

namespace {

// The faces of each class: the one Windows and macOS install, its
// metric-compatible twin (fonts-liberation2), and DejaVu (fonts-dejavu-core).
constexpr std::array<const char *, 3> kFixedPitchFaces = {"Courier New", "Liberation Mono", "DejaVu Sans Mono"};
constexpr std::array<const char *, 3> kSerifFaces = {"Times New Roman", "Liberation Serif", "DejaVu Serif"};
constexpr std::array<const char *, 3> kSansFaces = {"Arial", "Liberation Sans", "DejaVu Sans"};

// Words of printer-font names that name a family, as printer lists of the
// time wrote them. Two-word names come first, so that "Letter Gothic"
// is not taken for "Gothic".
struct FamilyName {
    const char *words; // lower case, one space between two words
    FontClass fontClass;
};
constexpr FamilyName kFamilyNames[] = {
    {"letter gothic", FontClass::kFixedPitch},
    {"line printer", FontClass::kFixedPitch},
    {"sans serif", FontClass::kSans},
    {"news gothic", FontClass::kSans},
    {"avant garde", FontClass::kSans},
    // Fixed pitch: the typewriter faces, the pitches, the print qualities.
    {"courier", FontClass::kFixedPitch},
    {"pica", FontClass::kFixedPitch},
    {"elite", FontClass::kFixedPitch},
    {"prestige", FontClass::kFixedPitch},
    {"mono", FontClass::kFixedPitch},
    {"monospace", FontClass::kFixedPitch},
    {"monospaced", FontClass::kFixedPitch},
    {"typewriter", FontClass::kFixedPitch},
    {"fixed", FontClass::kFixedPitch},
    {"orator", FontClass::kFixedPitch},
    {"ocr", FontClass::kFixedPitch},
    {"lineprinter", FontClass::kFixedPitch},
    {"cpi", FontClass::kFixedPitch},
    {"pitch", FontClass::kFixedPitch},
    {"draft", FontClass::kFixedPitch},
    {"standard", FontClass::kFixedPitch},
    {"quality", FontClass::kFixedPitch},
    {"nlq", FontClass::kFixedPitch},
    {"lq", FontClass::kFixedPitch},
    // Serif.
    {"roman", FontClass::kSerif},
    {"rmn", FontClass::kSerif},
    {"times", FontClass::kSerif},
    {"tms", FontClass::kSerif},
    {"dutch", FontClass::kSerif},
    {"century", FontClass::kSerif},
    {"schoolbook", FontClass::kSerif},
    {"bookman", FontClass::kSerif},
    {"garamond", FontClass::kSerif},
    {"palatino", FontClass::kSerif},
    {"baskerville", FontClass::kSerif},
    {"bodoni", FontClass::kSerif},
    {"caslon", FontClass::kSerif},
    {"souvenir", FontClass::kSerif},
    {"goudy", FontClass::kSerif},
    {"georgia", FontClass::kSerif},
    {"serif", FontClass::kSerif},
    // Sans.
    {"swiss", FontClass::kSans},
    {"helvetica", FontClass::kSans},
    {"helv", FontClass::kSans},
    {"arial", FontClass::kSans},
    {"gothic", FontClass::kSans},
    {"sans", FontClass::kSans},
    {"univers", FontClass::kSans},
    {"futura", FontClass::kSans},
    {"optima", FontClass::kSans},
    {"frutiger", FontClass::kSans},
    {"grotesk", FontClass::kSans},
    {"triumvirate", FontClass::kSans},
};

constexpr const char *kBoldWords[] = {"bold", "bd", "heavy", "black", "demi", "demibold", "semibold", "extrabold"};
constexpr const char *kItalicWords[] = {"italic", "ital", "oblique", "slanted"};

// Pitches of printers (characters to the inch): a number of these in a
// name without a family says fixed pitch, unless it is the point size.
constexpr uint32_t kPitches[] = {10, 12, 15, 16, 17, 20};

// The name's words in lower case: runs of ASCII letters, and runs of
// digits (with the point of "16.7"), each a word of its own ("Courier10").
std::vector<std::string> WordsOf(std::string_view name) {
    std::vector<std::string> words;
    std::string word;
    int kind = 0; // 0 none, 1 letters, 2 digits
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = (c >= '0' && c <= '9') || (kind == 2 && c == '.');
        const int next = letter ? 1 : digit ? 2 : 0;
        if (next != kind && !word.empty()) {
            words.push_back(word);
            word.clear();
        }
        kind = next;
        if (letter)
            word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (digit)
            word += c;
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

bool Matches(const std::vector<std::string> &words, size_t at, std::string_view family) {
    for (size_t i = at;; ++i) {
        const size_t space = family.find(' ');
        const std::string_view first = family.substr(0, space);
        if (i >= words.size() || words[i] != first)
            return false;
        if (space == std::string_view::npos)
            return true;
        family.remove_prefix(space + 1);
    }
}

template <size_t N>
bool HasWord(const std::vector<std::string> &words, const char *const (&list)[N]) {
    for (const std::string &word : words)
        for (const char *entry : list)
            if (word == entry)
                return true;
    return false;
}

// A number of the name that gives a pitch: one of kPitches, not the point
// size that the size word (tenths of a point) shows.
bool GivesPitch(const std::string &word, uint32_t sizeWord) {
    if (word.empty() || word[0] < '0' || word[0] > '9')
        return false;
    const uint32_t whole = static_cast<uint32_t>(std::stoul(word.substr(0, word.find('.')).substr(0, 4)));
    for (const uint32_t pitch : kPitches)
        if (whole == pitch)
            return sizeWord == 0 || sizeWord != whole * 10;
    return false;
}

} // namespace

ResolvedFont FontOfClass(FontClass fontClass) {
    ResolvedFont font;
    font.fontClass = fontClass;
    switch (fontClass) {
    case FontClass::kFixedPitch:
        font.faces = kFixedPitchFaces;
        font.generic = "monospace";
        break;
    case FontClass::kSerif:
        font.faces = kSerifFaces;
        font.generic = "serif";
        break;
    case FontClass::kSans:
        font.faces = kSansFaces;
        font.generic = "sans-serif";
        break;
    }
    return font;
}

namespace {

FontClass ClassOf(const std::vector<std::string> &words, uint32_t sizeWord) {
    if (words.empty())
        return FontClass::kFixedPitch; // no name: the printer's own face
    for (size_t at = 0; at < words.size(); ++at)
        for (const FamilyName &family : kFamilyNames)
            if (Matches(words, at, family.words))
                return family.fontClass;
    for (const std::string &word : words)
        if (GivesPitch(word, sizeWord))
            return FontClass::kFixedPitch;
    return FontClass::kSerif;
}

} // namespace

const char *FontClassName(FontClass fontClass) {
    switch (fontClass) {
    case FontClass::kFixedPitch:
        return "fixed-pitch";
    case FontClass::kSerif:
        return "serif";
    case FontClass::kSans:
        return "sans";
    }
    return "fixed-pitch";
}

ResolvedFont ResolvePrinterFont(std::string_view name, uint32_t sizeWord) {
    const std::vector<std::string> words = WordsOf(name);
    ResolvedFont font = FontOfClass(ClassOf(words, sizeWord));
    font.bold = HasWord(words, kBoldWords);
    font.italic = HasWord(words, kItalicWords);
    return font;
}

DocumentFonts::DocumentFonts(const std::vector<FontEntry> &fonts, const std::vector<PrinterFontSize> &sizes) {
    for (const FontEntry &font : fonts) {
        if (EntryOf(font.number) != nullptr)
            continue; // a number listed twice keeps its first name
        uint16_t sizeWord = 0;
        for (const PrinterFontSize &size : sizes)
            if (size.number == font.number) {
                sizeWord = size.sizeWord;
                break;
            }
        entries_.push_back({font, ResolvePrinterFont(font.name, sizeWord)});
    }
    if (!entries_.empty())
        body_ = entries_.front().resolved;
    // The body's face is the first font's, its weight and slant the runs' own.
    body_.bold = body_.italic = false;
}

const FontEntry *DocumentFonts::EntryOf(int32_t number) const {
    for (const Entry &entry : entries_)
        if (entry.font.number == number)
            return &entry.font;
    return nullptr;
}

const ResolvedFont &DocumentFonts::Of(int32_t number) const {
    for (const Entry &entry : entries_)
        if (entry.font.number == number)
            return entry.resolved;
    return body_;
}

} // namespace swhost
