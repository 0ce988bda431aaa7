// The read loop behind VwStreamRead: the body, line by line, until the
// host's break routine says stop or the document ends.
#include "entry/read_loop.h"

#include "swfilter/body_codes.h"
#include "base/read_context.h"
#include "codes/char_format.h"
#include "codes/control_codes.h"
#include "codes/header_footer.h"
#include "codes/line_records.h"
#include "codes/page_layout.h"
#include "codes/printer_font.h"
#include "codes/rulers.h"

using namespace swfilter;

namespace {

// The bytes that go through the printable path: a character that takes a
// column. Other bytes below the codes are sent and take none.
constexpr uint16_t kFirstPrintable = 0x21;
constexpr uint16_t kLastPrintable = 0x7D;

// Codes 0xE0 to 0xFF, each with its handler; the handler reads its own
// operands.
void DispatchCode(ReadContext &rc, uint16_t code) {
    switch (code) {
    case SW_CODE_SKIP: SkipCountedBytes(rc); break;
    case SW_CODE_NOTHING_E1: break;
    case SW_CODE_TAB_RECORD: ReadTabRecord(rc); break;
    case SW_CODE_RULER_REF: ReadRulerReference(rc); break;
    case SW_CODE_SPACE_E4: PutSpaceCode(rc, true); break;
    case SW_CODE_SPACE_E5: PutSpaceCode(rc, true); break;
    case SW_CODE_LINE_RECORD: ReadLineRecord(rc); break;
    case SW_CODE_RULER: ReadRulerDefinition(rc); break;
    case SW_CODE_MARK_E8: PutCodeSpecial(rc); break;
    case SW_CODE_MARK_E9: PutCodeSpecial(rc); break;
    case SW_CODE_BREAK: ReadHardBreak(rc); break;
    case SW_CODE_SOFT_BREAK: ReadSoftBreak(rc); break;
    case SW_CODE_NOTHING_EC: break;
    case SW_CODE_NOTHING_ED: break;
    case SW_CODE_END: EndDocument(rc); break;
    case SW_CODE_PARAGRAPH_END: ReadParagraphEnd(rc); break;
    case SW_CODE_SPACE_F0: PutSpaceCode(rc, false); break;
    case SW_CODE_FONT_SWITCH: ReadFontSwitch(rc); break;
    case SW_CODE_HEADER_FOOTER: ReadHeaderFooter(rc); break;
    case SW_CODE_NOTHING_F3: break;
    case SW_CODE_PAGE_LAYOUT: ReadPageLayout(rc); break;
    case SW_CODE_NOTHING_F5: break;
    case SW_CODE_CHAR_F6: OutChar(rc.block, SW_CODE_CHAR_F6); break;
    case SW_CODE_TEXT_BLOCK: ReadTextBlock(rc); break;
    case SW_CODE_SKIP_F8: SkipCountedBytes(rc); break;
    case SW_CODE_NOTHING_F9: break;
    case SW_CODE_TAB: ReadTab(rc); break;
    case SW_CODE_TAB_VARIANT: ReadTabVariant(rc); break;
    case SW_CODE_SKIP_92: SkipFixedBytes(rc, SW_SKIP_92_SIZE); break;
    case SW_CODE_SKIP_BYTE_FD: SkipFixedBytes(rc, SW_BYTE_SIZE); break;
    case SW_CODE_SKIP_BYTE_FE: SkipFixedBytes(rc, SW_BYTE_SIZE); break;
    case SW_CODE_LITERAL: ReadLiteral(rc); break;
    }
}

void ReadBodyByte(ReadContext &rc) {
    uint16_t byte = GetByte(rc.reader);
    // Running out of data ends the document as its end code would.
    if (byte == kEndOfData) {
        EndDocument(rc);
        return;
    }
    if (rc.InText()) {
        ReadTextByte(rc, byte);
        return;
    }
    if (byte >= SW_FIRST_CODE)
        DispatchCode(rc, byte);
    else if (byte >= kFirstPrintable && byte <= kLastPrintable)
        PutPrintable(rc, byte);
    else if (byte == SW_SPACE_BYTE) {
        OutSpecial(rc.block, SW_SPECIAL_SPACE);
        rc.AdvanceColumn();
    } else if (byte == SW_LINE_END_BYTE)
        ReadLineEnd(rc);
    else
        OutChar(rc.block, byte);  // control and high characters take no column
}

// The bytes of a plain run: printable ones go to OutChar as themselves, the
// space to OutSpecial as SW_SPECIAL_SPACE. An entry holds the value in its
// low 16 bits and the slot above; bytes that end a run are negative.
constexpr int32_t kNotInRun = -1;
constexpr int kSlotShift = 16;
struct PlainRunTable {
    int32_t entry[256];
};
constexpr PlainRunTable MakePlainRunTable() {
    PlainRunTable t{};
    for (int byte = 0; byte < 256; ++byte) t.entry[byte] = kNotInRun;
    for (int byte = kFirstPrintable; byte <= kLastPrintable; ++byte)
        t.entry[byte] = RoutineSlot(SW_OUT_CHAR) << kSlotShift | byte;
    t.entry[SW_SPACE_BYTE] = RoutineSlot(SW_OUT_SPECIAL) << kSlotShift | SW_SPECIAL_SPACE;
    return t;
}
constexpr PlainRunTable kPlainRun = MakePlainRunTable();

// Words and spaces alternate too irregularly for the processor to foresee
// which comes next, and a missed guess costs more than the host call. So a
// host with one routine for both is called from one site, taking the slot
// and the value from the table: the call's target never changes. A host
// with a routine for each is called from a site per routine, so that only
// the end of a word is a branch missed. Either way the slot is read for
// every call. Each loop is a function of its own, out of line, so that it
// keeps what it needs in registers across the host call.
__attribute__((noinline)) const uint8_t *SendThroughOneSite(const ProcBlock &block, const uint8_t *p,
                                                            const uint8_t *end, SwRoutine noOp) {
    for (; p != end; ++p) {
        const int32_t entry = kPlainRun.entry[*p];
        if (entry < 0) break;
        CallSlot<OutCharFn>(block, entry >> kSlotShift, noOp, int32_t{static_cast<uint16_t>(entry)});
    }
    return p;
}

__attribute__((noinline)) const uint8_t *SendWordsAndSpaces(const ProcBlock &block, const uint8_t *p,
                                                            const uint8_t *end, SwRoutine noOp) {
    const int charSlot = RoutineSlot(SW_OUT_CHAR), spaceSlot = RoutineSlot(SW_OUT_SPECIAL);
    while (p != end) {
        if (*p == SW_SPACE_BYTE) {
            do {
                CallSlot<OutSpecialFn>(block, spaceSlot, noOp, int32_t{SW_SPECIAL_SPACE});
                ++p;
            } while (p != end && *p == SW_SPACE_BYTE);
            continue;
        }
        if (kPlainRun.entry[*p] < 0) break;
        do {
            CallSlot<OutCharFn>(block, charSlot, noOp, int32_t{*p});
            ++p;
        } while (p != end && *p != SW_SPACE_BYTE && kPlainRun.entry[*p] >= 0);
    }
    return p;
}

// The bulk of every document: a run of printable characters and spaces in
// the body, sent straight from the window and the state stored once when
// the run ends. The host sees the calls that ReadBodyByte would make; the
// routine slot and the user words are read again for every call, so a
// routine that installs others takes effect at the next call. Stops at the
// first other byte, or where the window ends.
const uint8_t *SendPlainBytes(const ProcBlock &block, const uint8_t *p, const uint8_t *end) {
    const SwRoutine noOp = NoOpRoutine();  // at hand, not fetched again per byte
    if (block.rtns[RoutineSlot(SW_OUT_CHAR)] == block.rtns[RoutineSlot(SW_OUT_SPECIAL)])
        return SendThroughOneSite(block, p, end, noOp);
    return SendWordsAndSpaces(block, p, end, noOp);
}

// Whether the window's next byte starts a plain run. Codes, 0x00, control
// and high characters, and an empty window, go to ReadBodyByte without a
// call into the run's loops, which would send nothing and change nothing.
bool StartsPlainRun(const StreamBuffer &r) { return r.count > 0 && kPlainRun.entry[*r.next] >= 0; }

void SendPlainRun(ReadContext &rc) {
    StreamBuffer &r = rc.reader;
    const uint8_t *const start = r.next;
    const int16_t taken = static_cast<int16_t>(SendPlainBytes(rc.block, start, start + r.count) - start);
    // Every byte of the run took a column; a printable one, if the run had
    // any, began the section (looked for only until one has).
    r.next += taken;
    r.count = static_cast<int16_t>(r.count - taken);
    rc.doc.column = static_cast<int16_t>(rc.doc.column + taken);
    if (rc.save.atSectionStart != 0)
        for (const uint8_t *q = start; q != r.next; ++q)
            if (*q != SW_SPACE_BYTE) {
                rc.save.atSectionStart = 0;
                break;
            }
}

// Tells the host the paragraph and character state a call starts from.
void AnnounceState(ProcBlock &block) {
    SaveArea &s = block.save;
    OutSetting(block, SW_SETTING_ALIGNMENT, s.alignment, 0, 0);
    OutSpacing(block, s.lineSpacingTw);
    OutSetting(block, SW_SETTING_INDENT, 0, 0, s.indentTw);
    s.sentIndentTw = s.indentTw;
    // Also leaves lastFontId and lastCharSize at fontId and charSize.
    SendCharFormat(block, kEveryAttributeBit, s.attrBits, s.charSize, s.fontId);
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
            OutSpecial(block, SW_SPECIAL_PARAGRAPH_END);
        }
        while (rc.readOn) {
            if (!rc.InText() && StartsPlainRun(rc.reader)) SendPlainRun(rc);
            ReadBodyByte(rc);
        }

        if (!rc.keepLineMode) s.modeFlags &= static_cast<uint16_t>(~kLineMode);
        uint16_t answer = OutBreak(block, rc.breakKind);
        if (answer != 0) return answer;
    }
}

}  // namespace swfilter
