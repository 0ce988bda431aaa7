// The read loop behind VwStreamRead: the body, line by line, until the
// host's break routine says stop or the document ends.
#include "entry/read_loop.h"

#include "base/read_context.h"
#include "codes/char_format.h"
#include "codes/control_codes.h"
#include "codes/field_codes.h"
#include "codes/header_footer.h"
#include "codes/line_records.h"
#include "codes/page_layout.h"
#include "codes/printer_font.h"
#include "codes/rulers.h"

using namespace swfilter;

namespace {

// Codes 0xE0 to 0xFF, each with its handler; the handler reads its own
// operands.
void DispatchCode(ReadContext &rc, uint16_t code) {
    switch (code) {
    case 0xE0: SkipCountedBytes(rc); break;
    case 0xE1: break;
    case 0xE2: ReadTabRecord(rc); break;
    case 0xE3: ReadRulerReference(rc); break;
    case 0xE4: PutSpaceCode(rc, true); break;
    case 0xE5: PutSpaceCode(rc, true); break;
    case 0xE6: ReadLineRecord(rc); break;
    case 0xE7: ReadRulerDefinition(rc); break;
    case 0xE8: PutCodeSpecial(rc); break;
    case 0xE9: PutCodeSpecial(rc); break;
    case 0xEA: ReadHardBreak(rc); break;
    case 0xEB: ReadSoftBreak(rc); break;
    case 0xEC: break;
    case 0xED: break;
    case 0xEE: EndDocument(rc); break;
    case 0xEF: ReadParagraphEnd(rc); break;
    case 0xF0: PutSpaceCode(rc, false); break;
    case 0xF1: ReadFontSwitch(rc); break;
    case 0xF2: ReadHeaderFooter(rc); break;
    case 0xF3: break;
    case 0xF4: ReadPageLayout(rc); break;
    case 0xF5: break;
    case 0xF6: OutChar(rc.block, 0xF6); break;
    case 0xF7: ReadTextBlock(rc); break;
    case 0xF8: SkipCountedBytes(rc); break;
    case 0xF9: break;
    case 0xFA: ReadTab(rc); break;
    case 0xFB: ReadTabVariant(rc); break;
    case 0xFC: SkipFixedBytes(rc, 92); break;
    case 0xFD: SkipFixedBytes(rc, 1); break;
    case 0xFE: SkipFixedBytes(rc, 1); break;
    case 0xFF: ReadLiteral(rc); break;
    }
}

void ReadBodyByte(ReadContext &rc) {
    uint16_t byte = GetByte(rc.reader);
    // Running out of data ends the document as its end code would.
    if (byte == kEndOfData) {
        EndDocument(rc);
        return;
    }
    SaveArea &s = rc.save;
    if (s.modeFlags & kHfText) {
        // Header/footer text: every byte but 0x00 is a character.
        rc.hfLineBytes = static_cast<int16_t>(rc.hfLineBytes + 1);
        s.hfRemaining = static_cast<int16_t>(s.hfRemaining - 1);
        if (byte == '%' && ReadFieldCode(rc)) return;
        if (byte != 0) {
            PutPrintable(rc, byte);
            return;
        }
    }
    if (byte >= 0xE0)
        DispatchCode(rc, byte);
    else if (byte >= 0x21 && byte <= 0x7D)
        PutPrintable(rc, byte);
    else if (byte == 0x20) {
        OutSpecial(rc.block, 6);
        rc.AdvanceColumn();
    } else if (byte == 0x00)
        ReadLineEnd(rc);
    else
        OutChar(rc.block, byte);  // control and high characters take no column
}

// Tells the host the paragraph and character state a call starts from.
void AnnounceState(ProcBlock &block) {
    SaveArea &s = block.save;
    OutSetting(block, SW_SETTING_ALIGNMENT, s.alignment, 0, 0);
    OutSpacing(block, s.lineSpacingTw);
    OutSetting(block, SW_SETTING_INDENT, 0, 0, s.indentTw);
    s.sentIndentTw = s.indentTw;
    // Also leaves lastFontId and lastCharSize at fontId and charSize.
    SendCharFormat(block, 0xFF, s.attrBits, s.charSize, s.fontId);
}

}  // namespace

namespace swfilter {

uint16_t ReadLines(StreamBuffer &reader, ProcBlock &block) {
    AnnounceState(block);

    ReadContext rc(block, reader);
    SaveArea &s = block.save;
    for (;;) {
        rc.StartIteration();
        if (!rc.InLineMode()) s.lineCol = 0;
        block.doc.column = 0;
        if (s.modeFlags & kDocEnd) {
            s.modeFlags &= static_cast<uint16_t>(~kDocEnd);
            return SW_END_OF_DOCUMENT;
        }
        if (s.modeFlags & kExtraBreak) {
            s.modeFlags &= static_cast<uint16_t>(~kExtraBreak);
            rc.EndLine();
            OutSpecial(block, 4);
        }
        while (rc.readOn) ReadBodyByte(rc);

        if (!rc.keepLineMode) s.modeFlags &= static_cast<uint16_t>(~kLineMode);
        uint16_t answer = OutBreak(block, rc.breakKind);
        if (answer != 0) return answer;
    }
}

}  // namespace swfilter
