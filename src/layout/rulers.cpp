#include "layout/rulers.h"

namespace swfilter {

void ReadRulerDefinition(ReadContext &rc) {
    int16_t byteCount = static_cast<int16_t>(GetWord(rc.reader));
    int16_t stops = static_cast<int16_t>(byteCount / 3);
    SkipBytes(rc.reader, static_cast<int16_t>(stops * 3));
}

void ReadRulerReference(ReadContext &rc) { GetWord(rc.reader); }

}  // namespace swfilter
