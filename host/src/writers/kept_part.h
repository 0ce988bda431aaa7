// A part written at the end of a package whose pieces come while the body
// is written (the style definitions of odt, the CSS of epub): kept in
// memory up to a bound and beyond it in an unnamed temporary file, so that
// a document of ever new styles does not grow memory.
#ifndef SWHOST_KEPT_PART_H
#define SWHOST_KEPT_PART_H

#include "byte_sink.h"

#include <cstdio>
#include <string>

namespace swhost {

class KeptPart final : public ByteSink {
public:
    static constexpr size_t kInMemory = 256 * 1024;

    KeptPart() = default;
    ~KeptPart();
    KeptPart(const KeptPart &) = delete;
    KeptPart &operator=(const KeptPart &) = delete;

    // Throws std::runtime_error when the temporary file cannot be made or written.
    void Write(const char *data, size_t size) override;
    using ByteSink::Write;
    // Everything kept, in order, to `sink`.
    void CopyTo(ByteSink &sink);

private:
    std::string memory_;
    std::FILE *file_ = nullptr; // what went beyond the memory bound, in order
};

} // namespace swhost

#endif
