/*
 * Works out what the word-processor formats share. FontFaces takes the font table in Head, marks
 * faces and printer fonts as text asks for them through Use, and afterwards lists what was marked,
 * so the lists are complete only once all text has been through. TabPen follows a line in twips to
 * decide where a tab needs a space before it. The rest formats lengths and hashes styles for
 * StyleMemory.
 */
#include "word_processor.h"

#include <algorithm>
#include <cstdio>

namespace swhost {

namespace {

Face FaceOf(const ResolvedFont &font) { return {font.faces[0], font.faces[1], font.fontClass}; }

} // namespace

// Enters the table's fonts as not yet used. emplace keeps an entry that is already there, so a
// number listed twice has one mark.
void FontFaces::Head(const std::vector<FontEntry> &fonts) {
    fonts_ = DocumentFonts(fonts, sizes_);
    for (const FontEntry &font : fonts)
        printerUsed_.emplace(font.number, false);
}

const Face &FontFaces::Use(int32_t number) {
    // Indexed by the FontClass value below, so the order here must match that enumeration. Being
    // static, the faces outlive this object and the returned reference stays good.
    static const std::array<Face, 3> kFaces = {FaceOf(FontOfClass(FontClass::kFixedPitch)),
                                               FaceOf(FontOfClass(FontClass::kSerif)),
                                               FaceOf(FontOfClass(FontClass::kSans))};
    const FontClass fontClass = fonts_.Of(number).fontClass;
    classUsed_[static_cast<size_t>(fontClass)] = true;
    // A number the table lacks still marks its class, but adds no printer font.
    if (const auto found = printerUsed_.find(number); found != printerUsed_.end())
        found->second = true;
    return kFaces[static_cast<size_t>(fontClass)];
}

// No table has font -1 (numbers are bytes): the body's face.
const Face &FontFaces::UseDefault() { return Use(-1); }

std::vector<Face> FontFaces::Used() const {
    std::vector<Face> used;
    for (const FontClass fontClass : {FontClass::kFixedPitch, FontClass::kSerif, FontClass::kSans})
        if (classUsed_[static_cast<size_t>(fontClass)])
            used.push_back(FaceOf(FontOfClass(fontClass)));
    return used;
}

std::vector<FontFaces::PrinterFont> FontFaces::UsedPrinterFonts() const {
    std::vector<PrinterFont> used;
    std::map<std::string, int> named;
    for (const auto &[number, isUsed] : printerUsed_) {
        if (!isUsed)
            continue;
        // The numbers in printerUsed_ come from the same table as fonts_, which is why the entry
        // is used without a null check.
        std::string name = fonts_.EntryOf(number)->name;
        if (name.empty())
            name = "font " + std::to_string(number);
        // The map runs by ascending number, so the lowest font keeps the plain name and later ones
        // of that name get their number added.
        if (named[name]++ > 0)
            name += " (font " + std::to_string(number) + ")";
        used.push_back({number, std::move(name)});
    }
    return used;
}

// Only names the style and marks nothing; a font appears in UsedPrinterFonts only after Use.
std::string FontFaces::StyleOf(int32_t number) const {
    return printerUsed_.count(number) != 0 ? "PrinterFont" + std::to_string(number) : std::string();
}

bool TabPen::Tab(const Line &line, size_t index) {
    const TabStop *next = nullptr;
    // Finds the nearest stop strictly beyond the pen, whatever order the stops are in; a stop
    // exactly at the pen is passed over.
    for (const TabStop &stop : line.style->tabStops)
        if (stop.positionTw > penTw_ && (next == nullptr || stop.positionTw < next->positionTw))
            next = &stop;
    bool space = false;
    if (next == nullptr) {
        penTw_ += kColumnTw;
    } else if (next->IsDecimal()) {
        const int64_t whole = FindDecimal(line, index + 1, next->DecimalChar()).columns * kColumnTw;
        // With the pen at 1440 after some text and a stop at 2160, four columns before the point
        // (576) start at 1584, one column clear, so no space is needed. Five columns (720) would
        // start at 1440, so a space is added and the pen moves to 1584. With no text since the
        // last tab there is nothing to run into.
        space = penTw_ > cellStartTw_ && next->positionTw - whole < penTw_ + kColumnTw;
        penTw_ = space ? penTw_ + kColumnTw : std::max(penTw_, next->positionTw - whole);
    } else {
        penTw_ = next->positionTw;
    }
    cellStartTw_ = penTw_;
    return space;
}

namespace {

// A number with four decimals and its unit.
std::string Fixed4(double value, const char *unit) {
    char text[48];
    std::snprintf(text, sizeof text, "%.4f%s", value, unit);
    return text;
}

size_t Mix(size_t seed, uint64_t value) { return (seed ^ value) * 0x100000001b3u; }

} // namespace

std::string Inches(int64_t twips) { return Fixed4(static_cast<double>(twips) / 1440.0, "in"); }
std::string Points(int64_t halfPoints) { return Fixed4(static_cast<double>(halfPoints) / 2.0, "pt"); }
// `whole` must not be zero. 360 of 240 gives "150.0000%".
std::string Percent(int64_t part, int64_t whole) { return Fixed4(100.0 * static_cast<double>(part) / whole, "%"); }

// Mix in only values that SameParagraphStyle compares: equal styles must hash alike, or
// StyleMemory would not find them again.
size_t ParagraphStyleHash::operator()(const ParagraphStyle &style) const {
    size_t hash = 0xcbf29ce484222325u;
    hash = Mix(hash, static_cast<uint32_t>(style.alignment));
    hash = Mix(hash, static_cast<uint32_t>(style.indentTw));
    hash = Mix(hash, static_cast<uint32_t>(style.lineSpacingTw));
    // Position, kind and fill character are packed into one value, so each stop costs one step.
    // Overlapping bits merely cause collisions, which the equality test settles.
    for (const TabStop &stop : style.tabStops)
        hash = Mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(stop.positionTw)) << 16 ^
                             static_cast<uint32_t>(stop.kind) << 8 ^ static_cast<uint32_t>(stop.fillChar));
    return hash;
}

size_t CharStyleHash::operator()(const CharStyle &style) const {
    size_t hash = 0xcbf29ce484222325u;
    hash = Mix(hash, static_cast<uint32_t>(style.font));
    hash = Mix(hash, static_cast<uint32_t>(style.halfPoints));
    return Mix(hash, style.attributes);
}

} // namespace swhost
