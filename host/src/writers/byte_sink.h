// Where the word-processor writers put their bytes: a zip member being
// written, or a part kept until the end of the document.
#ifndef SWHOST_BYTE_SINK_H
#define SWHOST_BYTE_SINK_H

#include <cstddef>
#include <string_view>

namespace swhost {

class ByteSink {
public:
    virtual void Write(const char *data, size_t size) = 0;
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

protected:
    ~ByteSink() = default;
};

} // namespace swhost

#endif
