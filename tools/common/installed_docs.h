#pragma once

#include <string>

namespace swtools {

// The tools' texts name their documentation as docs/PAGE.md, the folder of
// the sources. An installed tool names the installed pages instead: `text`
// with each "docs/" replaced by the documentation folder of the tool's own
// prefix (/usr/share/doc/swconv/ for /usr/bin/swconv), where that folder
// exists; otherwise `text` as it is.
std::string WithInstalledDocs(std::string text);

} // namespace swtools
