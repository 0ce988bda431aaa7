/*
 * Takes the one operand byte, so reading resumes just after it.
 */
#include "format/printer_font.h"

namespace swfilter {

void ReadFontSwitch(ReadContext &rc) { GetByte(rc.reader); }

}  // namespace swfilter
