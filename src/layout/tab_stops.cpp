#include "layout/tab_stops.h"

#include "layout/rulers.h"

namespace swfilter {

namespace {

constexpr uint8_t kLevelTab = 2;       // tab record kind that keeps a level column
constexpr uint8_t kDecimalStop = 2;    // ruler stop kind sent as host kind 4
constexpr uint16_t kVariantClose = 0xFB;
constexpr uint8_t kAlignLeft = 1;
constexpr int32_t kAlignFromTab = 3;

}  // namespace

void SendTabStops(ProcBlock &block) {
    OutSetting(block, SW_SETTING_TABS_BEGIN, 0, 0, 0);
    const TabStop *stops = CurrentRulerStorage(block);
    int16_t count = block.save.tabCount;
    if (count > kStopsPerRuler) count = kStopsPerRuler;  // a restored count is never trusted past the ruler
    for (int16_t i = 0; i < count; ++i) {
        TabStopRecord record;
        record.kind = stops[i].kind == kDecimalStop ? 4 : 1;
        record.fillChar = '.';
        record.zero = 0;
        // Unsigned arithmetic: a margin restored by the host may be any word.
        record.position = static_cast<int32_t>(uint32_t{stops[i].column} * kColumnTw - block.save.leftMarginTw);
        OutTabStop(block, record);
    }
    OutSetting(block, SW_SETTING_TABS_END, 0, 0, 0);
}

uint16_t NextTabColumn(ProcBlock &block, int16_t column) {
    // All 30 stops count, unsorted; unused ones are column 0 and never win.
    const TabStop *stops = CurrentRulerStorage(block);
    for (int i = 0; i < kStopsPerRuler; ++i)
        if (stops[i].column > column) return stops[i].column;
    return static_cast<uint16_t>(column);
}

void ReadTab(ReadContext &rc) {
    uint16_t next = NextTabColumn(rc.block, rc.doc.column);
    OutSpecial(rc.block, 1);
    rc.doc.column = static_cast<int16_t>(next);
}

void ReadTabRecord(ReadContext &rc) {
    SaveArea &s = rc.save;
    uint16_t length = GetWord(rc.reader);
    uint8_t kind = static_cast<uint8_t>(GetByte(rc.reader));
    if (kind == kLevelTab) {
        // Outside line mode a further tab of a level starts where the last
        // one of that level ended, whatever was typed in between.
        bool levelKnown = rc.levelIndex < kLevelCount;
        bool fromLevel = s.levelCount != 0 && (!rc.InLineMode() || rc.doc.column == 0);
        int16_t start = fromLevel && levelKnown ? s.levelCols[rc.levelIndex] : rc.doc.column;
        uint16_t next = NextTabColumn(rc.block, start);
        rc.doc.column = static_cast<int16_t>(next);
        if (levelKnown) s.levelCols[rc.levelIndex] = static_cast<uint8_t>(next);
        OutSpecial(rc.block, 1);
        s.levelCount = static_cast<uint8_t>(s.levelCount + 1);
    }
    SkipBytes(rc.reader, static_cast<int16_t>(length - 1));
}

void ReadTabVariant(ReadContext &rc) {
    GetWord(rc.reader);
    GetWord(rc.reader);
    uint8_t closing = static_cast<uint8_t>(GetByte(rc.reader));
    if (closing != kVariantClose) {
        OutSpecial(rc.block, 1);
        return;
    }
    // The host's alignment changes; the document's stays as it is.
    if (rc.save.alignment == kAlignLeft) OutSetting(rc.block, SW_SETTING_ALIGNMENT, kAlignFromTab, 0, 0);
}

}  // namespace swfilter
