// The HostFiles as the filter uses them: read, seek with origins, tell.
#include <swhost/host_file.h>

#include "process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using swhost::HostFileCall;
using swhost::MemoryHostFile;
using swhost::PosixHostFile;

struct ReadResult {
    // What read returned; 0 is success, and reaching the end of the data counts as success too.
    int32_t status;
    std::string bytes;
};

ReadResult Read(HostFile *file, uint32_t count) {
    std::string buffer(count, '\0');
    // 0xBAD is 2989, more than a count of 2048, so a read of that size that left the number unset
    // would come back as an empty string below.
    uint32_t delivered = 0xBAD;
    int32_t status = file->read(file, buffer.data(), count, &delivered);
    // A delivery larger than the request is turned into an empty result. Resizing to it would grow
    // the string with zero bytes the file never gave.
    buffer.resize(delivered <= count ? delivered : 0);
    return {status, buffer};
}

int32_t Seek(HostFile *file, int32_t origin, uint32_t position) { return file->seek(file, origin, position); }

// The position told, or -1 when tell fails.
int64_t Tell(HostFile *file) {
    uint32_t position = 0;
    // The wider signed type keeps the failure mark apart from real positions: 0xFFFFFFFF comes
    // back as 4294967295, not as -1.
    return file->tell(file, &position) == 0 ? static_cast<int64_t>(position) : -1;
}

// Either kind of HostFile over the same bytes, so both meet one contract.
class FileUnderTest {
public:
    virtual ~FileUnderTest() = default;
    // The pointer comes from the object held inside, so a test keeps the FileUnderTest alive for
    // as long as it uses it.
    virtual HostFile *get() = 0;
};

class MemoryFile : public FileUnderTest {
public:
    explicit MemoryFile(const std::string &bytes) : file_(std::vector<uint8_t>(bytes.begin(), bytes.end())) {}
    HostFile *get() override { return file_.get(); }

private:
    MemoryHostFile file_;
};

class DiskFile : public FileUnderTest {
public:
    explicit DiskFile(const std::string &bytes) : file_(PosixHostFile::Open(dir_.Write("file", bytes))) {}
    HostFile *get() override { return file_->get(); }

private:
    // Declared before file_, because members are built in this order and file_ opens a path that
    // dir_ has just written. Destruction runs the other way, so the file goes before its
    // directory.
    swtest::TempDir dir_;
    std::unique_ptr<PosixHostFile> file_;
};

struct FileKind {
    const char *name;
    // A plain function pointer, filled from the MakeFile template, so a kind can be copied about
    // as a test parameter and build a fresh file on request.
    std::unique_ptr<FileUnderTest> (*make)(const std::string &bytes);
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a kind
// would show as raw bytes.
void PrintTo(const FileKind &kind, std::ostream *out) { *out << kind.name; }

class HostFileContract : public testing::TestWithParam<FileKind> {
protected:
    std::unique_ptr<FileUnderTest> Make(const std::string &bytes) { return GetParam().make(bytes); }
};

// Ten bytes in fours come as 4, 4 and 2. After that a read still succeeds but delivers nothing,
// however often it is repeated, and the position stays at 10.
TEST_P(HostFileContract, ReadsInSequenceUntilADeliveryOfZero) {
    auto file = Make("0123456789");
    HostFile *f = file->get();
    EXPECT_EQ(Tell(f), 0);
    for (const char *expected : {"0123", "4567", "89", "", ""}) {
        ReadResult got = Read(f, 4);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.bytes, expected);
    }
    EXPECT_EQ(Tell(f), 10);
}

TEST_P(HostFileContract, EmptyFileDeliversZeroAtOnce) {
    auto file = Make("");
    ReadResult got = Read(file->get(), 2048);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.bytes, "");
}

