// DocumentBuilder: writes SmartWare II documents from readable calls, so that
// tests and the swcompose tool say "a line record, then text, then the end"
// instead of spelling out bytes.
//
// A document is written in file order: first the part before the body (the
// 200-byte header, the bytes up to the 0xDA marker, the prelude length byte
// and block, the printer-font table), then the body. The parts before the
// body may be set in any order, but only until the first body byte is
// written; body calls append. Anything a helper does not cover goes in with
// Raw() or Text(), which write bytes exactly as given.
//
// Texts and byte strings are std::string_view: each char is one byte, so use
// the sv literal ("a\0b"sv) when a string holds zero bytes.
//
// Misuse (a header longer than 200 bytes, padding to a size already passed,
// a prelude call after the body started) throws std::invalid_argument or
// std::logic_error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <swfilter/body_codes.h>

namespace swdoc {

using Bytes = std::vector<uint8_t>;

// The body codes are body_codes.h's SW_CODE_...; the document source
// language writes them in names of its own.
namespace code {
// The name of a code in kebab case ("paragraph-end" for 0xEF), as the
// document source language writes it; codeByte must be 0xE0 to 0xFF.
std::string_view NameOf(uint8_t codeByte);
// The code byte of a name, or nothing when no code has that name.
std::optional<uint8_t> ByName(std::string_view name);
}  // namespace code

// One full entry of the printer-font table. Every field is written as given;
// a lead word of 2 or less makes the reader take the entry as a short one,
// which tests may want on purpose.
struct FontEntry {
    uint16_t leadWord = 3;
    uint8_t unusedByte = 0;                  // offset 2
    uint8_t fontNumber = 0;                  // offset 3
    std::array<uint8_t, 4> unused4{};        // offsets 4..7
    uint16_t sizeWord = 100;                 // offset 8
    uint16_t attributeWord = 0;              // offset 10
    uint16_t flagWord = 0;                   // offset 12
    std::array<uint8_t, 10> unused10{};      // offsets 14..23
    std::string name;                        // offset 24, any bytes
    bool terminateName = true;               // append the zero byte after name
};

// E6: the ten bytes after the code.
struct LineRecordFields {
    uint8_t lineKind = 0;
    uint16_t unusedWord1 = 0;
    uint16_t unusedWord2 = 0;
    uint16_t levelWord = 1;     // the level is levelWord - 1
    uint8_t unusedByte = 0;
    uint8_t padOption = 0;
    uint8_t lineFlags = 0;      // bit 0: the line takes the first-line indent
};

// F2: a header/footer definition. With terminateTexts set (the default) the
// builder writes each of first and second followed by one 0x00, so the
// caller writes only the zero bytes inside a text ("ab\0\0c"sv becomes the
// six bytes a b 00 00 c 00). With it clear, both texts are written exactly
// as given, which is how a text of length 0 is made. The lengths default to
// the byte counts written.
struct HeaderFooterRecord {
    uint8_t unusedByte = 0;
    std::string first;
    std::string second;
    std::string trailer;
    bool terminateTexts = true;
    std::optional<uint16_t> firstLength;
    std::optional<uint16_t> secondLength;
    std::optional<uint16_t> trailerLength;
};

// F7: a text block. text is terminated as in HeaderFooterRecord.
struct TextBlockRecord {
    uint16_t unusedWord = 0;
    uint8_t unusedByte = 0;
    std::string text;
    bool terminateText = true;
    std::optional<uint16_t> length;
};

// E7: one tab stop of a ruler definition.
struct RulerStop {
    uint8_t kind = 1;
    int16_t position = 0;       // twips
};

class DocumentBuilder {
public:
    // --- Before the body -------------------------------------------------
    // Defaults: a header of 200 zero bytes, no bytes before the marker,
    // L = 0 with a block of one zero byte, no printer-font table.

    // The first bytes of the 200-byte header (at most 200); the rest are 0.
    DocumentBuilder &Header(std::string_view bytes);
    // Bytes between the header and the 0xDA marker. A 0xDA among them ends
    // the skipped run early, as the reader sees the first one.
    DocumentBuilder &BeforeMarker(std::string_view bytes);
    // The length byte L and a block of max(L, 1) zero bytes.
    DocumentBuilder &Prelude(uint8_t length);
    // The length byte L and a block written exactly as given, whatever L says.
    DocumentBuilder &Prelude(uint8_t length, std::string_view block);
    // Write nothing before the body: the file is exactly the body bytes.
    // For empty files, files shorter than a header, files without a marker.
    // Refused once any part before the body was given.
    DocumentBuilder &NoPrelude();

    // Printer-font table entries; each is preceded by an automatic 0xE2.
    DocumentBuilder &Font(const FontEntry &entry);
    DocumentBuilder &Font(uint8_t fontNumber, std::string_view name);
    // A short entry: the lead word (2 or less for the reader to take it as
    // short) and its two unused bytes.
    DocumentBuilder &ShortFont(uint16_t leadWord = 0, uint8_t byte1 = 0, uint8_t byte2 = 0);
    // Entry bytes written exactly as given after their 0xE2.
    DocumentBuilder &RawFontEntry(std::string_view bytes);
    // Drop every entry written so far: the body follows the prelude block.
    DocumentBuilder &NoFontTable();

