// The page of the paged formats (kPaged), one description for each paper,
// so that a choice of paper sets every format alike.
#ifndef SWHOST_PAPER_H
#define SWHOST_PAPER_H

#include "swhost/writers.h"

#include <cstdint>

namespace swhost {

// In twips. Every paper keeps the document's 7.5 inches of text (75 of its
// 144-twip columns), so that its tab stops and rows fit as they did: on A4,
// which is narrower than Letter, the side margins give way.
struct PageLayout {
    const char *cssSize; // the @page size: "letter", "A4"
    int32_t widthTw, heightTw;
    int32_t marginTopTw, marginBottomTw, marginLeftTw, marginRightTw;
    int32_t headerTw, footerTw; // from the page's edge to a running header's top, a footer's bottom
};

const PageLayout &PageLayoutOf(Paper paper);

} // namespace swhost

#endif
