/*
 * Sets slots of the routine table, storing the no-op entry in place of a null routine.
 */
#include "base/host_routines.h"

namespace swfilter {

void InstallRoutine(ProcBlock &block, int16_t number, SwRoutine routine) {
    if (number < 1 || number > SW_ROUTINE_COUNT) return;
    // Number 104 lands in slot 35, not 103.
    block.rtns[RoutineSlot(number)] = routine != nullptr ? routine : NoOpRoutine();
}

void ResetRoutines(ProcBlock &block) {
    for (SwRoutine &slot : block.rtns) slot = NoOpRoutine();
}

}  // namespace swfilter
