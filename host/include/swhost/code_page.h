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

// New pages are added at the end, so that the values of the others stay.
enum class Encoding { kCp437, kCp850, kLatin1, kRaw, kCp852, kCp865 };

struct EncodingInfo {
    Encoding encoding;
    const char *name;        // as given to --encoding
    const char *description; // one line for --list-encodings
};

// Every encoding, the default (cp437) first. The one table of them, with
// each page's characters, is code_page.cpp's.
const std::vector<EncodingInfo> &Encodings();
std::optional<Encoding> ParseEncoding(std::string_view name);
const char *EncodingName(Encoding encoding);

// `raw` passes bytes 0x80..0xFF through untouched, which only byte-oriented
// outputs can carry; outputs whose strings must be Unicode read them as
// latin1. Every other encoding is its own Unicode form.
Encoding UnicodeEncodingFor(Encoding encoding);
// Whether the encoding writes bytes 0x80..0xFF untouched (raw).
bool PassesBytes(Encoding encoding);

// Turns the character codes the filter sends into UTF-8, through the page's
// table of the characters of bytes 0x80..0xFF. Control bytes (0x00..0x1F,
// 0x7F) never come out raw: each becomes its Unicode control picture
// (U+2400..U+241F, U+2421), and the C1 controls of latin1 (0x80..0x9F)
// become U+FFFD. Codes outside 0..255 become U+FFFD.
class CharDecoder {
public:
    // Throws std::invalid_argument for a value that names no encoding. The
    // tables are made when the program is built; each decoder copies its own.
    explicit CharDecoder(Encoding encoding);

    // A character as UTF-8: `size` bytes of `bytes` (at most 3; the fourth
    // is 0, so the four can be copied as one).
    struct alignas(8) Glyph {
        char bytes[4];
        uint8_t size;
        std::string_view view() const { return std::string_view(bytes, size); }
    };
    const Glyph &GlyphOf(int32_t code) const {
        return glyphs_[static_cast<uint32_t>(code) < 0x100 ? static_cast<uint32_t>(code) : kReplacementIndex];
    }
    std::string_view Decode(int32_t code) const { return GlyphOf(code).view(); }
    Encoding encoding() const { return encoding_; }

    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

private:
    static constexpr uint32_t kReplacementIndex = 0x100;
    using Table = std::array<Glyph, kReplacementIndex + 1>;
    static const Table &TableOf(Encoding encoding);

    Encoding encoding_;
    Table glyphs_;
};

// `bytes` decoded character by character, as CharDecoder does (font names).
std::string DecodeBytes(const CharDecoder &decoder, std::string_view bytes);

} // namespace swhost

#endif
