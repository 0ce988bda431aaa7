#include "swhost/digest.h"

#include "../common/hex_digits.h"

#include <algorithm>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#elif defined(SWHOST_HAVE_LIBCRYPTO)
#include <openssl/evp.h>
#else
#include <cstring>
#endif

namespace swhost {

#ifdef _WIN32
// CNG: a reusable hash object, duplicated to read the digest midway.
struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    State() {
        if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
            BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0)
            throw std::runtime_error("the system offers no SHA-256");
    }
    ~State() {
        if (hash != nullptr)
            BCryptDestroyHash(hash);
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(const void *data, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
        BCryptHashData(state_->hash, const_cast<PUCHAR>(bytes), piece, 0);
        bytes += piece;
        size -= piece;
    }
}

std::array<uint8_t, 32> Sha256::Digest() const {
    std::array<uint8_t, 32> digest{};
    BCRYPT_HASH_HANDLE copy = nullptr;
    if (BCryptDuplicateHash(state_->hash, &copy, nullptr, 0, 0) != 0)
        throw std::runtime_error("SHA-256 failed");
    BCryptFinishHash(copy, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(copy);
    return digest;
}
#elif !defined(SWHOST_HAVE_LIBCRYPTO)
// FIPS 180-4 in plain C++, for a machine without libcrypto's headers: the
// host then builds from a compiler alone, at some speed lost.
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

} // namespace

struct Sha256::State {
    uint32_t hash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block[64] = {};
    size_t held = 0;    // bytes in block
    uint64_t total = 0; // bytes fed

    void Compress(const uint8_t *data) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(data[4 * i]) << 24 | static_cast<uint32_t>(data[4 * i + 1]) << 16 |
                   static_cast<uint32_t>(data[4 * i + 2]) << 8 | data[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4], f = hash[5], g = hash[6],
                 h = hash[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                                kRound[i] + w[i];
            const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const uint32_t add[8] = {a, b, c, d, e, f, g, h};
        for (int i = 0; i < 8; ++i)
            hash[i] += add[i];
    }

    void Feed(const uint8_t *bytes, size_t size) {
        total += size;
        while (size > 0) {
            if (held == 0 && size >= 64) {
                Compress(bytes);
                bytes += 64;
                size -= 64;
                continue;
            }
            const size_t piece = std::min<size_t>(64 - held, size);
            std::memcpy(block + held, bytes, piece);
            held += piece;
            bytes += piece;
            size -= piece;
            if (held == 64) {
                Compress(block);
                held = 0;
            }
        }
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(const void *data, size_t size) { state_->Feed(static_cast<const uint8_t *>(data), size); }

std::array<uint8_t, 32> Sha256::Digest() const {
    State last = *state_; // padded apart, so Update may go on
    const uint64_t bits = last.total * 8;
    uint8_t padding[72] = {0x80};
    const size_t zeros = (last.held < 56 ? 56 : 120) - last.held;
    for (int i = 0; i < 8; ++i)
        padding[zeros + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    last.Feed(padding, zeros + 8);
    std::array<uint8_t, 32> digest{};
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<uint8_t>(last.hash[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}
#else
struct Sha256::State {
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    State() {
        if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("libcrypto offers no SHA-256");
    }
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(const void *data, size_t size) { EVP_DigestUpdate(state_->context, data, size); }

std::array<uint8_t, 32> Sha256::Digest() const {
    std::array<uint8_t, 32> digest{};
    // The digest of the bytes so far comes from a copy, so Update may go on.
    EVP_MD_CTX *copy = EVP_MD_CTX_new();
    if (copy == nullptr || EVP_MD_CTX_copy_ex(copy, state_->context) != 1 ||
        EVP_DigestFinal_ex(copy, digest.data(), nullptr) != 1) {
        EVP_MD_CTX_free(copy);
        throw std::runtime_error("SHA-256 failed");
    }
    EVP_MD_CTX_free(copy);
    return digest;
}
#endif

std::string Sha256::Hex() const {
    std::string hex;
    for (uint8_t byte : Digest()) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    return hex;
}

} // namespace swhost
