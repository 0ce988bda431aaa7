/*
 * Settles face names and tab stop kinds for the word-processor formats, falling back to a
 * fixed-pitch face and to '.' where the document gives nothing usable.
 */
#include "word_processor.h"

namespace swhost {

const char *const kFixedPitchFace = "Courier New";

std::string FaceName(const FontEntry *font) {
    if (font == nullptr || font->name.empty() || IsQualityName(font->name))
        return kFixedPitchFace;
    return font->name;
}

bool IsDecimalStop(const TabStop &stop) { return stop.kind == SW_TAB_STOP_KIND_2; }

char DecimalCharOf(const TabStop &stop) {
    return stop.fillChar > 0x20 && stop.fillChar < 0x7F ? static_cast<char>(stop.fillChar) : '.';
}

} // namespace swhost
