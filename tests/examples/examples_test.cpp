// The example documents that the build composes from examples/*.swsrc,
// converted by the built swconv: each trace must be the one checked in,
// tests/examples/NAME.trace (in the form of a conformance fixture, whose
// `# args:` apply), or, where the trace runs to megabytes, the SHA-256 and
// line count in tests/examples/NAME.digest.
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// SHA-256 as FIPS 180-4 gives it, in lowercase hexadecimal: the digest files
// are written with the ordinary sha256sum.
std::string Sha256Hex(const std::string &data) {
    static constexpr std::array<uint32_t, 64> k = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

    std::string message = data;
    const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    message.push_back(static_cast<char>(0x80));
    while (message.size() % 64 != 56) message.push_back('\0');
    for (int shift = 56; shift >= 0; shift -= 8) message.push_back(static_cast<char>(bits >> shift));

    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::array<uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 4; ++j)
                w[i] = (w[i] << 8) | static_cast<uint8_t>(message[block + 4 * i + j]);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::array<uint32_t, 8> v = h;
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
            const uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const uint32_t t1 = v[7] + s1 + choice + k[i] + w[i];
            const uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
            const uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            std::rotate(v.rbegin(), v.rbegin() + 1, v.rend());
            v[4] += t1;
            v[0] = t1 + s0 + majority;
        }
        for (int i = 0; i < 8; ++i) h[i] += v[i];
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint32_t word : h)
        for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(kHex[(word >> shift) & 15]);
    return hex;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// NAME.digest: comment lines starting with '#', then "sha256 HEX",
// "lines N" (of the trace) and "document-bytes N" (of the composed file).
struct Digest {
    std::string sha256;
    long long lines = -1;
    long long documentBytes = -1;
};

Digest ParseDigest(const std::string &text) {
    Digest digest;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "sha256") words >> digest.sha256;
        else if (key == "lines") words >> digest.lines;
        else if (key == "document-bytes") words >> digest.documentBytes;
        else ADD_FAILURE() << "unknown line in a digest file: " << line;
    }
    return digest;
}

long long CountLines(const std::string &text) {
    return static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> ExampleNames() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::string(SWTEST_SOURCE_DIR) + "/examples", error))
        if (entry.path().extension() == ".swsrc") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Sha256, GivesTheStandardDigests) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks: the length no longer fits after the padding of the first.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

class Examples : public testing::TestWithParam<std::string> {};

TEST_P(Examples, TraceIsTheOneCheckedIn) {
    const std::string name = GetParam();
    const std::string expectedDir = SWTEST_EXAMPLES_EXPECTED;
    const std::string document = std::string(SWTEST_EXAMPLE_DOCUMENTS) + "/" + name + ".sw";
    const std::string tracePath = expectedDir + "/" + name + ".trace";
    const std::string digestPath = expectedDir + "/" + name + ".digest";
    ASSERT_TRUE(std::filesystem::exists(document)) << "the build did not compose " << document;
    const bool hasTrace = std::filesystem::exists(tracePath);
    ASSERT_NE(hasTrace, std::filesystem::exists(digestPath))
        << "examples/" << name << ".swsrc needs one of tests/examples/" << name << ".trace and "
        << name << ".digest";

    std::vector<std::string> command = {SWTEST_SWCONV, "--library", SWTEST_FILTER_LIBRARY, "--to", "trace"};
    swtest::Fixture fixture;
    if (hasTrace) {
        fixture = swtest::ParseFixture(expectedDir, name, ReadFile(tracePath));
        ASSERT_EQ(fixture.problem, "") << tracePath;
        ASSERT_EQ(fixture.sourcePath, expectedDir + "/" + name + ".swsrc")
            << tracePath << ": an example's document is the one the build composed; '# source:' does not apply";
        command.insert(command.end(), fixture.args.begin(), fixture.args.end());
    }
    command.push_back(document);
    const swtest::ProcessResult converted = swtest::RunProcess(command);
    ASSERT_EQ(converted.exitStatus, 0) << "swconv: " << converted.Describe() << "\n" << converted.err;

    if (hasTrace) {
        const std::string difference = swtest::DescribeDifference(fixture.expected, converted.out);
        if (!difference.empty()) ADD_FAILURE() << tracePath << ": " << difference;
        return;
    }
    const Digest expected = ParseDigest(ReadFile(digestPath));
    const Digest actual{Sha256Hex(converted.out), CountLines(converted.out),
                        static_cast<long long>(std::filesystem::file_size(document))};
    EXPECT_EQ(actual.documentBytes, expected.documentBytes) << digestPath << ": the composed document";
    EXPECT_EQ(actual.lines, expected.lines) << digestPath << ": the trace's line count";
    EXPECT_EQ(actual.sha256, expected.sha256)
        << digestPath << ": the trace changed. Read the new trace through before taking its values "
        << "(the rule is written in the digest file).";
}

INSTANTIATE_TEST_SUITE_P(Descriptions, Examples, testing::ValuesIn(ExampleNames()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
