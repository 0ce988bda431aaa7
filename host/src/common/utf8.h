// Reading UTF-8, for every part that checks text or names.
#ifndef SWHOST_UTF8_H
#define SWHOST_UTF8_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace swhost {

// The code point of the well-formed UTF-8 sequence at `at` and its length in
// bytes; length 0 when the bytes there are no such sequence.
struct CodePoint {
    uint32_t value;
    size_t length;
};
CodePoint DecodeUtf8(std::string_view text, size_t at);

} // namespace swhost

#endif
