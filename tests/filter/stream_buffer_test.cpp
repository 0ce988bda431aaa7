// The reader over the host's file: refills, the host calls each one costs,
// the end of data, and the skip, tell and seek operations built on GetByte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/stream_buffer.h"
#include "scripted_host_file.h"

namespace {

using swfilter::CreateStreamBuffer;
using swfilter::GetByte;
using swfilter::GetWord;
using swfilter::ReleaseStreamBuffer;
using swfilter::SeekStream;
using swfilter::SkipBytes;
using swfilter::SkipUntil;
using swfilter::TellStream;
using swfilter::UngetByte;
using swtest::HostCall;
using swtest::PositionedBytes;
using swtest::ReadCall;
using swtest::ScriptedHostFile;
using swtest::SeekCall;
using swtest::TellCall;
using Calls = std::vector<HostCall>;

// Runs the buffered reader against a scripted host file that records its calls, and checks bytes,
// positions and calls after each operation. A Reader sets up the host first and the buffer over
// it; a test then takes bytes, makes the host move or fail where the case needs it, and compares
// what follows. Recorded calls are compared as a whole list, so a test clears the log just before
// the step it measures. The end mark 0xFFFF lies outside the byte range, which keeps a real 0xFF
// distinct from the end of data.
constexpr uint16_t kEnd = 0xFFFF;

// A reader over a scripted host file, released at the end of the test.
struct Reader {
    // The limit caps what one host read delivers, not what the buffer asks for. The default lies
    // far above a block, so reads bring full blocks of 2048 while the file lasts.
    explicit Reader(std::vector<uint8_t> content, uint32_t bytesPerRead = UINT32_MAX)
        : host(std::move(content)) {
        host.DeliverAtMost(bytesPerRead);
        buffer = CreateStreamBuffer(host.file());
    }
    // A destructor's body runs before the members are destroyed, so the buffer is released while
    // the host it reads from still exists.
    ~Reader() { ReleaseStreamBuffer(buffer); }

    StreamBuffer &stream() { return *buffer; }
    // Expected values come from the host's content without passing through the buffer. The
    // position must lie inside that content.
    uint8_t at(size_t position) const { return host.content()[position]; }
    // Requires n real bytes. A fatal assertion leaves only this helper, so after a failure here
    // the calling test still goes on.
    void Take(size_t n) {
        for (size_t i = 0; i < n; ++i) ASSERT_NE(GetByte(*buffer), kEnd) << "byte " << i;
    }

    ScriptedHostFile host;
    StreamBuffer *buffer = nullptr;
};

TEST(StreamBufferLife, StartsAtZeroWithoutAskingTheHostAndGivesTheFileBack) {
    ScriptedHostFile host(PositionedBytes(10));
    StreamBuffer *reader = CreateStreamBuffer(host.file());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(TellStream(*reader), 0u);
    // Creating the buffer costs no host call; the first tell and read come with the first refill.
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(ReleaseStreamBuffer(reader), host.file());
}

// ---- Refills ----------------------------------------------------------------

TEST(StreamBufferRefill, OneByteMoreThanABlockComesWithASecondRead) {
    Reader r(PositionedBytes(2049));
    for (size_t i = 0; i < 2048; ++i) ASSERT_EQ(GetByte(r.stream()), r.at(i)) << "byte " << i;
    EXPECT_EQ(r.host.calls(), (Calls{TellCall(0), ReadCall(2048)}));

    r.host.ClearCalls();
    EXPECT_EQ(GetByte(r.stream()), r.at(2048));
    // The count in ReadCall is what the host delivered: a whole block was asked for, but only one
    // byte was left.
    EXPECT_EQ(r.host.calls(), (Calls{TellCall(2048), ReadCall(1)}));
    EXPECT_EQ(TellStream(r.stream()), 2049u);
}

class StreamBufferShortReads : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StreamBufferShortReads, EveryByteArrivesWithOneReadPerDelivery) {
    const uint32_t bytesPerRead = GetParam();
    const size_t size = 5000;
    Reader r(PositionedBytes(size), bytesPerRead);
    for (size_t i = 0; i < size; ++i) {
        ASSERT_EQ(GetByte(r.stream()), r.at(i)) << "byte " << i;
        ASSERT_EQ(TellStream(r.stream()), i + 1);
    }
    // A host willing to give 4096 bytes still delivers 2048 at most, because no more is asked for.
    const uint32_t perRead = std::min<uint32_t>(bytesPerRead, 2048);
    // The division rounds up: at 7 bytes a read, (5000 + 6) / 7 gives 715 reads, the last bringing
    // 2 bytes. At 2047, 2048 and 4096 it gives 3.
    EXPECT_EQ(r.host.CountOf(HostCall::kRead), (size + perRead - 1) / perRead);
    EXPECT_EQ(r.host.CountOf(HostCall::kTell), r.host.CountOf(HostCall::kRead));
    EXPECT_EQ(r.host.CountOf(HostCall::kSeek), 0u) << "the file never moved";
    for (const HostCall &call : r.host.calls())
        if (call.kind == HostCall::kRead) {
            EXPECT_EQ(call.count, 2048u) << "always a whole block asked";
        }

