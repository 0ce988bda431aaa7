// The per-document block. Its first 88 bytes are the SaveArea, the reading
// state that travels with a saved position; the host output routine table
// and the user words sit where hosts expect them (checked below for the
// width being built). Everything else has only an order and a width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/zeroed_block.h"
#include "swfilter/body_codes.h"
#include "swfilter/swfilter.h"

namespace swfilter {

constexpr int kSlotCount = SW_FONT_SLOT_COUNT;  // printer-font slots
constexpr int kLevelCount = 8;          // tab levels of kind-2 tab records
constexpr int kTableRulers = 40;        // rulers whose stops are kept
constexpr int kStopsPerRuler = 30;
constexpr int kRecordedRulers = 150;    // rulers whose positions are kept
constexpr int kColumnTw = 144;          // the filter's text column, in twips

// modeFlags bits.
enum ModeFlag : uint16_t {
    kLineMode = 0x01,     // line records are in use
    kHfFirst = 0x08,      // first text of a header/footer definition
    kHfSecond = 0x10,     // second text of a header/footer definition
    kHfText = 0x20,       // bytes are header/footer text
    kDocEnd = 0x40,       // end-of-document code passed
    kExtraBreak = 0x100,  // next iteration is a break of its own
};

// slotFlags bits, from the flag word of a printer-font entry.
enum SlotFlag : uint8_t {
    kSlotSubscript = 0x08,    // flag word bit 0x01
    kSlotSuperscript = 0x04,  // flag word bit 0x02
};

struct TabStop {
    uint8_t kind;
    uint8_t column;  // position / 144, low 8 bits
};
using Ruler = TabStop[kStopsPerRuler];

struct SaveArea {
    uint32_t savedPos;
    uint8_t leftCol;
    uint8_t indentCol;
    uint8_t attrBits;
    uint16_t charSize;
    uint16_t fontId;
    int16_t rulerIndex;
    uint8_t levelCols[kLevelCount];
    uint8_t levelCount;
    uint16_t modeFlags;
    int16_t hfRemaining;
    uint16_t lineCol;
    uint32_t leftMarginTw;
    int32_t indentTw;
    int16_t tabCount;
    uint16_t lastFontId;
    uint16_t lineSpacingTw;
    uint8_t atSectionStart;
    uint8_t alignment;
    uint16_t lastCharSize;
    int32_t sentIndentTw;
    uint8_t unused[32];  // the filter never writes these
};
static_assert(sizeof(SaveArea) == SW_SAVEAREA_SIZE, "the SaveArea is 88 bytes");

// Everything between the SaveArea and the routine table.
struct DocumentStore {
    int16_t column;
    uint8_t slotFontId[kSlotCount];
    uint16_t slotSize[kSlotCount];
    uint16_t slotAttrs[kSlotCount];
    uint8_t slotFlags[kSlotCount];
    int16_t rulerCount;
    Ruler rulers[kTableRulers];
    Ruler overflowRuler;
    uint32_t rulerPos[kRecordedRulers];
};

// 32-bit hosts find the table at 3468 with 4-byte slots; 64-bit builds keep
// the slot order and move it to the next 8-byte boundary.
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4 || defined(_WIN32) && !defined(_WIN64)
#define SWFILTER_POINTERS_32 1
#else
#define SWFILTER_POINTERS_32 0
#endif
constexpr std::size_t kRoutineTableOffset = SWFILTER_POINTERS_32 ? 3468 : 3472;

}  // namespace swfilter

struct ProcBlock {
    swfilter::SaveArea save;
    swfilter::DocumentStore doc;
    uint8_t padToTable[swfilter::kRoutineTableOffset - sizeof(swfilter::SaveArea) -
                       sizeof(swfilter::DocumentStore)];
    SwRoutine rtns[SW_ROUTINE_COUNT];
    uint32_t user1;
    uint32_t user2;
#if SWFILTER_POINTERS_32
    uint8_t padToHandle[4];  // the 32-bit block is 3912 bytes, its handle last
#endif
    swfilter::BlockHandle memHandle;
};

static_assert(std::is_standard_layout<ProcBlock>::value, "hosts see raw offsets");
static_assert(offsetof(ProcBlock, save) == 0, "SaveArea first");
#if SWFILTER_POINTERS_32
static_assert(sizeof(void *) == 4, "");
static_assert(offsetof(ProcBlock, rtns) == 3468, "routine table at 3468");
static_assert(sizeof(ProcBlock::rtns) == 428, "4-byte slots");
static_assert(offsetof(ProcBlock, user1) == 3896, "user1 at 3896");
static_assert(offsetof(ProcBlock, user2) == 3900, "user2 at 3900");
static_assert(sizeof(ProcBlock) == 3912, "the block is 3912 bytes");
static_assert(offsetof(ProcBlock, memHandle) == 3908, "handle last");
#else
static_assert(sizeof(void *) == 8, "");
static_assert(offsetof(ProcBlock, rtns) == 3472, "routine table at 3472");
static_assert(sizeof(ProcBlock::rtns) == 856, "8-byte slots");
static_assert(offsetof(ProcBlock, user1) == 4328, "user1 follows the table");
static_assert(offsetof(ProcBlock, user2) == 4332, "user2 follows user1");
static_assert(offsetof(ProcBlock, memHandle) == 4336, "handle last");
static_assert(sizeof(ProcBlock) == 4344, "");
#endif
