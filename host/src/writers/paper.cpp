/*
 * Keeps two constant page layouts and hands out references that stay valid throughout.
 */
#include "paper.h"

namespace swhost {

namespace {

constexpr int32_t kHalfInch = 720;
constexpr int32_t kTextWidthTw = 10800;
constexpr int32_t kA4WidthTw = 11906; // 210 mm
// (11906 - 10800) / 2 gives 553 twips a side, against Letter's 720.
constexpr int32_t kA4SideTw = (kA4WidthTw - kTextWidthTw) / 2;

constexpr PageLayout kLetter = {"letter", 12240, 15840, kHalfInch, kHalfInch, kHalfInch, kHalfInch, 360, 360};
constexpr PageLayout kA4 = {"A4", kA4WidthTw, 16838, kHalfInch, kHalfInch, kA4SideTw, kA4SideTw, 360, 360};

} // namespace

// Any value but kA4 gets Letter.
const PageLayout &PageLayoutOf(Paper paper) { return paper == Paper::kA4 ? kA4 : kLetter; }

} // namespace swhost
