#include "codes/rulers.h"

#include "swfilter/body_codes.h"

namespace swfilter {

namespace {

// Where the current ruler's stops are: its table entry for indexes 0..39,
// the shared overflow ruler for any other index.
TabStop *CurrentRulerStorage(ProcBlock &block) {
    int16_t index = block.save.rulerIndex;
    if (index >= 0 && index < kTableRulers) return block.doc.rulers[index];
    return block.doc.overflowRuler;
}

// The current ruler's stops, positions relative to the left margin.
void SendTabStops(ProcBlock &block) {
    OutSetting(block, SW_SETTING_TABS_BEGIN, 0, 0, 0);
    const TabStop *stops = CurrentRulerStorage(block);
    int16_t count = block.save.tabCount;
    if (count > kStopsPerRuler) count = kStopsPerRuler;  // a restored count is never trusted past the ruler
    for (int16_t i = 0; i < count; ++i) {
        TabStopRecord record;
        record.kind = stops[i].kind == SW_RULER_STOP_KIND_2 ? SW_TAB_STOP_KIND_2 : SW_TAB_STOP_PLAIN;
        record.fillChar = SW_TAB_STOP_FILL;
        record.zero = 0;
        // Unsigned arithmetic: a margin restored by the host may be any word.
        record.position = static_cast<int32_t>(uint32_t{stops[i].column} * kColumnTw - block.save.leftMarginTw);
        OutTabStop(block, record);
    }
    OutSetting(block, SW_SETTING_TABS_END, 0, 0, 0);
}

// The column of the first stop, in stored order, beyond column; column
// itself when there is none.
uint16_t NextTabColumn(ProcBlock &block, int16_t column) {
    // All 30 stops count, unsorted; unused ones are column 0 and never win.
    const TabStop *stops = CurrentRulerStorage(block);
    for (int i = 0; i < kStopsPerRuler; ++i)
        if (stops[i].column > column) return stops[i].column;
    return static_cast<uint16_t>(column);
}

}  // namespace

bool CurrentRulerIsRecordedOverflow(const ProcBlock &block) {
    int16_t index = block.save.rulerIndex;
    return index >= kTableRulers && index < block.doc.rulerCount;
}

void ReadRuler(StreamBuffer &reader, ProcBlock &block) {
    int16_t byteCount = static_cast<int16_t>(GetWord(reader));
    int n = byteCount / SW_RULER_STOP_SIZE;
    TabStop *stops = CurrentRulerStorage(block);
    // Stops past the 30th are read and dropped; the ones behind a shorter
    // ruler keep what an earlier ruler left there.
    for (int i = 0; i < n; ++i) {
        uint8_t kind = static_cast<uint8_t>(GetByte(reader));
        int16_t position = static_cast<int16_t>(GetWord(reader));
        if (i < kStopsPerRuler) {
            stops[i].kind = kind;
            stops[i].column = static_cast<uint8_t>(position / kColumnTw);
        }
    }
    block.save.tabCount = static_cast<int16_t>(n < kStopsPerRuler ? n : kStopsPerRuler);
}

void ReadRulerDefinition(ReadContext &rc) {
    ProcBlock &block = rc.block;
    DocumentStore &d = rc.doc;
    // A definition is known by where it stands, so one read again after a
    // return to an earlier position keeps its index.
    uint32_t position = TellStream(rc.reader);
    int16_t recorded = block.doc.rulerCount;
    int16_t found = -1;
    for (int16_t k = 0; k < recorded; ++k)
        if (d.rulerPos[k] == position) {
            found = k;
            break;
        }
    if (found >= 0) {
        rc.save.rulerIndex = found;
    } else if (recorded < kRecordedRulers) {
        rc.save.rulerIndex = recorded;
        d.rulerPos[recorded] = position;
        d.rulerCount = static_cast<int16_t>(recorded + 1);
    }
    // With every position taken, the definition replaces the current ruler.
    ReadRuler(rc.reader, block);
    SendTabStops(block);
}

void ReadRulerReference(ReadContext &rc) {
    int16_t number = static_cast<int16_t>(GetWord(rc.reader));
    rc.save.rulerIndex = static_cast<int16_t>(number - 1);
    // Numbers 1..39 have their stops in the table; from 40 on the ruler is
    // read again from its definition and announced.
    if (number > rc.doc.rulerCount || number < kTableRulers) return;
    uint32_t resume = TellStream(rc.reader);
    SeekStream(rc.reader, rc.doc.rulerPos[number - 1]);
    ReadRuler(rc.reader, rc.block);
    SendTabStops(rc.block);
    SeekStream(rc.reader, resume);
}

void ReadTab(ReadContext &rc) {
    uint16_t next = NextTabColumn(rc.block, rc.doc.column);
    OutSpecial(rc.block, SW_SPECIAL_TAB);
    rc.doc.column = static_cast<int16_t>(next);
}

void ReadTabRecord(ReadContext &rc) {
    SaveArea &s = rc.save;
    uint16_t length = GetWord(rc.reader);
    uint8_t kind = static_cast<uint8_t>(GetByte(rc.reader));
    if (kind == SW_TAB_RECORD_LEVEL_KIND) {
        // Outside line mode a further tab of a level starts where the last
        // one of that level ended, whatever was typed in between.
        bool levelKnown = rc.levelIndex < kLevelCount;
        bool fromLevel = s.levelCount != 0 && (!rc.InLineMode() || rc.doc.column == 0);
        int16_t start = fromLevel && levelKnown ? s.levelCols[rc.levelIndex] : rc.doc.column;
        uint16_t next = NextTabColumn(rc.block, start);
        rc.doc.column = static_cast<int16_t>(next);
        if (levelKnown) s.levelCols[rc.levelIndex] = static_cast<uint8_t>(next);
        OutSpecial(rc.block, SW_SPECIAL_TAB);
        s.levelCount = static_cast<uint8_t>(s.levelCount + 1);
    }
    SkipBytes(rc.reader, static_cast<int16_t>(length - 1));
}

void ReadTabVariant(ReadContext &rc) {
    GetWord(rc.reader);
    GetWord(rc.reader);
    uint8_t closing = static_cast<uint8_t>(GetByte(rc.reader));
    if (closing != SW_TAB_VARIANT_CENTRES) {
        OutSpecial(rc.block, SW_SPECIAL_TAB);
        return;
    }
    // The host's alignment changes; the document's stays as it is.
    if (rc.save.alignment == SW_ALIGN_LEFT) OutSetting(rc.block, SW_SETTING_ALIGNMENT, SW_ALIGN_CENTRE, 0, 0);
}

}  // namespace swfilter
