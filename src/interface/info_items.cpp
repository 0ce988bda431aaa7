// VwGetInfo: the numbered items that describe the filter to its host.
#include <cstring>

#include "stream/proc_block.h"

namespace {

// "Mmm dd yyyy" and "hh:mm:ss", as the compiler stamps this build.
constexpr char kBuildDate[12] = __DATE__;
// Each array has room for exactly its text and the NUL, 11 + 1 and 8 + 1 characters, so copying
// sizeof bytes hands over the terminator too.
constexpr char kBuildTime[9] = __TIME__;
constexpr uint16_t kFileTypes[] = {SW_FILE_TYPE_ID};

// T fixes how many bytes are written, and memcpy lets buffer have any alignment.
template <typename T>
void Put(void *buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

}  // namespace

// No buffer size is passed, so the caller must know each item's width; the widest is the build
// date with 12 bytes. An unknown selector returns 0 and leaves buffer untouched.
extern "C" SW_EXPORT uint32_t SW_CALL VwGetInfo(void *buffer, uint16_t selector) {
    switch (selector) {
    case SW_INFO_SAVEAREA_SIZE: Put<uint16_t>(buffer, SW_SAVEAREA_SIZE); break;
    case SW_INFO_ROUTINE_TABLE: Put<uint16_t>(buffer, swfilter::kRoutineTableOffset); break;
    case SW_INFO_ITEM3: Put<uint16_t>(buffer, 0); break;
    case SW_INFO_ITEM4: Put<uint16_t>(buffer, 400); break;
    case SW_INFO_ITEM5: Put<uint16_t>(buffer, 440); break;
    case SW_INFO_ITEM6: Put<uint16_t>(buffer, 1); break;
    case SW_INFO_FILE_TYPES: std::memcpy(buffer, kFileTypes, sizeof kFileTypes); break;
    case SW_INFO_BUILD_DATE: std::memcpy(buffer, kBuildDate, sizeof kBuildDate); break;
    case SW_INFO_BUILD_TIME: std::memcpy(buffer, kBuildTime, sizeof kBuildTime); break;
    case SW_INFO_ITEM10: Put<uint16_t>(buffer, 0); break;
    case SW_INFO_ITEM11: Put<uint16_t>(buffer, 0); break;
    case SW_INFO_ITEM12: Put<uint32_t>(buffer, 0x12345678u); break;
    case SW_INFO_ITEM13: Put<uint32_t>(buffer, 0); break;
    default: return 0;
    }
    return 1;
}