TEST_P(HostFileContract, SeeksFromStartCurrentAndEnd) {
    const struct {
        int32_t origin;
        // Wide enough to write both -5 and 0xFFFFFFFF in the table. The cast at the call makes -5
        // into 0xFFFFFFFB, which origins 1 and 2 take as signed, while origin 0 takes its offset
        // as unsigned.
        int64_t offset; // passed as its 32-bit pattern
        int32_t status;
        int64_t positionAfter;
        const char *nextTwoBytes;
    } cases[] = {
        {0, 3, 0, 3, "34"},
        {0, 0, 0, 0, "01"},
        {0, 10, 0, 10, ""},
        {0, 25, 0, 25, ""}, // past the end: allowed, reads deliver 0
        {0, 0xFFFFFFFF, 0, 0xFFFFFFFF, ""},
        {1, 2, 0, 7, "78"},
        {1, -5, 0, 0, "01"},
        {1, -6, 1, 5, "56"},
        {2, 0, 0, 10, ""},
        {2, -3, 0, 7, "78"},
        {2, -10, 0, 0, "01"},
        {2, -11, 1, 5, "56"},
        {2, 5, 0, 15, ""},
        {3, 0, 1, 5, "56"},
        {-1, 0, 1, 5, "56"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("origin " + std::to_string(c.origin) + " offset " + std::to_string(c.offset));
        auto file = Make("0123456789");
        HostFile *f = file->get();
        // Starting at 5 tells the origins apart: an offset of 2 from the current position gives 7.
        // It also shows that a refused seek moves nothing: 5 - 6 would be -1, so the status is 1
        // and the next read still gives "56".
        ASSERT_EQ(Seek(f, 0, 5), 0);
        EXPECT_EQ(Seek(f, c.origin, static_cast<uint32_t>(c.offset)), c.status);
        EXPECT_EQ(Tell(f), c.positionAfter);
        ReadResult got = Read(f, 2);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.bytes, c.nextTwoBytes);
    }
}

TEST_P(HostFileContract, RefusesPositionsBeyondWhatTellCanGive) {
    auto file = Make("0123456789");
    HostFile *f = file->get();
    ASSERT_EQ(Seek(f, 0, 0xFFFFFFFF), 0);
    // One past 0xFFFFFFFF needs a 33rd bit. The seek has to fail and stay where it is, since
    // wrapping would silently go back to the start of the data.
    EXPECT_NE(Seek(f, 1, 1), 0);
    EXPECT_EQ(Tell(f), 0xFFFFFFFF);
}

// Gives both classes a maker of the same signature, so that its address fits FileKind::make.
template <typename File>
std::unique_ptr<FileUnderTest> MakeFile(const std::string &bytes) {
    return std::make_unique<File>(bytes);
}

// Runs each HostFileContract test once per kind, with Memory or Posix at the end of its name.
// Tests defined further down are included as well, because GoogleTest pairs tests with parameters
// at start-up.
INSTANTIATE_TEST_SUITE_P(Kinds, HostFileContract,
                         testing::Values(FileKind{"Memory", &MakeFile<MemoryFile>},
                                         FileKind{"Posix", &MakeFile<DiskFile>}),
                         [](const testing::TestParamInfo<FileKind> &info) { return info.param.name; });

// A file larger than the PosixHostFile's buffer, read as the filter reads
// it, with seeks that land inside, before and after what is buffered: every
// read, status and position is the one the bytes themselves give.
TEST_P(HostFileContract, ReadsAcrossTheBufferAsTheBytesThemselves) {
    const size_t size = 2 * PosixHostFile::kBufferSize + 12345;
    std::string bytes(size, '\0');
    // i * 7 alone repeats every 256 bytes, so a read from a wrong block could look right. Adding i
    // / 4096 shifts the pattern by one per block: byte 0 is 0 and byte 4096 is 1.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    std::unique_ptr<FileUnderTest> file = Make(bytes);
    struct Step {
        int32_t seekOrigin; // -1: no seek
        uint32_t seekTo;
        uint32_t readCount;
    };
    const uint32_t buffer = static_cast<uint32_t>(PosixHostFile::kBufferSize);
    const Step steps[] = {
        {-1, 0, 2048},          {0, buffer - 100, 2048},     {-1, 0, 2048},      {0, 10, 2048},
        {1, 5000, 7},           {2, static_cast<uint32_t>(-3000), 2048}, {-1, 0, 2048},
        {0, static_cast<uint32_t>(size + 10), 2048}, {0, buffer * 2 - 1, 2},  {0, 0, 1},
        // Jumps away and back, as a ruler lookup makes them: a read beyond
        // the jump window's end, back into the buffer, and a jump at the end.
        {0, buffer + 100, 2048}, {0, 300, 2048},  {0, buffer + 2148, 2048}, {0, 300, 6000},
        {0, 4000, 2048},         {0, static_cast<uint32_t>(size - 10), 2048},
    };
    // The position worked out by the test itself, without asking the file, so that Tell has
    // something independent to be held against.
    uint64_t position = 0;
    for (const Step &step : steps) {
        if (step.seekOrigin >= 0) {
            ASSERT_EQ(Seek(file->get(), step.seekOrigin, step.seekTo), 0);
            // The step {1, 5000, 7} follows a read that ended at 10 + 2048 = 2058, so it lands on
            // 7058. For origins 1 and 2 the signed cast lets -3000 count back from the base.
            const uint64_t base = step.seekOrigin == 0 ? 0 : step.seekOrigin == 1 ? position : size;
            position = step.seekOrigin == 0 ? step.seekTo : base + static_cast<int32_t>(step.seekTo);
        }
        ASSERT_EQ(Tell(file->get()), static_cast<int64_t>(position));
        ReadResult got = Read(file->get(), step.readCount);
        EXPECT_EQ(got.status, 0);
        // substr throws when it starts past the end, which the seek to size + 10 would cause. Near
        // the end it cuts short by itself: after the read at size - 3000, the next one has 952
        // bytes left.
        const std::string expected = position < size ? bytes.substr(position, step.readCount) : std::string();
        EXPECT_EQ(got.bytes, expected) << "at " << position;
        position += expected.size();
        EXPECT_EQ(Tell(file->get()), static_cast<int64_t>(position));
    }
}

