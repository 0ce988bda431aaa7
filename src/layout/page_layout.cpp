/*
 * Moves the reader past ten bytes without storing any of them.
 */
#include "layout/page_layout.h"

namespace swfilter {

void ReadPageLayout(ReadContext &rc) { SkipBytes(rc.reader, 10); }

}  // namespace swfilter
