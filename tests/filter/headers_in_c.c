/* The public headers are C headers too: this unit is built as C99 with
 * every test build, pedantic warnings as errors. */
#include <swfilter/body_codes.h>
#include <swfilter/swfilter.h>

/* One use of each kind of name, so that a name that is no constant
 * expression in C fails here. */
static const unsigned char kCodeOperandSizes[SW_CODE_COUNT] = {
    [SW_CODE_LINE_RECORD - SW_FIRST_CODE] = SW_LINE_RECORD_SIZE,
    [SW_CODE_PAGE_LAYOUT - SW_FIRST_CODE] = SW_PAGE_LAYOUT_SIZE,
    [SW_CODE_SKIP_92 - SW_FIRST_CODE] = SW_SKIP_92_SIZE,
};

int SwHeadersInC(void) { return kCodeOperandSizes[SW_CODE_LITERAL - SW_FIRST_CODE] + SW_FONT_ENTRY_NAME; }
