// File names in JSON. A name is any bytes but NUL, and two names that differ
// must stay two strings, so a byte that is not part of well-formed UTF-8 is
// not replaced but escaped as the lone surrogate U+DC00 + byte, the form
// Python gives such names (os.fsdecode) and takes back (os.fsencode).
#ifndef SWHOST_FILE_NAME_JSON_H
#define SWHOST_FILE_NAME_JSON_H

#include <string>
#include <string_view>

namespace swhost {

// `name` as a JSON string, quotes included: `"` and `\` after a backslash,
// control characters as \u00XX, bytes that are no UTF-8 as \udcXX, all else
// as it is.
std::string JsonFileName(std::string_view name);

} // namespace swhost

#endif
