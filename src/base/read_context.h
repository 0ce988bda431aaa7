// The working values of one VwStreamRead call, handed to every code handler.
// They live outside the block on purpose: a call that starts after the host
// returned to a saved position starts them afresh.
#pragma once

#include <cstdint>

#include "input/stream_buffer.h"
#include "base/host_routines.h"
#include "base/proc_block.h"

namespace swfilter {

constexpr uint16_t kNoLayoutRightCol = 0xFFFF;

struct ReadContext {
    ReadContext(ProcBlock &block_, StreamBuffer &reader_)
        : block(block_), save(block_.save), doc(block_.doc), reader(reader_),
          prevLeftMarginTw(block_.save.leftMarginTw) {}

    ProcBlock &block;
    SaveArea &save;
    DocumentStore &doc;
    StreamBuffer &reader;

    // For the whole call.
    uint8_t levelIndex = 0;        // level of the last line record
    bool lineEndSeen = false;      // a 0x00 outside header/footer definitions
    bool keepLineMode = false;     // lineMode survives the ends of iterations
    uint32_t prevLeftMarginTw;     // left margin before the last layout record

    // For one iteration (one line).
    bool readOn = true;
    SwBreakKind breakKind = SW_BREAK_LINE;
    bool tenByteText = false;      // a header/footer text of length 10
    int16_t hfLineBytes = 0;       // header/footer bytes since the last 0x00
    uint16_t layoutRightCol = kNoLayoutRightCol;

    void StartIteration() {
        readOn = true;
        breakKind = SW_BREAK_LINE;
        tenByteText = false;
        hfLineBytes = 0;
        layoutRightCol = kNoLayoutRightCol;
    }

    void EndLine() { readOn = false; }
    bool InLineMode() const { return (save.modeFlags & kLineMode) != 0; }
    void AdvanceColumn() { doc.column = static_cast<int16_t>(doc.column + 1); }
};

// A character that takes a column and marks the section as begun.
inline void PutPrintable(ReadContext &rc, uint16_t byte) {
    OutChar(rc.block, byte);
    rc.save.atSectionStart = 0;
    rc.AdvanceColumn();
}

// One character count times, each taking a column; nothing for count <= 0.
inline void PutRepeated(ReadContext &rc, int16_t count, uint16_t character) {
    for (int16_t i = 0; i < count; ++i) {
        OutChar(rc.block, character);
        rc.AdvanceColumn();
    }
}

}  // namespace swfilter
