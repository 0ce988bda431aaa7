#include "word_processor.h"

#include <cstdio>

namespace swhost {

const char *const kFixedPitchFace = "Courier New";

PageLayout PageLayoutFor(const OutputOptions &) {
    constexpr int32_t kHalfInch = 720;
    return {12240, 15840, kHalfInch, kHalfInch, kHalfInch, kHalfInch, 360, 360};
}

namespace {

Face FaceOf(const FontEntry *font) {
    if (font == nullptr || font->name.empty() || IsQualityName(font->name))
        return {kFixedPitchFace, true};
    return {font->name, IsFixedPitchName(font->name)};
}

} // namespace

void FontFaces::Head(const std::vector<FontEntry> &fonts) {
    for (const FontEntry &font : fonts)
        byNumber_.emplace(font.number, Entry{FaceOf(&font)}); // the first of a number stays
    unlisted_.face = FaceOf(nullptr);
}

const Face &FontFaces::Use(int32_t number) {
    const auto found = byNumber_.find(number);
    Entry &entry = found != byNumber_.end() ? found->second : unlisted_;
    entry.used = true;
    return entry.face;
}

const Face &FontFaces::UseDefault() {
    unlisted_.used = true;
    return unlisted_.face;
}

std::vector<Face> FontFaces::Used() const {
    std::map<std::string, Face> faces; // a name the table lists twice is one face
    if (unlisted_.used)
        faces.emplace(unlisted_.face.name, unlisted_.face);
    for (const auto &[number, entry] : byNumber_)
        if (entry.used)
            faces.emplace(entry.face.name, entry.face);
    std::vector<Face> used;
    for (auto &[name, face] : faces)
        used.push_back(std::move(face));
    return used;
}

bool IsDecimalStop(const TabStop &stop) { return stop.kind == SW_TAB_STOP_KIND_2; }

char DecimalCharOf(const TabStop &stop) {
    return stop.fillChar > 0x20 && stop.fillChar < 0x7F ? static_cast<char>(stop.fillChar) : '.';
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
std::string Percent(int64_t part, int64_t whole) { return Fixed4(100.0 * static_cast<double>(part) / whole, "%"); }

size_t ParagraphStyleHash::operator()(const ParagraphStyle &style) const {
    size_t hash = 0xcbf29ce484222325u;
    hash = Mix(hash, static_cast<uint32_t>(style.alignment));
    hash = Mix(hash, static_cast<uint32_t>(style.indentTw));
    hash = Mix(hash, static_cast<uint32_t>(style.lineSpacingTw));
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
