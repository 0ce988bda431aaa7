/*
 * Computes SHA-256 over bytes that arrive in pieces and gives the result as 32 raw bytes or as hex
 * text. The preprocessor picks one of three backends: CNG on Windows, libcrypto where the build
 * has it, or a stub whose constructor throws. Update feeds the running hash held in state_, Digest
 * finishes a duplicate of it, and Hex formats what Digest returns, whichever backend is built.
 * Available tells beforehand whether construction can work at all in this build.
 */
#include "swhost/digest.h"

#include "../common/hex_digits.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#elif defined(SWHOST_HAVE_LIBCRYPTO)
#include <openssl/evp.h>
#endif

namespace swhost {

#ifdef _WIN32
bool Sha256::Available() { return true; }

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
        // The hash object goes first, as it was created from the provider closed after it.
        if (hash != nullptr)
            BCryptDestroyHash(hash);
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
// Defaulted here, where State is complete, because deleting it through state_ needs the full
// definition.
Sha256::~Sha256() = default;

void Sha256::Update(const void *data, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        // CNG takes a 32-bit length, so a larger size_t must be split: 2.5 GiB goes in as pieces
        // of 1, 1 and 0.5 GiB.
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
// Built without libcrypto (a machine with a compiler alone): no digest.
struct Sha256::State {};

bool Sha256::Available() { return false; }
// Throwing here means no object ever exists for the empty Update and Digest below to act on.
Sha256::Sha256() { throw std::runtime_error("this build has no SHA-256 (it needs libcrypto: libssl-dev)"); }
Sha256::~Sha256() = default;
void Sha256::Update(const void *, size_t) {}
std::array<uint8_t, 32> Sha256::Digest() const { return {}; }
#else
bool Sha256::Available() { return true; }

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
        // Freeing a null context does nothing, so this also covers a failed allocation.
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
        // High half first: 0xA5 takes entry 10, then entry 5, and 32 bytes make 64 characters.
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    return hex;
}

} // namespace swhost
