#include "codes/header_footer.h"

#include "codes/char_format.h"

namespace swfilter {

namespace {
constexpr uint16_t kTenByteText = 10;  // such texts keep their 0x00s inside one line
}

void SwitchAttributesOff(ReadContext &rc) {
    SaveArea &s = rc.save;
    SendCharFormat(rc.block, s.attrBits, 0, s.charSize, s.fontId);
    s.attrBits = 0;
}

void ReadHeaderFooter(ReadContext &rc) {
    SaveArea &s = rc.save;
    GetByte(rc.reader);
    uint16_t firstLength = GetWord(rc.reader);
    s.hfRemaining = static_cast<int16_t>(firstLength);
    if (firstLength == kTenByteText) rc.tenByteText = true;
    SwitchAttributesOff(rc);
    s.modeFlags |= kHfText | kHfFirst;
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
    s.modeFlags |= kHfText;
    rc.EndLine();
    if (rc.InLineMode()) {
        rc.keepLineMode = true;
        s.lineCol = s.leftCol;
    }
}

void EndFirstText(ReadContext &rc) {
    SaveArea &s = rc.save;
    uint16_t secondLength = GetWord(rc.reader);
    s.hfRemaining = static_cast<int16_t>(secondLength);
    rc.tenByteText = secondLength == kTenByteText;
    s.modeFlags = static_cast<uint16_t>((s.modeFlags & ~kHfFirst) | kHfSecond);
    SwitchAttributesOff(rc);
}

void EndTextBlock(ReadContext &rc) {
    SwitchAttributesOff(rc);
    rc.save.modeFlags &= static_cast<uint16_t>(~kHfText);
}

void EndDefinition(ReadContext &rc) {
    SaveArea &s = rc.save;
    SwitchAttributesOff(rc);
    s.modeFlags &= static_cast<uint16_t>(~(kHfSecond | kHfText));
    int16_t trailerLength = static_cast<int16_t>(GetWord(rc.reader));
    SkipBytes(rc.reader, trailerLength);
}

}  // namespace swfilter
