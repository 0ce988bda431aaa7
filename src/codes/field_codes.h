// Field codes in header and footer text, introduced by '%'.
#pragma once

#include "base/read_context.h"

namespace swfilter {

// Called for a '%' of header/footer text. true when the bytes after it
// formed a field code, which has been taken and acted on; false when the
// '%' is an ordinary character and the reader stands right after it.
bool ReadFieldCode(ReadContext &rc);

}  // namespace swfilter
