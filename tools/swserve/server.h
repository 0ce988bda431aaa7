// The HTTP side: the routes, the spooling of uploads, the hand-over to a
// worker and the streaming of its output; SIGTERM drains it.
#ifndef SWSERVE_SERVER_H
#define SWSERVE_SERVER_H

#include "settings.h"

#include <string>

namespace swserve {

// Serves until SIGTERM or SIGINT, then finishes what is in flight; the
// status to exit with. `program` is this program's path, for the workers.
int RunServer(const Settings &settings, const std::string &program);

} // namespace swserve

#endif
