#include "layout/tab_stops.h"

namespace swfilter {

void ReadTab(ReadContext &) {}

void ReadTabRecord(ReadContext &rc) {
    uint16_t length = GetWord(rc.reader);
    GetByte(rc.reader);
    SkipBytes(rc.reader, static_cast<int16_t>(length - 1));
}

void ReadTabVariant(ReadContext &rc) {
    GetWord(rc.reader);
    GetWord(rc.reader);
    GetByte(rc.reader);
}

}  // namespace swfilter
