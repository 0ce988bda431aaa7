// Identification alone, over arbitrary bytes: the verdict must agree with
// itself. A document has no finding, a damaged file or a non-document at
// least one, every finding lies within the file, and the same bytes give
// the same verdict whether they are read at once or in pieces of any size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "swfilter/swfilter.h"
#include "swhost/identify.h"

namespace {

// The bytes after the first, delivered at most `piece` bytes a read.
struct PieceFile {
    HostFile file;
    const uint8_t *bytes;
    uint32_t size, position, piece;
};

int32_t SW_CALL Read(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
    auto *f = reinterpret_cast<PieceFile *>(self);
    const uint32_t n = std::min({count, f->piece, f->size - f->position});
    std::memcpy(dest, f->bytes + f->position, n);
    f->position += n;
    *delivered = n;
    return 0;
}

int32_t SW_CALL Seek(HostFile *self, int32_t origin, uint32_t position) {
    auto *f = reinterpret_cast<PieceFile *>(self);
    const uint64_t base = origin == 2 ? f->size : 0;
    if (base + position > f->size)
        return 1;
    f->position = static_cast<uint32_t>(base + position);
    return 0;
}

int32_t SW_CALL Tell(HostFile *self, uint32_t *position) {
    *position = reinterpret_cast<PieceFile *>(self)->position;
    return 0;
}

bool Same(const swhost::Identification &a, const swhost::Identification &b) {
    if (a.verdict != b.verdict || a.size != b.size || a.findings.size() != b.findings.size())
        return false;
    for (size_t i = 0; i < a.findings.size(); ++i)
        if (a.findings[i].offset != b.findings[i].offset || a.findings[i].reason != b.findings[i].reason)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t *bytes = data + 1;
    const uint32_t length = static_cast<uint32_t>(size - 1);
    const swhost::Identification once = swhost::IdentifyBytes(bytes, length);

    if (once.size != length)
        abort();
    if (once.intact() != once.findings.empty())
        abort(); // a document has no finding; anything else has its reason
    if (once.intact() && std::find(bytes, bytes + length, 0xEE) == bytes + length)
        abort(); // no document without its end code
    for (const swhost::IdentifyFinding &finding : once.findings)
        if (finding.offset > length || finding.reason.empty())
            abort();
    if (once.Describe().rfind(once.intact() ? "document" : once.verdict == swhost::Verdict::kDamaged
                                                                  ? "damaged document: "
                                                                  : "not a document: ",
                              0) != 0)
        abort();

    // The same bytes again, and through a file read in pieces of 1 to 256 bytes.
    if (!Same(once, swhost::IdentifyBytes(bytes, length)))
        abort();
    PieceFile file{{nullptr, &Read, nullptr, &Seek, &Tell}, bytes, length, 0, static_cast<uint32_t>(data[0]) + 1};
    if (!Same(once, swhost::Identify(&file.file)) || file.position != 0)
        abort();
    return 0;
}
