// What the writers share: the names they give the document's codes, UTF-8
// and JSON strings.
#ifndef SWHOST_TEXT_FORMS_H
#define SWHOST_TEXT_FORMS_H

#include "swhost/document.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

class OutputBuffer;

// The printer's own faces, which the font table names only by quality
// ("standard", "draft", "quality"), and the names that say fixed pitch
// ("Courier 10", "Letter Gothic Mono"): these two are fixed-pitch faces.
bool IsQualityName(std::string_view name);
bool IsFixedPitchName(std::string_view name);

// The code point of the well-formed UTF-8 sequence at `at` and its length in
// bytes; length 0 when the bytes there are no such sequence.
struct CodePoint {
    uint32_t value;
    size_t length;
};
CodePoint DecodeUtf8(std::string_view text, size_t at);
// `bytes` with every byte that is not part of well-formed UTF-8 as U+FFFD.
std::string ValidUtf8(std::string_view bytes);
// The code points of a UTF-8 text: the columns it takes in a fixed-pitch line.
size_t CodePoints(std::string_view utf8);

// `text` between double quotes, as JSON writes a string: '"' and '\' with a
// backslash, control characters as \u00XX, a byte that is not part of
// well-formed UTF-8 as U+FFFD (file names need not be UTF-8), every other
// byte as it is.
void AppendJsonString(std::string &out, std::string_view text);
std::string JsonString(std::string_view text);
void WriteJsonString(OutputBuffer &out, std::string_view text);

} // namespace swhost

#endif