TEST(MemoryHostFile, SwitchedFailuresReportStatusOneAndLeaveThePosition) {
    MemoryHostFile memory({'a', 'b', 'c', 'd'});
    HostFile *f = memory.get();
    ASSERT_EQ(Seek(f, 0, 1), 0);

    memory.FailReads(true);
    EXPECT_EQ(Read(f, 2).status, 1);
    EXPECT_EQ(Read(f, 2).bytes, "");
    memory.FailSeeks(true);
    EXPECT_EQ(Seek(f, 0, 3), 1);
    memory.FailTells(true);
    EXPECT_EQ(Tell(f), -1);

    // The switches go off before the position is looked at, as Tell itself was failing. It is
    // still 1, so neither the failed reads nor the refused seek to 3 moved it.
    memory.FailReads(false);
    memory.FailSeeks(false);
    memory.FailTells(false);
    EXPECT_EQ(Tell(f), 1);
    EXPECT_EQ(Read(f, 2).bytes, "bc");
}

TEST(MemoryHostFile, LimitsEachReadWhenAsked) {
    MemoryHostFile memory({'a', 'b', 'c', 'd', 'e'});
    // The limit is a ceiling: 2048 asked for gives 2, but 1 asked for gives 1. A limit of 0 lifts
    // it, so the last read gets all that remains.
    memory.LimitReadsTo(2);
    EXPECT_EQ(Read(memory.get(), 2048).bytes, "ab");
    EXPECT_EQ(Read(memory.get(), 1).bytes, "c");
    memory.LimitReadsTo(0);
    EXPECT_EQ(Read(memory.get(), 2048).bytes, "de");
}

TEST(MemoryHostFile, LogsEveryCallButNotTheHostsOwnMoves) {
    MemoryHostFile memory({'a', 'b', 'c'});
    HostFile *f = memory.get();
    Read(f, 2048);
    memory.MoveTo(1);
    Tell(f);
    Seek(f, 2, static_cast<uint32_t>(-1));
    memory.FailSeeks(true);
    Seek(f, 0, 0);
    // After the kind, a row holds the origin, the count or offset asked for, the number delivered
    // or told, and the status. MoveTo has no row, yet the Tell after it reports 1.
    const std::vector<HostFileCall> expected = {
        {HostFileCall::kRead, 0, 2048, 3, 0},
        {HostFileCall::kTell, 0, 0, 1, 0},
        {HostFileCall::kSeek, 2, 0xFFFFFFFF, 0, 0},
        {HostFileCall::kSeek, 0, 0, 0, 1},
    };
    EXPECT_EQ(memory.calls(), expected);
    EXPECT_EQ(memory.position(), 2u);
    memory.ClearCalls();
    EXPECT_TRUE(memory.calls().empty());
}

