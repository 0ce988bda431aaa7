// The character sets of document bytes. Text bytes below 0x80 are ASCII;
// 0x80..0xFF are a DOS code page that the document does not name, so the
// user chooses it.
#ifndef SWHOST_CODE_PAGE_H
#define SWHOST_CODE_PAGE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swhost {

enum class Encoding { kCp437, kCp850, kLatin1, kRaw };

struct EncodingInfo {
    Encoding encoding;
    const char *name;        // as given to --encoding
    const char *description; // one line for --list-encodings
};

// Every encoding, the default (cp437) first.
const std::vector<EncodingInfo> &Encodings();
std::optional<Encoding> ParseEncoding(std::string_view name);
const char *EncodingName(Encoding encoding);

// `raw` passes bytes 0x80..0xFF through untouched, which only byte-oriented
// outputs can carry; outputs whose strings must be Unicode read them as latin1.
inline Encoding UnicodeEncodingFor(Encoding encoding) {
    return encoding == Encoding::kRaw ? Encoding::kLatin1 : encoding;
}

// Turns the character codes the filter sends into UTF-8. The table is made
// once, through the system's converter; a byte it cannot convert becomes
// U+FFFD. Control bytes (0x00..0x1F, 0x7F) never come out raw: each becomes
// its Unicode control picture (U+2400..U+241F, U+2421), and the C1 controls
// of latin1 (0x80..0x9F) become U+FFFD. Codes outside 0..255 become U+FFFD.
class CharDecoder {
public:
    // Throws std::runtime_error when the system cannot convert the encoding.
    explicit CharDecoder(Encoding encoding);

    std::string_view Decode(int32_t code) const {
        if (code < 0 || code > 0xFF)
            return kReplacement;
        return table_[static_cast<size_t>(code)];
    }
    Encoding encoding() const { return encoding_; }

    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

private:
    Encoding encoding_;
    std::array<std::string, 256> table_;
};

// `bytes` decoded character by character, as CharDecoder does (font names).
std::string DecodeBytes(const CharDecoder &decoder, std::string_view bytes);

} // namespace swhost

#endif
