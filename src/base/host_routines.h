// The host output routines: where each number lives in the table, and one
// typed call helper per routine the filter uses. Every routine receives its
// own arguments first and the host's two user words last.
#pragma once

#include <cstdint>

#include "base/proc_block.h"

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
inline SwRoutine NoOpRoutine() { return reinterpret_cast<SwRoutine>(&VwDoSpecial); }

// Whether a slot holds a routine to call. The no-op entry does nothing and
// has no result, and calling it through a typed pointer of another
// signature is undefined, so it is not called at all: an uninstalled
// routine costs a compare. A null slot (a table that no VwLocalUp has
// filled, or a host that wrote null into it) is taken as the no-op too.
inline bool IsCallable(SwRoutine routine, SwRoutine noOp) {
    return (routine != noOp) & (routine != nullptr);  // one branch, not two
}

// Calls the routine in a slot (CallSlot) or of a number (CallRoutine) with
// its arguments and the user words; a routine not callable gives the
// result's zero value.
template <typename Fn, typename... Args>
inline auto CallSlot(const ProcBlock &b, int slot, SwRoutine noOp, Args... args) {
    using Result = decltype(reinterpret_cast<Fn>(b.rtns[0])(args..., b.user1, b.user2));
    SwRoutine routine = b.rtns[slot];
    if (!IsCallable(routine, noOp)) return Result();
    return reinterpret_cast<Fn>(routine)(args..., b.user1, b.user2);
}
template <typename Fn, typename... Args>
inline auto CallRoutine(const ProcBlock &b, int number, Args... args) {
    return CallSlot<Fn>(b, RoutineSlot(number), NoOpRoutine(), args...);
}

inline void OutChar(const ProcBlock &b, int32_t code) { CallRoutine<OutCharFn>(b, SW_OUT_CHAR, code); }
inline void OutSpecial(const ProcBlock &b, int32_t code) { CallRoutine<OutSpecialFn>(b, SW_OUT_SPECIAL, code); }
inline void OutCharSize(const ProcBlock &b, int32_t size) {
    CallRoutine<OutCharSizeFn>(b, SW_OUT_CHAR_SIZE, size);
}
inline void OutTabStop(const ProcBlock &b, const TabStopRecord &stop) {
    CallRoutine<OutTabStopFn>(b, SW_OUT_TAB_STOP, &stop);
}
// Only OutBreak answers; an uninstalled one counts as "go on".
inline uint16_t OutBreak(const ProcBlock &b, int32_t kind) {
    return static_cast<uint16_t>(CallRoutine<OutBreakFn>(b, SW_OUT_BREAK, kind, int32_t{0}));
}
inline void OutSectionStart(const ProcBlock &b) {
    CallRoutine<OutSectionStartFn>(b, SW_OUT_SECTION_START, int32_t{0}, int32_t{0}, int32_t{0});
}
inline void OutFontChange(const ProcBlock &b, int32_t font) {
    CallRoutine<OutFontChangeFn>(b, SW_OUT_FONT_CHANGE, font);
}
inline void OutSpacing(const ProcBlock &b, int32_t lineSpacingTw) {
    CallRoutine<OutSpacingFn>(b, SW_OUT_SPACING, int32_t{SW_SPACING_LINE}, lineSpacingTw, int32_t{0}, int32_t{0});
}
inline void OutFontTableStart(const ProcBlock &b) { CallRoutine<OutFontTableStartFn>(b, SW_OUT_FONT_TABLE_START); }
inline void OutFontTableEntry(const ProcBlock &b, int32_t font, const char *name) {
    CallRoutine<OutFontTableEntryFn>(b, SW_OUT_FONT_TABLE_ENTRY, font, int32_t{1}, name);
}
inline void OutFontTableEnd(const ProcBlock &b) { CallRoutine<OutFontTableEndFn>(b, SW_OUT_FONT_TABLE_END); }
inline void OutSetting(const ProcBlock &b, int32_t selector, int32_t a, int32_t c0, int32_t c1) {
    CallRoutine<OutSettingFn>(b, SW_OUT_SETTING, selector, a, c0, c1);
}

// Installs one routine; numbers outside 1..107 change nothing.
void InstallRoutine(ProcBlock &block, int16_t number, SwRoutine routine);
void ResetRoutines(ProcBlock &block);

}  // namespace swfilter
