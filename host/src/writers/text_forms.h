// What the writers share: the document's own units, the attributes the
// markup outputs show, UTF-8, JSON and XML strings.
#ifndef SWHOST_TEXT_FORMS_H
#define SWHOST_TEXT_FORMS_H

#include "swhost/document.h"
#include "swhost/printer_fonts.h"

#include "../common/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

class OutputBuffer;

// The fixed-pitch column of the document's own layout: tabs are placed by
// counting characters in columns of this width, as the filter does.
constexpr int64_t kColumnTw = 144;
// The line spacing of single-spaced text.
constexpr int32_t kSingleSpacingTw = 240;

// The attributes markdown and pandoc show; any other code is left out.
constexpr AttributeSet kShown = AttributeBit(SW_ATTR_UNDERLINE) | AttributeBit(SW_ATTR_BOLD) |
                                AttributeBit(SW_ATTR_ITALIC) | AttributeBit(SW_ATTR_SUPERSCRIPT) |
                                AttributeBit(SW_ATTR_SUBSCRIPT);

// Where the text after a tab to a decimal stop meets the stop: the item
// and the byte of its first `point`, and the columns before it, looking
// from item `from` to the next tab or the line's end; without a point
// there (found false), the columns of all of it.
struct DecimalSplit {
    size_t item = 0;
    size_t offset = 0;
    int64_t columns = 0;
    bool found = false;
};
DecimalSplit FindDecimal(const Line &line, size_t from, char point);

// A font's faces as a CSS font-family list that ends in its generic
// family: "Courier New", "Liberation Mono", "DejaVu Sans Mono", monospace.
std::string CssFontStack(const ResolvedFont &font);

// The title of an output that carries one: `title` (--title), else the
// input's own name without its folders, else (standard input, no name)
// the format name the filter gave, else "document"; as text.
std::string TitleOf(std::string_view title, std::string_view inputName, std::string_view formatName);

// `bytes` with every byte that is not part of well-formed UTF-8 as U+FFFD.
std::string ValidUtf8(std::string_view bytes);
// A file name as document text shows it: UTF-8, a byte that is not part of
// it and a C1 control as U+FFFD, a C0 control as its picture (U+2400 +
// code), 0x7F as U+2421.
std::string NameAsText(std::string_view bytes);
// The code points of a UTF-8 text: the columns it takes in a fixed-pitch line.
size_t CodePoints(std::string_view utf8);

// `text` between double quotes, as JSON writes a string: '"' and '\' with a
// backslash, control characters as \u00XX, a byte that is not part of
// well-formed UTF-8 as U+FFFD (file names need not be UTF-8), every other
// byte as it is.
std::string JsonString(std::string_view text);
void WriteJsonString(OutputBuffer &out, std::string_view text);
// The same without the quotes: a part of a string written piece by piece.
void WriteJsonInside(OutputBuffer &out, std::string_view text);

// Text escaped for XML: '&', '<', '>' and, in attribute values, '"'.
void AppendXml(std::string &out, std::string_view text);
std::string XmlAttribute(std::string_view text);

// A CSS string in double quotes that cannot end the string, the declaration
// or the style element: quotes, backslashes, angle brackets, '&' and control
// characters (C0, DEL, C1) become hex escapes, each closed by a space.
std::string CssString(std::string_view utf8);

} // namespace swhost

#endif
