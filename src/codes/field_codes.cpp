#include "codes/field_codes.h"

#include "codes/printer_font.h"

namespace swfilter {

namespace {

constexpr int kBracketReach = 5;  // bytes after '[' in which ']' must come

// Every byte a field code takes counts off the text's remaining bytes.
uint16_t TakeTextByte(ReadContext &rc) {
    rc.save.hfRemaining = static_cast<int16_t>(rc.save.hfRemaining - 1);
    return GetByte(rc.reader);
}

// '[' digits and letters ']': the digits, wherever they stand, name a
// printer-font slot. Letters select nothing here.
bool ReadBracketCode(ReadContext &rc) {
    int slot = 0;
    bool anyDigit = false;
    for (int i = 0; i < kBracketReach; ++i) {
        uint16_t byte = TakeTextByte(rc);
        if (byte == ']') {
            if (anyDigit) ApplySlotFont(rc.block, kNoCallerBits, static_cast<int16_t>(slot));
            return true;
        }
        if (byte >= '0' && byte <= '9') {
            slot = slot * 10 + (byte - '0');
            anyDigit = true;
        }
    }
    return false;
}

}  // namespace

bool ReadFieldCode(ReadContext &rc) {
    // An unclosed bracket code gives back up to six bytes, which may span a
    // refill of the window, so the way back is a seek, not UngetBytes.
    const uint32_t entryPosition = TellStream(rc.reader);
    const int16_t entryRemaining = rc.save.hfRemaining;

    uint16_t c = TakeTextByte(rc);
    switch (c) {
    case 'p': case 'P': OutSpecial(rc.block, SW_SPECIAL_PAGE_NUMBER); return true;
    case 'd': case 'D': OutSpecial(rc.block, SW_SPECIAL_DATE); return true;
    case 't': case 'T': OutSpecial(rc.block, SW_SPECIAL_TIME); return true;
    case '[':
        if (ReadBracketCode(rc)) return true;
        SeekStream(rc.reader, entryPosition);
        break;
    default:
        UngetByte(rc.reader);
        break;
    }
    rc.save.hfRemaining = entryRemaining;
    return false;
}

}  // namespace swfilter
