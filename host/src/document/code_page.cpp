/*
 * Gives each byte of a document the UTF-8 text it is shown as, under one of four encodings. A
 * table of glyphs is built once for each encoding, on first use, and kept for the rest of the
 * program; decoders then only look bytes up. The lower half of the table is the same for all
 * encodings, and the upper half comes from the system's converter, or is the bytes themselves for
 * raw. ParseEncoding and EncodingName both read the one list in Encodings, so names given and
 * names shown agree.
 */
#include "swhost/code_page.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace swhost {

const std::vector<EncodingInfo> &Encodings() {
    static const std::vector<EncodingInfo> encodings = {
        {Encoding::kCp437, "cp437", "DOS United States, box drawing and accented letters (the default)"},
        {Encoding::kCp850, "cp850", "DOS Western Europe (Latin-1 letters)"},
        {Encoding::kLatin1, "latin1", "ISO 8859-1"},
        {Encoding::kRaw, "raw", "bytes 0x80..0xFF written untouched (not UTF-8)"},
    };
    return encodings;
}

// The match is exact, case included: "CP437" is not found.
std::optional<Encoding> ParseEncoding(std::string_view name) {
    for (const EncodingInfo &info : Encodings())
        if (name == info.name)
            return info.encoding;
    return std::nullopt;
}

const char *EncodingName(Encoding encoding) {
    for (const EncodingInfo &info : Encodings())
        if (info.encoding == encoding)
            return info.name;
    return "?";
}

namespace {

// Covers code points below 0x10000, in at most three bytes, which is what a glyph can hold. For
// 0x2400 the parts are 2, 0x10 and 0, giving E2 90 80.
std::string Utf8(uint32_t codePoint) {
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

#ifdef _WIN32
// Windows' own converter, through UTF-16.
class ByteConverter {
public:
    // Encodings other than the two DOS pages fall to 28591, ISO 8859-1. Raw would too, but TableOf
    // makes no converter for it.
    explicit ByteConverter(Encoding encoding)
        : codePage_(encoding == Encoding::kCp437 ? 437u : encoding == Encoding::kCp850 ? 850u : 28591u) {
        if (!IsValidCodePage(codePage_))
            throw std::runtime_error(std::string("this system cannot convert ") + EncodingName(encoding));
    }
    std::string Convert(unsigned char byte) const {
        wchar_t wide[4];
        const char in = static_cast<char>(byte);
        // With MB_ERR_INVALID_CHARS a byte the page does not define fails and becomes the
        // replacement character, where Windows might otherwise pick a substitute.
        int units = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, &in, 1, wide, 4);
        if (units <= 0)
            return std::string(CharDecoder::kReplacement);
        char out[16];
        int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr);
        return bytes > 0 ? std::string(out, static_cast<size_t>(bytes)) : std::string(CharDecoder::kReplacement);
    }

private:
    unsigned codePage_;
};
#else
// The C library's iconv; one descriptor for the whole table.
class ByteConverter {
public:
    explicit ByteConverter(Encoding encoding) {
        const char *from = encoding == Encoding::kCp437 ? "CP437" : encoding == Encoding::kCp850 ? "CP850" : "ISO-8859-1";
        descriptor_ = iconv_open("UTF-8", from);
        // Throwing from the constructor means the destructor does not run, so iconv_close never
        // sees the invalid descriptor.
        if (descriptor_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("this system cannot convert ") + EncodingName(encoding) +
                                     " (iconv has no " + from + ")");
    }
    ~ByteConverter() { iconv_close(descriptor_); }
    // A copy would close the same descriptor twice.
    ByteConverter(const ByteConverter &) = delete;
    ByteConverter &operator=(const ByteConverter &) = delete;

    std::string Convert(unsigned char byte) const {
        // Puts the descriptor back in its initial state, so that a byte that failed cannot affect
        // the next one.
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        char in = static_cast<char>(byte);
        char out[16];
        char *inPointer = &in;
        char *outPointer = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        // Input left over counts as failure too, as the single byte was then not consumed.
        if (iconv(descriptor_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
            return std::string(CharDecoder::kReplacement);
        return std::string(out, static_cast<size_t>(outPointer - out));
    }

private:
    iconv_t descriptor_;
};
#endif

// The bytes past the text stay zero, so a glyph can be copied as a fixed four bytes and its size
// tells how many count. Text of more than three bytes is replaced, not cut, since a cut would
// leave broken UTF-8.
CharDecoder::Glyph GlyphOfUtf8(std::string_view utf8) {
    CharDecoder::Glyph glyph{{0, 0, 0, 0}, 0};
    if (utf8.size() > 3)
        utf8 = CharDecoder::kReplacement;
    std::memcpy(glyph.bytes, utf8.data(), utf8.size());
    glyph.size = static_cast<uint8_t>(utf8.size());
    return glyph;
}

} // namespace

const CharDecoder::Table &CharDecoder::TableOf(Encoding encoding) {
    // Made on first use; a failure (no converter) is thrown again at every use.
    static std::mutex lock;
    // One slot for each encoding, indexed by its value; at() throws for a value outside the four.
    // A filled slot is never replaced, so the references handed out stay valid.
    static std::array<std::unique_ptr<Table>, 4> tables;
    std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<Table> &table = tables.at(static_cast<size_t>(encoding));
    if (table)
        return *table;
    auto made = std::make_unique<Table>();
    Table &glyphs = *made;
    // Control codes show as their pictures from U+2400 on: a tab, 0x09, becomes U+2409.
    for (uint32_t code = 0; code < 0x20; ++code)
        glyphs[code] = GlyphOfUtf8(Utf8(0x2400 + code));
    for (uint32_t code = 0x20; code < 0x7F; ++code)
        glyphs[code] = GlyphOfUtf8(std::string(1, static_cast<char>(code)));
    // Delete has its picture at U+2421, apart from the run of the others.
    glyphs[0x7F] = GlyphOfUtf8(Utf8(0x2421));
    glyphs[kReplacementIndex] = GlyphOfUtf8(kReplacement);
    if (encoding == Encoding::kRaw) {
        // Single bytes that are not UTF-8 by themselves, so output in this encoding is not valid
        // UTF-8 once one occurs.
        for (uint32_t code = 0x80; code <= 0xFF; ++code)
            glyphs[code] = GlyphOfUtf8(std::string(1, static_cast<char>(code)));
    } else {
        ByteConverter converter(encoding);
        for (uint32_t code = 0x80; code <= 0xFF; ++code) {
            std::string utf8 = converter.Convert(static_cast<unsigned char>(code));
            // latin1 puts the C1 controls at 0x80..0x9F (UTF-8 C2 80..C2 9F);
            // they have no pictures, so they show as U+FFFD.
            if (utf8.size() == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2 &&
                static_cast<unsigned char>(utf8[1]) < 0xA0)
                utf8 = std::string(kReplacement);
            glyphs[code] = GlyphOfUtf8(utf8);
        }
    }
    // Stored only when complete: if the converter throws, the slot stays empty and the next call
    // tries again.
    table = std::move(made);
    return *table;
}

// Throws when the system has no converter for the encoding, so the failure comes before any text
// is decoded.
CharDecoder::CharDecoder(Encoding encoding) : encoding_(encoding), glyphs_(TableOf(encoding)) {}

std::string DecodeBytes(const CharDecoder &decoder, std::string_view bytes) {
    std::string out;
    // The cast keeps bytes from 0x80 up positive where char is signed.
    for (char byte : bytes)
        out += decoder.Decode(static_cast<unsigned char>(byte));
    return out;
}

} // namespace swhost
