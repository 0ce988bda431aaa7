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
constexpr int kRowCount = sizeof kAnnouncements / sizeof kAnnouncements[0];
static_assert(kRowCount <= 8, "the rows of one change fit a byte");

// For every set of changed bits, the rows to announce, one bit per row in
// table order: a change costs a step per announcement, not a test per row.
struct RowsOfChange {
    uint8_t rows[256];
};
constexpr RowsOfChange MakeRowsOfChange() {
    RowsOfChange r{};
    for (int changed = 0; changed < 256; ++changed)
        for (int row = 0; row < kRowCount; ++row)
            if (changed & kAnnouncements[row].bit) r.rows[changed] = static_cast<uint8_t>(r.rows[changed] | (1u << row));
    return r;
}
constexpr RowsOfChange kRowsOfChange = MakeRowsOfChange();

// OutCharSize takes the printer font's size word in units of five.
constexpr uint16_t kSizeWordPerUnit = 5;

}  // namespace

void SendCharFormat(ProcBlock &block, uint8_t oldBits, uint8_t newBits, uint16_t size, uint16_t font) {
    SaveArea &s = block.save;
    for (unsigned rows = kRowsOfChange.rows[oldBits ^ newBits]; rows != 0; rows &= rows - 1) {
        const AttributeAnnouncement &row = kAnnouncements[__builtin_ctz(rows)];
        OutSetting(block, SW_SETTING_ATTRIBUTE, row.code, (newBits & row.bit) ? 1 : 0, 0);
    }
    if (font != s.lastFontId) {
        s.lastFontId = font;
        OutFontChange(block, font);
    }
    if (size != s.lastCharSize) {
        OutCharSize(block, size / kSizeWordPerUnit);
        s.lastCharSize = size;
    }
}

}  // namespace swfilter
