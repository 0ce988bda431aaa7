// SHA-256 of a byte stream, for outputs that identify their input. The
// system's implementation does the work (OpenSSL's libcrypto; CNG on
// Windows), with the processor's SHA instructions where it has them; a
// build without libcrypto has none.
#ifndef SWHOST_DIGEST_H
#define SWHOST_DIGEST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace swhost {

// Feed the bytes in any number of Update calls; Digest and Hex give the
// digest of all bytes so far and may be called at any point, Update may
// follow them.
class Sha256 {
public:
    // Whether this build has it: one without libcrypto has none, and the
    // constructor throws std::runtime_error.
    static bool Available();

    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void Update(const void *data, size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }

    std::array<uint8_t, 32> Digest() const;
    // The digest as 64 lowercase hexadecimal digits.
    std::string Hex() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace swhost

#endif
