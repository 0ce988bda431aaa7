// The host output routines: where each number lives in the table, and one
// typed call helper per routine the filter uses. Every routine receives its
// own arguments first and the host's two user words last.
#pragma once

#include <cstdint>

#include "stream/proc_block.h"

namespace swfilter {

// Table order is 1-35, 104, 36-103, 105-107: 104 was wedged in after 35.
constexpr int RoutineSlot(int number) {
    return number <= 35 ? number - 1 : number == 104 ? 35 : number <= 103 ? number : number - 1;
}
static_assert(RoutineSlot(1) == 0 && RoutineSlot(35) == 34 && RoutineSlot(104) == 35 &&
                  RoutineSlot(36) == 36 && RoutineSlot(103) == 103 && RoutineSlot(105) == 104 &&
                  RoutineSlot(107) == 106,
              "slot order of the routine table");

// The entry every routine defaults to; its first name is exported.
SwRoutine NoOpRoutine();

template <typename Fn>
inline Fn Routine(const ProcBlock &block, int number) {
    return reinterpret_cast<Fn>(block.rtns[RoutineSlot(number)]);
}

inline void OutChar(const ProcBlock &b, int32_t code) {
    Routine<OutCharFn>(b, SW_OUT_CHAR)(code, b.user1, b.user2);
}
inline void OutSpecial(const ProcBlock &b, int32_t code) {
    Routine<OutSpecialFn>(b, SW_OUT_SPECIAL)(code, b.user1, b.user2);
}
inline void OutCharSize(const ProcBlock &b, int32_t size) {
    Routine<OutCharSizeFn>(b, SW_OUT_CHAR_SIZE)(size, b.user1, b.user2);
}
inline void OutTabStop(const ProcBlock &b, const TabStopRecord &stop) {
    Routine<OutTabStopFn>(b, SW_OUT_TAB_STOP)(&stop, b.user1, b.user2);
}
// Only OutBreak answers. The no-op entry has no result to read, so an
// uninstalled break routine counts as "go on".
inline uint16_t OutBreak(const ProcBlock &b, int32_t kind) {
    SwRoutine routine = b.rtns[RoutineSlot(SW_OUT_BREAK)];
    if (routine == NoOpRoutine()) return 0;
    return static_cast<uint16_t>(reinterpret_cast<OutBreakFn>(routine)(kind, 0, b.user1, b.user2));
}
inline void OutSectionStart(const ProcBlock &b) {
    Routine<OutSectionStartFn>(b, SW_OUT_SECTION_START)(0, 0, 0, b.user1, b.user2);
}
inline void OutFontChange(const ProcBlock &b, int32_t font) {
    Routine<OutFontChangeFn>(b, SW_OUT_FONT_CHANGE)(font, b.user1, b.user2);
}
inline void OutSpacing(const ProcBlock &b, int32_t lineSpacingTw) {
    Routine<OutSpacingFn>(b, SW_OUT_SPACING)(3, lineSpacingTw, 0, 0, b.user1, b.user2);
}
inline void OutFontTableStart(const ProcBlock &b) {
    Routine<OutFontTableStartFn>(b, SW_OUT_FONT_TABLE_START)(b.user1, b.user2);
}
inline void OutFontTableEntry(const ProcBlock &b, int32_t font, const char *name) {
    Routine<OutFontTableEntryFn>(b, SW_OUT_FONT_TABLE_ENTRY)(font, 1, name, b.user1, b.user2);
}
inline void OutFontTableEnd(const ProcBlock &b) {
    Routine<OutFontTableEndFn>(b, SW_OUT_FONT_TABLE_END)(b.user1, b.user2);
}
inline void OutSetting(const ProcBlock &b, int32_t selector, int32_t a, int32_t c0, int32_t c1) {
    Routine<OutSettingFn>(b, SW_OUT_SETTING)(selector, a, c0, c1, b.user1, b.user2);
}

// Installs one routine; numbers outside 1..107 change nothing.
void InstallRoutine(ProcBlock &block, int16_t number, SwRoutine routine);
void ResetRoutines(ProcBlock &block);

}  // namespace swfilter
