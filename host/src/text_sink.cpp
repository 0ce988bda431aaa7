#include "swhost/sinks.h"

namespace swhost {

void TextSink::OutChar(int32_t code) { out_.put(static_cast<char>(code & 0xFF)); }

void TextSink::OutSpecial(int32_t code) {
    if (code == 6)
        out_.put(' ');
    else if (code == 1)
        out_.put('\t');
}

void TextSink::OutBreak(int32_t, int32_t) { out_.put('\n'); }

} // namespace swhost
