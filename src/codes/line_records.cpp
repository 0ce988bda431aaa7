/*
 * Handles the line record and the codes that break or end lines, all hinging on line mode. The
 * record turns that mode on; while it is on, a break only sets kExtraBreak, whereas outside it a
 * hard break ends the line at once. The record also picks the level whose tab column the paragraph
 * end clears.
 */
#include "codes/line_records.h"

#include "swfilter/body_codes.h"

namespace swfilter {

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
    // Level word 1 gives index 0; word 0 wraps to 255, so levelIndex is checked against
    // kLevelCount before use.
    rc.levelIndex = static_cast<uint8_t>(levelWord - 1);

    // Leading spaces: up to the left margin after a layout record on this
    // line, or the first-line indent.
    if (lineKind == SW_LINE_KIND_PLAIN && padOption == 0 && rc.layoutRightCol != kNoLayoutRightCol)
        PutRepeated(rc, static_cast<int16_t>(s.leftCol - rc.layoutRightCol), SW_SPACE_BYTE);
    else if (lineKind == SW_LINE_KIND_FIRST && s.indentCol != 0 && (lineFlags & SW_LINE_FLAG_INDENT))
        PutRepeated(rc, static_cast<int16_t>(s.indentCol - s.leftCol), SW_SPACE_BYTE);

    // A break code right behind the record belongs to it.
    uint16_t next = GetByte(r);
    if (next == SW_CODE_BREAK || next == SW_CODE_SOFT_BREAK || next == SW_CODE_HEADER_FOOTER)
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

// Outside line mode the code has no effect.
void ReadSoftBreak(ReadContext &rc) {
    if (rc.InLineMode()) rc.save.modeFlags |= kExtraBreak;
}

void ReadParagraphEnd(ReadContext &rc) {
    SaveArea &s = rc.save;
    // With levelCount 0, the next level tab in ReadTabRecord starts from the current column, not a
    // remembered one.
    s.levelCount = 0;
    if (rc.levelIndex < kLevelCount) s.levelCols[rc.levelIndex] = 0;
    if (rc.InLineMode())
        rc.AdvanceColumn();
    else
        rc.EndLine();
}

}  // namespace swfilter
