#include "codes/char_format.h"

#include "base/host_routines.h"

namespace swfilter {

namespace {

struct AttributeSwitch {
    uint8_t bit;
    int32_t codes[2];  // 0 ends the list
};

// The fixed order in which changed attributes are announced.
constexpr AttributeSwitch kAttributeSwitches[] = {
    {kAttrCode3, {3, 0}},    {kAttrCode2, {2, 0}},   {kAttrCode4, {4, 0}},
    {kAttrCode4And2, {4, 2}}, {kAttrCode11, {11, 0}}, {kAttrCode10, {10, 0}},
};

}  // namespace

void SendCharFormat(ProcBlock &block, uint8_t oldBits, uint8_t newBits, uint16_t size, uint16_t font) {
    SaveArea &s = block.save;
    if (oldBits != newBits) {
        for (const AttributeSwitch &attr : kAttributeSwitches) {
            bool was = (oldBits & attr.bit) != 0;
            bool is = (newBits & attr.bit) != 0;
            if (was == is) continue;
            for (int32_t code : attr.codes)
                if (code != 0) OutSetting(block, SW_SETTING_ATTRIBUTE, code, is ? 1 : 0, 0);
        }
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
