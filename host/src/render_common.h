// What the document-model outputs share: the names they give the model's
// codes, JSON strings, and the grouping of lines into paragraphs.
#ifndef SWHOST_RENDER_COMMON_H
#define SWHOST_RENDER_COMMON_H

#include "swhost/document_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

// "page", "date", "time"; "code-N" for any other code.
std::string FieldName(int32_t code);
// "underline", "bold", "italic", "superscript", "subscript"; "code-N" for
// any other code.
std::string AttributeName(int32_t code);
// The attribute codes of a set, lowest first.
std::vector<int32_t> AttributeCodes(AttributeSet attributes);
// "left", "right", "center", "justify" (the values of HTML's align);
// "code-N" for any other code.
std::string AlignmentName(int32_t code);

// The code point of the well-formed UTF-8 sequence at `at` and its length in
// bytes; length 0 when the bytes there are no such sequence.
struct CodePoint {
    uint32_t value;
    size_t length;
};
CodePoint DecodeUtf8(std::string_view text, size_t at);
// `bytes` with every byte that is not part of well-formed UTF-8 as U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// `text` between double quotes, as JSON writes a string: '"' and '\' with a
// backslash, control characters as \u00XX, a byte that is not part of
// well-formed UTF-8 as U+FFFD (file names need not be UTF-8), every other
// byte as it is.
void AppendJsonString(std::string &out, std::string_view text);

// A line holds nothing to show: no field, and no text but spaces and tabs.
bool IsBlankLine(const Paragraph &line);

// The model's paragraphs are the document's lines. Consecutive lines that
// are not blank make one paragraph of the output; a blank line separates
// paragraphs and is not kept, and a hard break ends the paragraph after its
// line. With `byAlignment`, a line whose alignment differs from that of the
// paragraph's first line starts a new one, for outputs that align paragraphs.
std::vector<std::vector<const Paragraph *>> GroupLines(const DocumentModel &model, bool byAlignment);

} // namespace swhost

#endif
