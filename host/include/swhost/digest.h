// SHA-256 of a byte stream, for outputs that identify their input.
#ifndef SWHOST_DIGEST_H
#define SWHOST_DIGEST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace swhost {

// Feed the bytes in any number of Update calls; Hex gives the digest of all
// bytes so far and may be called at any point, Update may follow it.
class Sha256 {
public:
    Sha256();

    void Update(const void *data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

    std::array<uint8_t, 32> Digest() const;
    // The digest as 64 lowercase hexadecimal digits.
    std::string Hex() const;

private:
    void Compress(const uint8_t *block);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{}; // bytes of a block not yet compressed
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};

} // namespace swhost

#endif
