#include "codes/page_layout.h"

#include "swfilter/body_codes.h"

namespace swfilter {

namespace {

uint8_t AlignmentFromByte(uint8_t byte) {
    switch (byte) {
    case SW_LAYOUT_JUSTIFY: return SW_ALIGN_JUSTIFY;
    case SW_LAYOUT_RIGHT: return SW_ALIGN_RIGHT;
    case SW_LAYOUT_CENTRE: return SW_ALIGN_CENTRE;
    default: return SW_ALIGN_LEFT;
    }
}

// The first-line indent in whole columns, a part column counting as one.
// A hanging (negative) indent puts no spaces before the first line.
uint8_t IndentColumns(int32_t indentTw) {
    if (indentTw <= 0) return 0;
    return static_cast<uint8_t>(indentTw / kColumnTw + (indentTw % kColumnTw != 0 ? 1 : 0));
}

}  // namespace

void ReadPageLayout(ReadContext &rc) {
    SaveArea &s = rc.save;
    StreamBuffer &r = rc.reader;

    s.indentTw = static_cast<int16_t>(GetWord(r));
    s.indentCol = IndentColumns(s.indentTw);
    GetWord(r);
    uint16_t leftMargin = GetWord(r);
    s.leftMarginTw = leftMargin;
    s.leftCol = static_cast<uint8_t>(leftMargin / kColumnTw);
    rc.layoutRightCol = static_cast<uint16_t>(GetWord(r) / kColumnTw);
    s.alignment = AlignmentFromByte(static_cast<uint8_t>(GetByte(r)));
    s.lineSpacingTw = static_cast<uint16_t>(static_cast<uint8_t>(GetByte(r)) * SW_PAGE_LAYOUT_SPACING_UNIT);

    // Outside line mode the host hears the new layout at once; in the middle
    // of a laid-out line it waits for the next call's announcements. Only
    // the line-mode bit decides: the end and extra-break bits are never set
    // while bytes are read outside line mode, and no code is read inside
    // header/footer text. So a SaveArea the host made up with a first- or
    // second-text bit but no kHfText, read as the body, hears it at once.
    if (!rc.InLineMode()) {
        if (s.indentTw != s.sentIndentTw) OutSetting(rc.block, SW_SETTING_INDENT, 0, 0, s.indentTw);
        OutSetting(rc.block, SW_SETTING_ALIGNMENT, s.alignment, 0, 0);
        OutSpacing(rc.block, s.lineSpacingTw);
        s.sentIndentTw = s.indentTw;
    }
    if (s.indentCol != 0) s.indentCol = static_cast<uint8_t>(s.leftCol + s.indentCol);

    if (rc.InLineMode()) {
        int16_t column = rc.doc.column;
        if (static_cast<uint16_t>(s.leftCol) >= s.lineCol && column <= static_cast<int32_t>(rc.layoutRightCol)) {
            // The line goes on from the new left margin.
            PutRepeated(rc, static_cast<int16_t>(s.leftCol - column), SW_SPACE_BYTE);
        } else {
            // The new margins do not fit what stands on the line: end it.
            if (rc.prevLeftMarginTw < s.leftMarginTw) s.leftMarginTw = rc.prevLeftMarginTw;
            s.modeFlags &= static_cast<uint16_t>(~kLineMode);
            if (s.indentTw != s.sentIndentTw) OutSetting(rc.block, SW_SETTING_INDENT, 0, 0, s.indentTw);
            s.sentIndentTw = s.indentTw;
            rc.EndLine();
        }
    }
    s.lineCol = s.leftCol;
    rc.prevLeftMarginTw = s.leftMarginTw;
}

}  // namespace swfilter
