// The host library's release as it was built. A program compares it with
// SWFILTER_VERSION_STRING, the release of the headers it was compiled with.
#ifndef SWHOST_VERSION_H
#define SWHOST_VERSION_H

namespace swhost {

// "MAJOR.MINOR.PATCH", as the header's SWFILTER_VERSION_STRING.
const char *Version();

} // namespace swhost

#endif