    r.host.ClearCalls();
    EXPECT_EQ(GetByte(r.stream()), kEnd);
    // A short read is not taken as the end. The reader asks once more, and the read that delivers
    // nothing gives the end mark.
    EXPECT_EQ(r.host.calls(), (Calls{TellCall(size), ReadCall(0)}));
}

INSTANTIATE_TEST_SUITE_P(BytesPerRead, StreamBufferShortReads,
                         ::testing::Values(1u, 7u, 2047u, 2048u, 4096u));

TEST(StreamBufferRefill, EachRefillTellsThenReadsWhileTheFileStaysPut) {
    Reader r(PositionedBytes(100), 7);
    // At 7 bytes a read, 15 bytes need three refills: the third starts at 14, and 6 of its bytes
    // stay in the buffer.
    r.Take(15);
    EXPECT_EQ(r.host.calls(), (Calls{TellCall(0), ReadCall(7), TellCall(7), ReadCall(7),
                                     TellCall(14), ReadCall(7)}));
}

struct MovedFileCase {
    std::string name;
    size_t takenBeforeMove;  // 0: before the first refill; else inside the first block
    uint32_t movedTo;
    // The full list in order, so a needless seek fails the case just as a missing one does.
    Calls expectedRefill;
};

class StreamBufferMovedFile : public ::testing::TestWithParam<MovedFileCase> {};

TEST_P(StreamBufferMovedFile, RefillSeeksBackToWhereTheContentsEndedOnlyWhenMoved) {
    const MovedFileCase &c = GetParam();
    Reader r(PositionedBytes(5000));
    r.Take(c.takenBeforeMove);
    // The host's position changes without the buffer being told. Loaded bytes are still served, so
    // the move first matters at the next refill.
    r.host.MovePosition(c.movedTo);
    // With nothing taken the buffer is empty and its contents end at 0. With 1 byte taken the
    // first block is loaded, and 2047 more use it up without a host call, which puts the refill at
    // 2048.
    const size_t refillAt = c.takenBeforeMove == 0 ? 0 : 2048;
    r.Take(refillAt - c.takenBeforeMove);

    r.host.ClearCalls();
    EXPECT_EQ(GetByte(r.stream()), r.at(refillAt));
    EXPECT_EQ(r.host.calls(), c.expectedRefill);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBufferMovedFile,
    ::testing::Values(
        MovedFileCase{"BeforeTheFirstRead", 0, 500, {TellCall(500), SeekCall(0, 0), ReadCall(2048)}},
        MovedFileCase{"Forward", 1, 4000, {TellCall(4000), SeekCall(0, 2048), ReadCall(2048)}},
        MovedFileCase{"Backward", 1, 0, {TellCall(0), SeekCall(0, 2048), ReadCall(2048)}},
        MovedFileCase{"BackToWhereTheContentsEnded", 1, 2048, {TellCall(2048), ReadCall(2048)}}),
    [](const auto &info) { return info.param.name; });

TEST(StreamBufferRefill, RefusedTellsDoNotStopTheReading) {
    Reader r(PositionedBytes(3000), 7);
    // The 3000 bytes at 7 a read need 429 refills, each with a refused tell. Only the bytes are
    // checked, not which calls a refill makes in this state.
    r.host.FailTells(true);
    for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(GetByte(r.stream()), r.at(i)) << "byte " << i;
    EXPECT_EQ(GetByte(r.stream()), kEnd);
}

TEST(StreamBufferUnget, TakesBackTheByteJustTaken) {
    Reader r(PositionedBytes(5000));
    r.Take(10);
    UngetByte(r.stream());
    EXPECT_EQ(TellStream(r.stream()), 9u);
    EXPECT_EQ(GetByte(r.stream()), r.at(9));

    // The byte a refill returned can go back too, and comes again without a read.
    r.Take(2048 - 10);
    // The position was 10 and another 2038 bytes used up the first block, so this call is the one
    // that refills.
    EXPECT_EQ(GetByte(r.stream()), r.at(2048));
    UngetByte(r.stream());
    EXPECT_EQ(TellStream(r.stream()), 2048u);
    r.host.ClearCalls();
    EXPECT_EQ(GetByte(r.stream()), r.at(2048));
    EXPECT_TRUE(r.host.calls().empty());
}

