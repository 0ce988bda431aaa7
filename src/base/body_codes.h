// The bytes of a document body that are codes, 0xE0 to 0xFF, named after
// what the reader does with them; each is followed at once by its operands.
#pragma once

#include <cstdint>

namespace swfilter {

enum BodyCode : uint8_t {
    kCodeSkip = 0xE0,          // u8 n, n bytes skipped
    kCodeNothingE1 = 0xE1,
    kCodeTabRecord = 0xE2,     // u16 length, kind byte, length - 1 bytes
    kCodeRulerRef = 0xE3,      // i16 ruler number
    kCodeSpaceE4 = 0xE4,       // a space that takes a column
    kCodeSpaceE5 = 0xE5,
    kCodeLineRecord = 0xE6,    // 10 bytes
    kCodeRuler = 0xE7,         // i16 byte count, 3-byte stops
    kCodeMarkE8 = 0xE8,
    kCodeMarkE9 = 0xE9,
    kCodeBreak = 0xEA,
    kCodeSoftBreak = 0xEB,
    kCodeNothingEC = 0xEC,
    kCodeNothingED = 0xED,
    kCodeEnd = 0xEE,
    kCodeParagraphEnd = 0xEF,
    kCodeSpaceF0 = 0xF0,       // a space that takes no column
    kCodeFontSwitch = 0xF1,    // u8: attribute bits and slot
    kCodeHeaderFooter = 0xF2,  // u8, then two texts and a trailer, each after its length
    kCodeNothingF3 = 0xF3,
    kCodePageLayout = 0xF4,    // i16, u16, u16, u16, u8, u8
    kCodeNothingF5 = 0xF5,
    kCodeCharF6 = 0xF6,        // the character 0xF6
    kCodeTextBlock = 0xF7,     // u16, u8, u16 length, the text
    kCodeSkipF8 = 0xF8,        // as kCodeSkip
    kCodeNothingF9 = 0xF9,
    kCodeTab = 0xFA,
    kCodeTabVariant = 0xFB,    // u16, u16, u8 closing byte
    kCodeSkip92 = 0xFC,        // 92 bytes skipped
    kCodeSkipByteFD = 0xFD,    // one byte skipped
    kCodeSkipByteFE = 0xFE,
    kCodeLiteral = 0xFF,       // u8 c, sent as a character
};

constexpr uint16_t kFirstCode = kCodeSkip;
constexpr int16_t kSkip92Length = 92;  // the bytes that kCodeSkip92 skips
constexpr uint16_t kLineEndByte = 0x00;
constexpr uint16_t kSpaceByte = 0x20;
// The bytes that go through the printable path: a character that takes a
// column. Other bytes below the codes are sent and take none.
constexpr uint16_t kFirstPrintable = 0x21;
constexpr uint16_t kLastPrintable = 0x7D;

}  // namespace swfilter
