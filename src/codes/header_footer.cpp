#include "codes/header_footer.h"

#include "swfilter/body_codes.h"
#include "codes/char_format.h"
#include "codes/printer_font.h"

namespace swfilter {

namespace {

constexpr uint16_t kTenByteText = 10;  // such texts keep their 0x00s inside one line
constexpr uint16_t kFieldIntroducer = '%';
constexpr int kBracketReach = 5;       // bytes after '[' in which ']' must come

// The one place where the state changes, in the working value and in the
// SaveArea's bits alike.
void Enter(ReadContext &rc, TextState state) {
    rc.text = state;
    rc.save.modeFlags = static_cast<uint16_t>((rc.save.modeFlags & ~kTextStateBits) | TextStateBits(state));
}

// Texts start and end with every attribute off.
void SwitchAttributesOff(ReadContext &rc) {
    SaveArea &s = rc.save;
    SendCharFormat(rc.block, s.attrBits, 0, s.charSize, s.fontId);
    s.attrBits = 0;
}

// The 0x00 closing the first text: the second text's length follows.
void EndFirstText(ReadContext &rc) {
    uint16_t secondLength = GetWord(rc.reader);
    rc.save.hfRemaining = static_cast<int16_t>(secondLength);
    rc.tenByteText = secondLength == kTenByteText;
    Enter(rc, TextState::kSecondText);
    SwitchAttributesOff(rc);
}

void EndTextBlock(ReadContext &rc) {
    SwitchAttributesOff(rc);
    Enter(rc, TextState::kBody);
}

// The 0x00 closing the second text: the trailer is skipped.
void EndDefinition(ReadContext &rc) {
    SwitchAttributesOff(rc);
    Enter(rc, TextState::kBody);
    int16_t trailerLength = static_cast<int16_t>(GetWord(rc.reader));
    SkipBytes(rc.reader, trailerLength);
}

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

// Called for a '%' of header/footer text. true when the bytes after it
// formed a field code, which has been taken and acted on; false when the
// '%' is an ordinary character and the reader stands right after it.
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

}  // namespace

void ReadHeaderFooter(ReadContext &rc) {
    SaveArea &s = rc.save;
    GetByte(rc.reader);
    uint16_t firstLength = GetWord(rc.reader);
    s.hfRemaining = static_cast<int16_t>(firstLength);
    if (firstLength == kTenByteText) rc.tenByteText = true;
    SwitchAttributesOff(rc);
    Enter(rc, TextState::kFirstText);
    rc.hfLineBytes = 0;
    // Once text has been printed, a definition starts on a line of its own.
    if (!s.atSectionStart && !rc.tenByteText) {
        OutSpecial(rc.block, SW_SPECIAL_PARAGRAPH_END);
        rc.EndLine();
    }
}

void ReadTextBlock(ReadContext &rc) {
    SaveArea &s = rc.save;
    SwitchAttributesOff(rc);
    GetWord(rc.reader);
    GetByte(rc.reader);
    s.hfRemaining = static_cast<int16_t>(GetWord(rc.reader));
    Enter(rc, TextState::kBlockText);
    rc.EndLine();
    if (rc.InLineMode()) {
        rc.keepLineMode = true;
        s.lineCol = s.leftCol;
    }
}

void ReadTextByte(ReadContext &rc, uint16_t byte) {
    // Every byte counts, the 0x00 too.
    rc.hfLineBytes = static_cast<int16_t>(rc.hfLineBytes + 1);
    rc.save.hfRemaining = static_cast<int16_t>(rc.save.hfRemaining - 1);
    if (byte == kFieldIntroducer && ReadFieldCode(rc)) return;
    if (byte == SW_LINE_END_BYTE)
        ReadLineEnd(rc);
    else
        PutPrintable(rc, byte);
}

void ReadLineEnd(ReadContext &rc) {
    SaveArea &s = rc.save;
    switch (rc.text) {
    case TextState::kFirstText:
        if (s.hfRemaining == 0) EndFirstText(rc);
        break;
    case TextState::kSecondText:
        break;
    case TextState::kBody:
    case TextState::kBlockText:
        // A real line end, in the body or in a text block.
        if (rc.InLineMode()) rc.keepLineMode = true;
        rc.lineEndSeen = true;
        if (rc.text == TextState::kBlockText && s.hfRemaining == 0) EndTextBlock(rc);
        break;
    }

    // A 0x00 in a definition's text ends a line only when something stands
    // on it, unless the call has already passed a real line end.
    bool textLine = rc.InText() && rc.hfLineBytes > 1;
    if (!rc.tenByteText && (rc.lineEndSeen || textLine)) rc.EndLine();
    rc.hfLineBytes = 0;

    // A 0x00 that is the second text's last byte closes the definition; so
    // does the 0x00 closing the first text when the second has length 0.
    if (rc.text == TextState::kSecondText && s.hfRemaining == 0) EndDefinition(rc);
}

}  // namespace swfilter