    // --- The body ----------------------------------------------------------
    // Plain bytes, exactly as given; a space is 0x20, a line end 0x00.
    DocumentBuilder &Text(std::string_view bytes);
    // Text as a user typed it, in the document's code page: bytes below 0xE0
    // as given, and each byte from 0xE0 to 0xFF, which the body would read
    // as a code, behind the literal code FF, so that the reader sends it as
    // a character (0xE1, a sharp s in code page 437, becomes FF E1).
    DocumentBuilder &TypedText(std::string_view bytes);
    DocumentBuilder &Raw(const Bytes &bytes);
    DocumentBuilder &Byte(uint8_t value);
    DocumentBuilder &Space();        // 0x20
    DocumentBuilder &LineEnd();      // 0x00
    // A code byte alone, with no operands (for the codes that take none, or
    // to write a code's operands by hand).
    DocumentBuilder &Code(uint8_t codeByte);
    DocumentBuilder &ParagraphEnd(); // EF
    DocumentBuilder &End();          // EE

    // E0 / F8: the count byte (by default the number of skipped bytes,
    // which must then be at most 255) and the skipped bytes.
    DocumentBuilder &Skip(std::string_view skipped, std::optional<uint8_t> count = {});
    DocumentBuilder &SkipF8(std::string_view skipped, std::optional<uint8_t> count = {});
    // E2: length (by default 1 + extra bytes), the kind byte, the extra bytes.
    DocumentBuilder &TabRecord(uint8_t kind, std::string_view extra = {},
                               std::optional<uint16_t> length = {});
    // E3: the ruler number (index + 1).
    DocumentBuilder &RulerRef(int16_t rulerNumber);
    // E6.
    DocumentBuilder &LineRecord(const LineRecordFields &fields);
    DocumentBuilder &LineRecord(uint8_t lineKind, uint16_t levelWord = 1,
                                uint8_t padOption = 0, uint8_t lineFlags = 0);
    // E7: byte count (by default 3 per stop; override for counts such as 7,
    // 99 or negative ones), then the stops.
    DocumentBuilder &Ruler(const std::vector<RulerStop> &stops,
                           std::optional<int16_t> byteCount = {});
    // F1: attribute bits in the top three bits, printer-font slot in the low five.
    DocumentBuilder &FontSwitch(uint8_t operand);
    // F2; the short form terminates both texts.
    DocumentBuilder &HeaderFooter(const HeaderFooterRecord &record);
    DocumentBuilder &HeaderFooter(std::string_view first, std::string_view second,
                                  std::string_view trailer = {});
    // F4.
    DocumentBuilder &PageLayout(int16_t indent, uint16_t word2, uint16_t leftMargin,
                                uint16_t rightMargin, uint8_t alignment, uint8_t spacing);
    // F7; the short form terminates the text.
    DocumentBuilder &TextBlock(const TextBlockRecord &record);
    DocumentBuilder &TextBlock(std::string_view text);
    // FA.
    DocumentBuilder &Tab();
    // FB: two words and the closing byte.
    DocumentBuilder &TabVariant(uint16_t word1, uint16_t word2, uint8_t closing);
    // FC: 92 skipped bytes, content first and zeros after it (at most 92).
    DocumentBuilder &Skip92(std::string_view content = {});
    // FD or FE and the one byte it skips.
    DocumentBuilder &SkipByte(uint8_t skipped, uint8_t codeByte = SW_CODE_SKIP_BYTE_FD);
    // FF and the byte it sends as a character.
    DocumentBuilder &Literal(uint8_t character);

    // Append fill bytes until the file holds exactly total bytes, so that a
    // chosen byte lands at a chosen offset (the reader's window is 2048
    // bytes). total may equal the current size; it may not be smaller.
    DocumentBuilder &PadTo(std::size_t total, uint8_t fill);

    // --- Results ------------------------------------------------------------
    // Bytes of the file so far: the offset that the next body byte gets.
    std::size_t Offset() const;
    // Offset of the first body byte.
    std::size_t BodyOffset() const;
    std::vector<uint8_t> Build() const;

private:
    void RequireBeforeBody(const char *what) const;
    void Put(std::string_view bytes);
    void PutWord(uint16_t word);
    void PutSkip(uint8_t codeByte, std::string_view skipped, std::optional<uint8_t> count);
    Bytes PreludeBytes() const;

    bool writePrelude_ = true;
    bool preludeGiven_ = false;      // Prelude() was called
    std::string header_;
    std::string beforeMarker_;
    uint8_t preludeLength_ = 0;
    std::string preludeBlock_ = std::string(1, '\0');
    std::vector<std::string> fontEntries_;
    Bytes body_;
};

}  // namespace swdoc
