// Text for messages on a terminal: names of files are any bytes, and a
// message must stay one line and send the terminal no control sequence.
#ifndef SWHOST_PRINTABLE_H
#define SWHOST_PRINTABLE_H

#include <string>
#include <string_view>

namespace swhost {

// `text` with control characters escaped as \n, \r, \t or \xNN (C1 controls
// and bytes that are not part of well-formed UTF-8 by their bytes: \x1b,
// \xc2\x9b, \xff); every other character as it is.
std::string PrintableText(std::string_view text);

} // namespace swhost

#endif
