#include "swhost/printable.h"

#include "hex_digits.h"
#include "utf8.h"

namespace swhost {

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        const CodePoint point = DecodeUtf8(text, at);
        // A byte that is no UTF-8 is taken alone.
        const size_t length = point.length != 0 ? point.length : 1;
        const bool control = point.length != 0 && (point.value < 0x20 || (point.value >= 0x7F && point.value < 0xA0));
        if (point.length != 0 && !control) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            out += '\\';
            out += byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't';
        } else {
            // A C1 control is shown by its bytes, as a byte that is no UTF-8 is.
            for (size_t i = 0; i < length; ++i) {
                const unsigned char shown = static_cast<unsigned char>(text[at + i]);
                const char escaped[4] = {'\\', 'x', kHexDigits[shown >> 4], kHexDigits[shown & 0x0F]};
                out.append(escaped, 4);
            }
        }
        at += length;
    }
    return out;
}

} // namespace swhost
