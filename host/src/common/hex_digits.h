// The digits of lowercase hexadecimal, for every part that writes bytes as hex.
#ifndef SWHOST_HEX_DIGITS_H
#define SWHOST_HEX_DIGITS_H

namespace swhost {

inline constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace swhost

#endif
