// The seek arithmetic both HostFiles share.
#ifndef SWHOST_SEEK_TARGET_H
#define SWHOST_SEEK_TARGET_H

#include <cstdint>

namespace swhost {

// The absolute position a seek asks for: origin 0 takes `position` as is,
// origins 1 and 2 add it, taken as signed, to `base` (the current position
// or the size). False for another origin or a result outside 0..0xFFFFFFFF,
// the positions a HostFile can tell.
inline bool SeekTarget(int32_t origin, uint32_t position, uint64_t base, int64_t *target) {
    if (origin == 0) {
        *target = position;
        return true;
    }
    if (origin != 1 && origin != 2)
        return false;
    int64_t result = static_cast<int64_t>(base) + static_cast<int32_t>(position);
    if (result < 0 || result > static_cast<int64_t>(UINT32_MAX))
        return false;
    *target = result;
    return true;
}

} // namespace swhost

#endif
