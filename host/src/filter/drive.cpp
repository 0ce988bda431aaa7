/*
 * Instantiates the shared drive template for receivers passed as a Sink.
 */
#include "drive_with.h"

namespace swhost {

DriveResult Drive(const FilterLibrary &filter, HostFile *file, Sink &sink, const DriveOptions &options) {
    return detail::DriveWith(filter, file, sink, options);
}

} // namespace swhost
