// An unnamed file in TMPDIR (or /tmp), removed when its descriptor closes:
// where the host keeps what it cannot hold in memory (a pipe's input for the
// filter to seek in, a package being written).
#ifndef SWHOST_UNNAMED_FILE_H
#define SWHOST_UNNAMED_FILE_H

#include <string>

namespace swhost {

// The descriptor, open for reading and writing; -1 with errno set when none
// can be made. `folder`, when given, is set to where it was sought.
int OpenUnnamedFile(std::string *folder = nullptr);

} // namespace swhost

#endif
