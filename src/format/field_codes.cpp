/*
 * Answers false for every field code and takes no bytes from the reader.
 */
#include "format/field_codes.h"

namespace swfilter {

bool ReadFieldCode(ReadContext &) { return false; }

}  // namespace swfilter
