#include "codes/line_records.h"

#include "base/body_codes.h"

namespace swfilter {

namespace {

enum LineKind : uint8_t { kPlainLine = 0, kFirstLine = 1 };
constexpr uint8_t kTakesIndent = 0x01;  // line flags: the line carries the first-line indent

}  // namespace

void ReadLineRecord(ReadContext &rc) {
    SaveArea &s = rc.save;
    StreamBuffer &r = rc.reader;
    s.modeFlags |= kLineMode;

    uint8_t lineKind = static_cast<uint8_t>(GetByte(r));
    GetWord(r);
    GetWord(r);
    uint16_t levelWord = GetWord(r);
    GetByte(r);
    uint8_t padOption = static_cast<uint8_t>(GetByte(r));
    uint8_t lineFlags = static_cast<uint8_t>(GetByte(r));
    rc.levelIndex = static_cast<uint8_t>(levelWord - 1);

    // Leading spaces: up to the left margin after a layout record on this
    // line, or the first-line indent.
    if (lineKind == kPlainLine && padOption == 0 && rc.layoutRightCol != kNoLayoutRightCol)
        PutRepeated(rc, static_cast<int16_t>(s.leftCol - rc.layoutRightCol), kSpaceByte);
    else if (lineKind == kFirstLine && s.indentCol != 0 && (lineFlags & kTakesIndent))
        PutRepeated(rc, static_cast<int16_t>(s.indentCol - s.leftCol), kSpaceByte);

    // A break code right behind the record belongs to it.
    uint16_t next = GetByte(r);
    if (next == kCodeBreak || next == kCodeSoftBreak || next == kCodeHeaderFooter)
        s.modeFlags |= kExtraBreak;
    else
        UngetByte(r);
}

void ReadHardBreak(ReadContext &rc) {
    if (rc.InLineMode()) {
        rc.save.modeFlags |= kExtraBreak;
        return;
    }
    OutSpecial(rc.block, SW_SPECIAL_PARAGRAPH_END);
    rc.EndLine();
}

void ReadSoftBreak(ReadContext &rc) {
    if (rc.InLineMode()) rc.save.modeFlags |= kExtraBreak;
}

void ReadParagraphEnd(ReadContext &rc) {
    SaveArea &s = rc.save;
    s.levelCount = 0;
    if (rc.levelIndex < kLevelCount) s.levelCols[rc.levelIndex] = 0;
    if (rc.InLineMode())
        rc.AdvanceColumn();
    else
        rc.EndLine();
}

}  // namespace swfilter
