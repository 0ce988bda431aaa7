/*
 * Turns a file name into a quoted JSON string, walking it from the front and letting DecodeUtf8
 * decide which bytes from 0x80 up form a sequence to copy whole.
 */
#include "file_name_json.h"

#include "hex_digits.h"
#include "utf8.h"

namespace swhost {

std::string JsonFileName(std::string_view name) {
    std::string out = "\"";
    out.reserve(name.size() + 2);
    for (size_t at = 0; at < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[at]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++at;
        } else if (byte < 0x20) {
            const char escaped[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
            out.append(escaped, 6);
            ++at;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else if (const size_t length = DecodeUtf8(name, at).length; length != 0) {
            out.append(name, at, length);
            at += length;
        } else {
            const char escaped[6] = {'\\', 'u', 'd', 'c', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
            out.append(escaped, 6);
            ++at;
        }
    }
    return out + '"';
}

} // namespace swhost
