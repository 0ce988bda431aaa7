#include "layout/rulers.h"

#include "layout/tab_stops.h"

namespace swfilter {

namespace {

constexpr int kStopBytes = 3;  // kind byte, position word

}  // namespace

TabStop *CurrentRulerStorage(ProcBlock &block) {
    int16_t index = block.save.rulerIndex;
    if (index >= 0 && index < kTableRulers) return block.doc.rulers[index];
    return block.doc.overflowRuler;
}

bool CurrentRulerIsRecordedOverflow(const ProcBlock &block) {
    int16_t index = block.save.rulerIndex;
    return index >= kTableRulers && index < block.doc.rulerCount;
}

void ReadRuler(StreamBuffer &reader, ProcBlock &block) {
    int16_t byteCount = static_cast<int16_t>(GetWord(reader));
    int n = byteCount / kStopBytes;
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
    SeekStream(rc.reader, rc.doc.rulerPos[number - 1], 0);
    ReadRuler(rc.reader, rc.block);
    SendTabStops(rc.block);
    SeekStream(rc.reader, resume, 0);
}

}  // namespace swfilter
