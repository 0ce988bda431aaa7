// SHA-256 against the published test vectors.
#include <swhost/digest.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Each call works on a fresh digest fed in one go, so its result can stand as the reference for
// input fed in pieces.
std::string HexOf(const std::string &bytes) {
    swhost::Sha256 digest;
    digest.Update(bytes);
    return digest.Hex();
}

TEST(Sha256, MatchesTheKnownVectors) {
    EXPECT_EQ(HexOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HexOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length no longer fits the first padding block.
    EXPECT_EQ(HexOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding falls into a block of its
    // own.
    EXPECT_EQ(HexOf(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    std::string bytes;
    // The cast wraps at 256 and 7 is odd, so the pattern repeats after 256 bytes and neighbouring
    // 64-byte blocks differ.
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7);
    const std::string whole = HexOf(bytes);
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        swhost::Sha256 digest;
        // substr cuts the last piece short: with pieces of 63, the sixteenth holds 55 bytes.
        for (size_t at = 0; at < bytes.size(); at += piece)
            digest.Update(bytes.substr(at, piece));
        EXPECT_EQ(digest.Hex(), whole) << "pieces of " << piece;
    }
    // Hex in the middle leaves the running digest alone.
    swhost::Sha256 digest;
    digest.Update("ab");
    EXPECT_EQ(digest.Hex(), HexOf("ab"));
    digest.Update("c");
    EXPECT_EQ(digest.Hex(), HexOf("abc"));
}

} // namespace