// ---- End of data --------------------------------------------------------------

TEST(StreamBufferEnd, EmptyFileGivesTheEndMarkAndCountsIt) {
    Reader r({});
    EXPECT_EQ(GetByte(r.stream()), kEnd);
    // The end mark counts like a byte taken, so a file of 0 bytes reaches position 1.
    EXPECT_EQ(TellStream(r.stream()), 1u);
    EXPECT_EQ(r.host.calls(), (Calls{TellCall(0), ReadCall(0)}));
}

TEST(StreamBufferEnd, EveryGetByteAtTheEndAsksTheHostAgainAndCounts) {
    Reader r(PositionedBytes(10));
    r.Take(10);
    for (uint32_t k = 1; k <= 5; ++k) {
        r.host.ClearCalls();
        EXPECT_EQ(GetByte(r.stream()), kEnd);
        EXPECT_EQ(r.host.calls(), (Calls{TellCall(10), ReadCall(0)}));
        EXPECT_EQ(TellStream(r.stream()), 10 + k);
    }
    // Five end marks after 10 bytes make position 15. An end mark is taken back like a byte, which
    // gives 14, and the next GetByte meets the end again.
    UngetByte(r.stream());
    EXPECT_EQ(TellStream(r.stream()), 14u);
    EXPECT_EQ(GetByte(r.stream()), kEnd);
    EXPECT_EQ(TellStream(r.stream()), 15u);
}

TEST(StreamBufferEnd, PositionStopsGrowingAtTheCountFloorButTheHostIsStillAsked) {
    Reader r(PositionedBytes(3));
    r.Take(3);
    // The 3 bytes and 32768 end marks reach position 32771. Further end marks leave it there,
    // though each still costs a host read.
    for (int i = 0; i < 32768; ++i) ASSERT_EQ(GetByte(r.stream()), kEnd);
    EXPECT_EQ(TellStream(r.stream()), 3u + 32768u);

    r.host.ClearCalls();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(GetByte(r.stream()), kEnd);
    EXPECT_EQ(TellStream(r.stream()), 3u + 32768u);
    EXPECT_EQ(r.host.CountOf(HostCall::kRead), 100u);

    // A single step back gives 32770, so the 100 end marks met at the floor were not counted
    // anywhere.
    UngetByte(r.stream());
    EXPECT_EQ(TellStream(r.stream()), 3u + 32767u);
}

class StreamBufferReadFailure : public ::testing::TestWithParam<size_t> {};

TEST_P(StreamBufferReadFailure, CountsAsTheEndOfData) {
    // The values 0 and 2048 both leave nothing loaded, so the next GetByte must read. After 10
    // bytes, say, it would be served from the block and the failure would not show.
    const size_t goodBytes = GetParam();
    Reader r(PositionedBytes(5000));
    r.Take(goodBytes);
    // The scripted host claims a full block on failure: only the status may count.
    r.host.FailReads(true);
    EXPECT_EQ(GetByte(r.stream()), kEnd);
    EXPECT_EQ(TellStream(r.stream()), goodBytes + 1);
    EXPECT_EQ(GetByte(r.stream()), kEnd);
    EXPECT_EQ(TellStream(r.stream()), goodBytes + 2);
}

INSTANTIATE_TEST_SUITE_P(GoodBytesBefore, StreamBufferReadFailure, ::testing::Values(0u, 2048u));

// ---- GetWord ------------------------------------------------------------------

struct WordCase {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t bytesPerRead;
    uint16_t expected;
};

class StreamBufferGetWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(StreamBufferGetWord, LowByteFirstAndMissingBytesCountAsFF) {
    const WordCase &c = GetParam();
    Reader r(c.bytes, c.bytesPerRead);
    // GetWord has no end mark of its own. One byte 0x34 gives 0xFF34, and an empty file gives
    // 0xFFFF just as two real 0xFF bytes do, so a caller can't tell those two apart.
    EXPECT_EQ(GetWord(r.stream()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBufferGetWord,
    ::testing::Values(WordCase{"LittleEndian", {0x34, 0x12}, 2048, 0x1234},
                      WordCase{"SplitAcrossTwoReads", {0x34, 0x12}, 1, 0x1234},
                      WordCase{"BothBytesMissing", {}, 2048, 0xFFFF},
                      WordCase{"HighByteMissing", {0x34}, 2048, 0xFF34},
                      WordCase{"RealFFBytes", {0xFF, 0xFF}, 2048, 0xFFFF}),
    [](const auto &info) { return info.param.name; });

// ---- SkipBytes ----------------------------------------------------------------

struct SkipCase {
    std::string name;
    size_t fileSize;
    uint32_t bytesPerRead;
    size_t takenFirst;
    int16_t n;
    // 1 when the skip ran its course, which includes a zero or negative n that takes nothing;
    // 0xFFFF when the end came first.
    uint16_t expectedResult;
    // The skip stops at the first end mark and counts it. With 100 bytes, 10 taken and n 32767,
    // the position is 101 rather than 32777.
    uint32_t expectedPosition;
};

class StreamBufferSkipBytes : public ::testing::TestWithParam<SkipCase> {};

TEST_P(StreamBufferSkipBytes, TakesNBytes) {
    const SkipCase &c = GetParam();
    Reader r(PositionedBytes(c.fileSize), c.bytesPerRead);
    r.Take(c.takenFirst);
    // Taking the first bytes may already have cost host calls, so only the growth from here on
    // counts.
    const size_t callsBefore = r.host.calls().size();

    EXPECT_EQ(SkipBytes(r.stream(), c.n), c.expectedResult);
    EXPECT_EQ(TellStream(r.stream()), c.expectedPosition);
    if (c.n <= 0) {
        EXPECT_EQ(r.host.calls().size(), callsBefore) << "nothing taken, nothing read";
    }
    if (c.expectedPosition < c.fileSize) {
        EXPECT_EQ(GetByte(r.stream()), r.at(c.expectedPosition));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBufferSkipBytes,
    ::testing::Values(
        SkipCase{"Zero", 100, 2048, 5, 0, 1, 5},
        SkipCase{"ZeroBeforeAnyRead", 100, 2048, 0, 0, 1, 0},
        SkipCase{"Negative", 100, 2048, 5, -1, 1, 5},
        SkipCase{"MostNegative", 100, 2048, 5, INT16_MIN, 1, 5},
        SkipCase{"InsideTheContents", 5000, 2048, 1, 100, 1, 101},
        SkipCase{"ToTheEndOfTheContents", 5000, 2048, 1, 2047, 1, 2048},
        SkipCase{"OneMoreThanTheContentsHold", 5000, 2048, 1, 2048, 1, 2049},
        SkipCase{"AcrossARefill", 5000, 2048, 1, 3000, 1, 3001},
        SkipCase{"AcrossShortReads", 5000, 7, 0, 3000, 1, 3000},
        SkipCase{"TheWholeFile", 100, 2048, 0, 100, 1, 100},
        // The byte that met the end counts as taken, as every GetByte there does.
        SkipCase{"EndOfDataFirst", 100, 2048, 0, 101, 0xFFFF, 101},
        SkipCase{"EndOfDataLongBeforeN", 100, 7, 10, INT16_MAX, 0xFFFF, 101}),
    [](const auto &info) { return info.param.name; });

// ---- SkipUntil ----------------------------------------------------------------

struct SkipUntilCase {
    std::string name;
    std::vector<uint8_t> bytes;
    uint32_t bytesPerRead;
    uint16_t value;
    uint16_t expectedResult;
    // The match itself is taken: {1, 2, 3, 0xDA, 5, 0xDA} stops at 4. Without a match the end mark
    // counts too, so 3 bytes give 4 and an empty file gives 1.
    uint32_t expectedPosition;
};

// markAt must be below size, as the index is not checked. With the mark at 2500 and 7 bytes a
// read, the match is the second byte of the refill that starts at 2499.
std::vector<uint8_t> ZerosWithMarkAt(size_t size, size_t markAt, uint8_t mark) {
    std::vector<uint8_t> bytes(size, 0);
    bytes[markAt] = mark;
    return bytes;
}

class StreamBufferSkipUntil : public ::testing::TestWithParam<SkipUntilCase> {};

TEST_P(StreamBufferSkipUntil, StopsJustAfterTheFirstMatch) {
    const SkipUntilCase &c = GetParam();
    Reader r(c.bytes, c.bytesPerRead);
    EXPECT_EQ(SkipUntil(r.stream(), c.value), c.expectedResult);
    EXPECT_EQ(TellStream(r.stream()), c.expectedPosition);
    if (c.expectedPosition < c.bytes.size()) {
        EXPECT_EQ(GetByte(r.stream()), c.bytes[c.expectedPosition]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBufferSkipUntil,
    ::testing::Values(
        SkipUntilCase{"Found", {1, 2, 3, 0xDA, 5, 0xDA}, 2048, 0xDA, 1, 4},
        SkipUntilCase{"FoundAtTheFirstByte", {0xDA, 5}, 2048, 0xDA, 1, 1},
        SkipUntilCase{"FoundZero", {1, 0, 2}, 2048, 0, 1, 2},
        SkipUntilCase{"FoundAfterRefills", ZerosWithMarkAt(3000, 2500, 0xDA), 7, 0xDA, 1, 2501},
        SkipUntilCase{"FoundAsTheLastByte", {1, 2, 0xDA}, 2048, 0xDA, 1, 3},
        SkipUntilCase{"NotFound", {1, 2, 3}, 2048, 0xDA, 0xFFFF, 4},
        SkipUntilCase{"EmptyFile", {}, 2048, 0xDA, 0xFFFF, 1}),
    [](const auto &info) { return info.param.name; });

// ---- SeekStream ---------------------------------------------------------------

struct SeekCase {
    std::string name;
    size_t takenFirst;
    uint32_t position;
    // What decides is whether the target lies in the loaded contents, not where the host stands.
    // After the first block a seek to 2048 calls the host although it is already there, and an
    // empty buffer calls it even for 0.
    Calls expectedCalls;
    uint32_t expectedTarget;
};

class StreamBufferSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(StreamBufferSeek, LandsOnTheTargetCallingTheHostOnlyOutsideTheContents) {
    const SeekCase &c = GetParam();
    const size_t size = 5000;
    Reader r(PositionedBytes(size));
    r.Take(c.takenFirst);
    r.host.ClearCalls();

    EXPECT_EQ(SeekStream(r.stream(), c.position), 0);
    // This comparison must come before the GetByte below, which may refill and add calls of its
    // own.
    EXPECT_EQ(r.host.calls(), c.expectedCalls);
    EXPECT_EQ(TellStream(r.stream()), c.expectedTarget);
    // The condition keeps at() from being called with 6000 in a file of 5000 bytes. That seek
    // succeeds, and the end shows only at the next GetByte.
    EXPECT_EQ(GetByte(r.stream()), c.expectedTarget < size ? r.at(c.expectedTarget) : kEnd);
}

// With 5000 bytes, 1 taken means the contents are 0..2047; 2049 taken, 2048..4095.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBufferSeek,
    ::testing::Values(
        SeekCase{"InsideForward", 1, 1000, {}, 1000},
        SeekCase{"InsideBackToTheFirstByte", 100, 0, {}, 0},
        SeekCase{"InsideTheLastByte", 1, 2047, {}, 2047},
        SeekCase{"OnePastTheContents", 1, 2048, {SeekCall(0, 2048)}, 2048},
        SeekCase{"BeforeTheContents", 2049, 10, {SeekCall(0, 10)}, 10},
        SeekCase{"NothingLoadedYet", 0, 0, {SeekCall(0, 0)}, 0},
        SeekCase{"PastTheEndOfTheFile", 1, 6000, {SeekCall(0, 6000)}, 6000}),
    [](const auto &info) { return info.param.name; });

// The contents are dropped all the same; the next refill, with the host
// cooperating again, starts at the target.
TEST(StreamBufferRefusedSeek, GivesTheEndMarkAndLeavesTheBufferEmptyAtTheTarget) {
    Reader r(PositionedBytes(5000));
    r.Take(1);
    r.host.ClearCalls();
    r.host.FailSeeks(true);

    EXPECT_EQ(SeekStream(r.stream(), 3000), kEnd);
    EXPECT_EQ(r.host.calls(), (Calls{SeekCall(0, 3000)}));
    // The position is the requested one despite the refusal, so the return value is what tells a
    // caller about it.
    EXPECT_EQ(TellStream(r.stream()), 3000u);

    r.host.FailSeeks(false);
    r.host.ClearCalls();
    EXPECT_EQ(GetByte(r.stream()), r.at(3000));
    // The refused seek left the host at 2048, where the first block ended, while the buffer stands
    // at 3000. The tell reveals the difference, the seek is made again, and the read brings the
    // remaining 5000 - 3000 = 2000 bytes.
    EXPECT_EQ(r.host.calls(), (Calls{TellCall(2048), SeekCall(0, 3000), ReadCall(2000)}));
}

}  // namespace