TEST(PosixHostFile, OpenNamesTheFileAndTheReason) {
    swtest::TempDir dir;
    // On Linux a plain open() for reading succeeds on a directory and the error comes at the first
    // read, so the second case needs Open to look further than that call.
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {dir.path() + "/missing.sw", "No such file or directory"},
        {dir.path(), "directory"},
    };
    for (const auto &c : cases) {
        try {
            PosixHostFile::Open(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const swhost::HostFileError &error) {
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

TEST(PosixHostFile, FailedReadDeliversNothing) {
    swtest::TempDir dir;
    std::string path = dir.Write("file", "abc");
    // A write-only descriptor is valid, but read() on it fails, which gives a read error without a
    // broken file.
    PosixHostFile file(open(path.c_str(), O_WRONLY));
    ReadResult got = Read(file.get(), 2048);
    EXPECT_NE(got.status, 0);
    EXPECT_EQ(got.bytes, "");
}

TEST(PosixHostFile, OnAPipeDeliversWhatOneReadGivesAndCannotSeekOrTell) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    PosixHostFile file(ends[0]);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    // The write end is still open, so a second read() to fill up the 2048 would block for good.
    // The call has to return with the 3 bytes it got.
    EXPECT_EQ(Read(file.get(), 2048).bytes, "abc");
    EXPECT_NE(Seek(file.get(), 0, 0), 0);
    EXPECT_EQ(Tell(file.get()), -1);
    // With no writer left the empty pipe reads as ended; while this end was open the next Read
    // would have waited.
    close(ends[1]);
    ReadResult end = Read(file.get(), 2048);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.bytes, "");
}

// Positions are 32 bits: past 4 GiB - 1 they would wrap to the start, so
// the data of a larger file ends there.
TEST(PosixHostFile, EndsTheDataOfAFileOver4GiBAtTheLastPositionItCanTell) {
    swtest::TempDir dir;
    const std::string path = dir.Write("huge", "");
    // truncate makes a sparse file, so the 5 GiB take next to no disk space. Its size in 32 bits
    // would wrap to 1 GiB.
    ASSERT_EQ(swtest::RunProcess({"/usr/bin/truncate", "-s", "5G", path}).exitStatus, 0);
    std::unique_ptr<PosixHostFile> file = PosixHostFile::Open(path);
    ASSERT_EQ(Seek(file->get(), 2, 0), 0);
    EXPECT_EQ(Tell(file->get()), 0xFFFFFFFF);
    ASSERT_EQ(Seek(file->get(), 0, 0xFFFFFFF0), 0);
    ReadResult last = Read(file->get(), 64);
    EXPECT_EQ(last.status, 0);
    // From 0xFFFFFFF0 to 0xFFFFFFFF there are 15 bytes, so a request for 64 stops there, although
    // the file itself goes on.
    EXPECT_EQ(last.bytes, std::string(15, '\0'));
    EXPECT_EQ(Tell(file->get()), 0xFFFFFFFF);
    ReadResult beyond = Read(file->get(), 64);
    EXPECT_EQ(beyond.status, 0);
    EXPECT_EQ(beyond.bytes, "");
}

// An interrupt reaches the filter through its file: the next refill fails,
// which ends the document even where no line ends.
TEST(PosixHostFile, FailsReadsThatNeedTheFileOnceCancelled) {
    swtest::TempDir dir;
    std::unique_ptr<PosixHostFile> file = PosixHostFile::Open(dir.Write("file", std::string(300000, 'a')));
    std::atomic<bool> cancel{false};
    // The file gets the flag's address, so setting it later takes effect on reads of a file
    // already open.
    file->StopWhen(&cancel);
    EXPECT_EQ(Read(file->get(), 1000).bytes, std::string(1000, 'a'));
    cancel = true;
    EXPECT_EQ(Read(file->get(), 1000).bytes, std::string(1000, 'a')) << "what the buffer holds is served";
    ReadResult past = Read(file->get(), PosixHostFile::kBufferSize);
    // The first read filled the buffer and two reads took 1000 bytes each, so this one gets the
    // rest and still no refill. The file has to be longer than the buffer, or the read after this
    // would meet the end of the data instead of the cancellation.
    EXPECT_EQ(past.bytes.size(), PosixHostFile::kBufferSize - 2000);
    ReadResult refill = Read(file->get(), 10);
    EXPECT_NE(refill.status, 0);
    EXPECT_EQ(refill.bytes, "");
}

TEST(PosixHostFile, ReadCarriesOnAfterAnInterruptingSignal) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    PosixHostFile file(ends[0]);
    // Without SA_RESTART a blocked read() fails with EINTR.
    struct sigaction action = {};
    struct sigaction previous = {};
    // The handler does nothing but must exist: the default action of SIGUSR1 ends the process, and
    // an ignored signal would not interrupt read().
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // Taken here, in the thread that will block, as inside the lambda it would name the writer.
    // pthread_kill can then aim the signal at the blocked read.
    pthread_t readingThread = pthread_self();
    std::thread writer([&] {
        // The first pause gives Read time to block before the signal comes; the second leaves it
        // waiting again before there is data.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(readingThread, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)!write(ends[1], "xyz", 3);
    });
    ReadResult got = Read(file.get(), 2048);
    // Joined before the old action is put back, so that the signal cannot arrive when its default
    // would end the process.
    writer.join();
    sigaction(SIGUSR1, &previous, nullptr);
    close(ends[1]);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.bytes, "xyz");
}

} // namespace
