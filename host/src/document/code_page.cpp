#include "swhost/code_page.h"

#include <iterator>
#include <stdexcept>

namespace swhost {

namespace {

struct CodePage {
    EncodingInfo info;
    // The characters of bytes 0x80..0xFF as the page's published table gives
    // them; null for an encoding that passes those bytes untouched.
    const char16_t *upper;
    // What outputs whose text must be Unicode read in its place.
    Encoding unicodeForm;
};

// A page: its characters sixteen a line, 0x80..0x8F first, as the tables
// chart them. Invisible characters are written as \u escapes.
template <std::size_t N>
constexpr CodePage Page(Encoding encoding, const char *name, const char *description, const char16_t (&upper)[N]) {
    static_assert(N == 128 + 1, "a page gives the 128 characters of bytes 0x80..0xFF");
    return {{encoding, name, description}, upper, encoding};
}

// Bytes 0x80..0xFF written as they are where an output can carry them, and
// read as `unicodeForm` where it cannot.
constexpr CodePage BytesUntouched(Encoding encoding, const char *name, const char *description,
                                  Encoding unicodeForm) {
    return {{encoding, name, description}, nullptr, unicodeForm};
}

// The one table of encodings: adding a page is a row here (and its name in
// the Encoding enum). The order is --list-encodings' order.
constexpr CodePage kCodePages[] = {
    Page(Encoding::kCp437, "cp437", "DOS United States, box drawing and accented letters (the default)",
         u"ÇüéâäàåçêëèïîìÄÅ"
         u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
         u"áíóúñÑªº¿⌐¬½¼¡«»"
         u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
         u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
         u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
         u"αßΓπΣσµτΦΘΩδ∞φε∩"
         u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"),
    Page(Encoding::kCp850, "cp850", "DOS Western Europe (Latin-1 letters)",
         u"ÇüéâäàåçêëèïîìÄÅ"
         u"ÉæÆôöòûùÿÖÜø£Ø×ƒ"
         u"áíóúñÑªº¿®¬½¼¡«»"
         u"░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"
         u"└┴┬├─┼ãÃ╚╔╩╦╠═╬¤"
         u"ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
         u"ÓßÔÒõÕµþÞÚÛÙýÝ¯´"
         u"\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0"),
    Page(Encoding::kCp852, "cp852", "DOS Central Europe (Latin-2 letters)",
         u"ÇüéâäůćçłëŐőîŹÄĆ"
         u"ÉĹĺôöĽľŚśÖÜŤťŁ×č"
         u"áíóúĄąŽžĘę¬źČş«»"
         u"░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐"
         u"└┴┬├─┼Ăă╚╔╩╦╠═╬¤"
         u"đĐĎËďŇÍÎě┘┌█▄ŢŮ▀"
         u"ÓßÔŃńňŠšŔÚŕŰýÝţ´"
         u"\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0"),
    Page(Encoding::kCp865, "cp865", "DOS Nordic (Danish and Norwegian letters)",
         u"ÇüéâäàåçêëèïîìÄÅ"
         u"ÉæÆôöòûùÿÖÜø£Ø₧ƒ"
         u"áíóúñÑªº¿⌐¬½¼¡«¤"
         u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
         u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
         u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
         u"αßΓπΣσµτΦΘΩδ∞φε∩"
         u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"),
    Page(Encoding::kLatin1, "latin1", "ISO 8859-1",
         u"\u0080\u0081\u0082\u0083\u0084\u0085\u0086\u0087\u0088\u0089\u008A\u008B\u008C\u008D\u008E\u008F"
         u"\u0090\u0091\u0092\u0093\u0094\u0095\u0096\u0097\u0098\u0099\u009A\u009B\u009C\u009D\u009E\u009F"
         u"\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯"
         u"°±²³´µ¶·¸¹º»¼½¾¿"
         u"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏ"
         u"ÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß"
         u"àáâãäåæçèéêëìíîï"
         u"ðñòóôõö÷øùúûüýþÿ"),
    BytesUntouched(Encoding::kRaw, "raw", "bytes 0x80..0xFF written untouched (not UTF-8)", Encoding::kLatin1),
};

const CodePage *PageOf(Encoding encoding) {
    for (const CodePage &page : kCodePages)
        if (page.info.encoding == encoding)
            return &page;
    return nullptr;
}

const CodePage &RequirePage(Encoding encoding) {
    const CodePage *page = PageOf(encoding);
    if (page == nullptr)
        throw std::invalid_argument("no encoding has the value " + std::to_string(static_cast<int>(encoding)));
    return *page;
}

using Glyph = CharDecoder::Glyph;
using GlyphTable = std::array<Glyph, 0x100 + 1>; // the last: the replacement character

// Every character of the pages lies in the Basic Multilingual Plane: three
// bytes of UTF-8 at most.
constexpr Glyph Utf8(char32_t codePoint) {
    if (codePoint < 0x80)
        return {{static_cast<char>(codePoint), 0, 0, 0}, 1};
    if (codePoint < 0x800)
        return {{static_cast<char>(0xC0 | (codePoint >> 6)), static_cast<char>(0x80 | (codePoint & 0x3F)), 0, 0}, 2};
    return {{static_cast<char>(0xE0 | (codePoint >> 12)), static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
             static_cast<char>(0x80 | (codePoint & 0x3F)), 0},
            3};
}

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kControlPictures = 0x2400; // U+2400..U+241F for 0x00..0x1F
constexpr char32_t kDeletePicture = 0x2421;

constexpr bool IsC1Control(char32_t codePoint) { return codePoint >= 0x80 && codePoint <= 0x9F; }

constexpr GlyphTable MakeGlyphs(const CodePage &page) {
    GlyphTable glyphs{};
    for (uint32_t code = 0; code < 0x20; ++code)
        glyphs[code] = Utf8(kControlPictures + code);
    for (uint32_t code = 0x20; code < 0x7F; ++code)
        glyphs[code] = Utf8(code);
    glyphs[0x7F] = Utf8(kDeletePicture);
    for (uint32_t code = 0x80; code <= 0xFF; ++code) {
        if (page.upper == nullptr) {
            glyphs[code] = {{static_cast<char>(code), 0, 0, 0}, 1};
            continue;
        }
        // latin1's C1 controls have no pictures, so they show as U+FFFD.
        const char32_t character = page.upper[code - 0x80];
        glyphs[code] = Utf8(IsC1Control(character) ? kReplacementCharacter : character);
    }
    glyphs[0x100] = Utf8(kReplacementCharacter);
    return glyphs;
}

constexpr std::size_t kPageCount = std::size(kCodePages);
constexpr std::array<GlyphTable, kPageCount> kGlyphTables = [] {
    std::array<GlyphTable, kPageCount> tables{};
    for (std::size_t i = 0; i < kPageCount; ++i)
        tables[i] = MakeGlyphs(kCodePages[i]);
    return tables;
}();

} // namespace

const std::vector<EncodingInfo> &Encodings() {
    static const std::vector<EncodingInfo> encodings = [] {
        std::vector<EncodingInfo> list;
        for (const CodePage &page : kCodePages)
            list.push_back(page.info);
        return list;
    }();
    return encodings;
}

std::optional<Encoding> ParseEncoding(std::string_view name) {
    for (const CodePage &page : kCodePages)
        if (name == page.info.name)
            return page.info.encoding;
    return std::nullopt;
}

const char *EncodingName(Encoding encoding) {
    const CodePage *page = PageOf(encoding);
    return page != nullptr ? page->info.name : "?";
}

Encoding UnicodeEncodingFor(Encoding encoding) {
    const CodePage *page = PageOf(encoding);
    return page != nullptr ? page->unicodeForm : encoding;
}

bool PassesBytes(Encoding encoding) {
    const CodePage *page = PageOf(encoding);
    return page != nullptr && page->upper == nullptr;
}

const CharDecoder::Table &CharDecoder::TableOf(Encoding encoding) {
    return kGlyphTables[static_cast<std::size_t>(&RequirePage(encoding) - kCodePages)];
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
