// What the word-processor formats (odt, docx, epub) make of the document
// alike: the page, the faces, the kinds of tab stop. The filter's layout is
// a fixed-pitch page: columns of 144 twips (ten to the inch) and a right
// margin at column 75, so the text is 7.5 inches wide.
#ifndef SWHOST_WORD_PROCESSOR_H
#define SWHOST_WORD_PROCESSOR_H

#include "swhost/document.h"

#include "text_forms.h"

#include <string>
#include <string_view>

namespace swhost {

// A US Letter page with half-inch margins: 7.5 inches of text.
constexpr int32_t kPageWidthTw = 12240;
constexpr int32_t kPageHeightTw = 15840;
constexpr int32_t kPageMarginTw = 720;
// Text with no font or size of its own: the printer's 10-pitch face.
constexpr int32_t kDefaultHalfPoints = 20;
extern const char *const kFixedPitchFace;

// The face a word processor is asked for: the table's name, or the
// fixed-pitch face for the printer's own faces and for text in no font.
std::string FaceName(const FontEntry *font);

// How a stop aligns its text: the ruler's first kind of stop (kind 1) is a
// left stop; its second kind (SW_TAB_STOP_KIND_2) aligns on the record's character, a decimal
// tab on '.', so columns of figures line up on their points.
bool IsDecimalStop(const TabStop &stop);
// The character a decimal stop aligns on (the record's own, '.' when it is
// not printable ASCII).
char DecimalCharOf(const TabStop &stop);

} // namespace swhost

#endif
