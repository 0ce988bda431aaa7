#include "codes/char_format.h"

#include "base/host_routines.h"

namespace swfilter {

namespace {

struct AttributeAnnouncement {
    uint8_t bit;
    SwAttributeCode code;
};

// One row per announcement, in the order the host hears them.
#define SWFILTER_ANNOUNCEMENT(bit, code) {bit, code},
constexpr AttributeAnnouncement kAnnouncements[] = {SW_ATTRIBUTE_ANNOUNCEMENTS(SWFILTER_ANNOUNCEMENT)};
#undef SWFILTER_ANNOUNCEMENT

}  // namespace

void SendCharFormat(ProcBlock &block, uint8_t oldBits, uint8_t newBits, uint16_t size, uint16_t font) {
    SaveArea &s = block.save;
    uint8_t changed = static_cast<uint8_t>(oldBits ^ newBits);
    if (changed != 0) {
        for (const AttributeAnnouncement &row : kAnnouncements)
            if (changed & row.bit) OutSetting(block, SW_SETTING_ATTRIBUTE, row.code, (newBits & row.bit) ? 1 : 0, 0);
    }
    if (font != s.lastFontId) {
        s.lastFontId = font;
        OutFontChange(block, font);
    }
    if (size != s.lastCharSize) {
        OutCharSize(block, size / 5);
        s.lastCharSize = size;
    }
}

}  // namespace swfilter
