/*
 * Returns the version string that the build supplies as a macro.
 */
#include "swhost/version.h"

namespace swhost {

const char *Version() { return SWHOST_VERSION; }

} // namespace swhost
