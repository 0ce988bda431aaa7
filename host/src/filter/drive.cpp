#include "drive_with.h"

namespace swhost {

thread_local detail::Session *detail::tCurrentSession SWHOST_SESSION_TLS_MODEL = nullptr;

DriveResult Drive(const FilterLibrary &filter, HostFile *file, Sink &sink, const DriveOptions &options) {
    return detail::DriveWith(filter, file, sink, options);
}

} // namespace swhost
