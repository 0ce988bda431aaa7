// The working values of one VwStreamRead call, handed to every code handler.
// They live outside the block on purpose: a call that starts after the host
// returned to a saved position starts them afresh.
#pragma once

#include <cstdint>

#include "base/host_routines.h"
#include "base/proc_block.h"
#include "input/stream_buffer.h"

namespace swfilter {

constexpr uint16_t kNoLayoutRightCol = 0xFFFF;

// Where the bytes being read belong: the body, or one of the texts that a
// header/footer definition (F2: a first and a second text) or a text block
// (F7: one text) carries. The SaveArea keeps it as modeFlags bits; the
// changes from one state to the next are all in codes/header_footer.cpp.
enum class TextState : uint8_t { kBody, kFirstText, kSecondText, kBlockText };

constexpr uint16_t kTextStateBits = kHfText | kHfFirst | kHfSecond;

constexpr uint16_t TextStateBits(TextState state) {
    switch (state) {
    case TextState::kFirstText: return kHfText | kHfFirst;
    case TextState::kSecondText: return kHfText | kHfSecond;
    case TextState::kBlockText: return kHfText;
    case TextState::kBody: break;
    }
    return 0;
}

// Reading leaves only the four patterns above; of any other (a SaveArea the
// host made up) kHfText decides whether the bytes are text, and the first
// text wins over the second.
constexpr TextState TextStateOf(uint16_t modeFlags) {
    if (!(modeFlags & kHfText)) return TextState::kBody;
    if (modeFlags & kHfFirst) return TextState::kFirstText;
    if (modeFlags & kHfSecond) return TextState::kSecondText;
    return TextState::kBlockText;
}

struct ReadContext {
    ReadContext(ProcBlock &block_, StreamBuffer &reader_)
        : block(block_), save(block_.save), doc(block_.doc), reader(reader_),
          text(TextStateOf(block_.save.modeFlags)), prevLeftMarginTw(block_.save.leftMarginTw) {}

    ProcBlock &block;
    SaveArea &save;
    DocumentStore &doc;
    StreamBuffer &reader;

    // For the whole call.
    TextState text;                // read from the SaveArea once, here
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
    bool InText() const { return text != TextState::kBody; }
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
