#include "codes/control_codes.h"

#include "swfilter/body_codes.h"

namespace swfilter {

void SkipCountedBytes(ReadContext &rc) {
    // The count is a byte; at the end of data the mark counts as -1.
    int16_t n = static_cast<int16_t>(GetByte(rc.reader));
    SkipBytes(rc.reader, n);
}

void PutSpaceCode(ReadContext &rc, bool takesColumn) {
    OutChar(rc.block, SW_SPACE_BYTE);
    if (takesColumn) rc.AdvanceColumn();
}

void PutCodeSpecial(ReadContext &rc) { OutSpecial(rc.block, SW_SPECIAL_MARK); }

void EndDocument(ReadContext &rc) {
    rc.save.modeFlags |= kDocEnd;
    rc.breakKind = SW_BREAK_END_OF_DOCUMENT;
    rc.EndLine();
}

void SkipFixedBytes(ReadContext &rc, int16_t n) { SkipBytes(rc.reader, n); }

void ReadLiteral(ReadContext &rc) {
    // The byte after FF is never a code or a line end; the end of data is
    // no character at all.
    uint16_t c = GetByte(rc.reader);
    if (c != kEndOfData) OutChar(rc.block, c);
}

}  // namespace swfilter
