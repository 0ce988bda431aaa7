/*
 * Instantiates the drive template for receivers handled as a plain Sink.
 */
#include "drive_with.h"

namespace swhost {

DriveResult Drive(const FilterLibrary &filter, HostFile *file, Sink &sink, const DriveOptions &options) {
    return detail::DriveWith(filter, file, sink, options);
}

// Inside, *this is statically a Sink, whatever the derived type.
DriveResult Sink::DriveFrom(const FilterLibrary &filter, HostFile *file, const DriveOptions &options) {
    return Drive(filter, file, *this, options);
}

} // namespace swhost
