// The block as a host sees it from outside, through the library it loaded:
// it knows no ProcBlock, only the byte position that VwGetInfo reports, the
// width of a routine pointer and the order of the slots. 32-bit hosts know
// these positions by heart (table at 3468, user words at 3896 and 3900);
// 64-bit builds move the table to 3472 with 8-byte slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "document_builder.h"
#include "filter_trace.h"
#include "swhost/host_file.h"

namespace {

constexpr size_t kSlotSize = sizeof(SwRoutine);
constexpr bool k32Bit = sizeof(void *) == 4;
constexpr size_t kTableAt = k32Bit ? 3468 : 3472;
constexpr size_t kUser1At = kTableAt + SW_ROUTINE_COUNT * kSlotSize;  // 3896 on 32-bit
constexpr size_t kUser2At = kUser1At + 4;                             // 3900 on 32-bit
static_assert(!k32Bit || (kUser1At == 3896 && kUser2At == 3900), "the positions 32-bit hosts know");

const swhost::FilterEntries &Entries() { return swtest::Filter().entries(); }

uint8_t *BytesOf(ProcBlock *block) { return reinterpret_cast<uint8_t *>(block); }

uint16_t ReportedTablePosition() {
    uint16_t position = 0;
    EXPECT_EQ(Entries().getInfo(&position, SW_INFO_ROUTINE_TABLE), 1u);
    return position;
}

// A block with a reader over `bytes`, set up through the loaded library.
class HostBlock {
public:
    explicit HostBlock(const swdoc::Bytes &bytes) : file_(bytes) {
        block_ = Entries().allocProc();
        Entries().localUp(file_.get(), &reader_, block_);
    }
    ~HostBlock() {
        HostFile *file = nullptr;
        Entries().localDown(reader_, &file);
        Entries().freeProc(block_);
    }
    HostBlock(const HostBlock &) = delete;
    HostBlock &operator=(const HostBlock &) = delete;

    ProcBlock *block() const { return block_; }
    // Installs a routine the way hosts of old did: by writing the pointer.
    void WriteSlot(int slot, SwRoutine routine) {
        std::memcpy(BytesOf(block_) + ReportedTablePosition() + kSlotSize * slot, &routine, kSlotSize);
    }
    uint32_t WordAt(size_t position) const {
        uint32_t word;
        std::memcpy(&word, BytesOf(block_) + position, sizeof word);
        return word;
    }
    void ReadToTheEnd() {
        FileInfo info{};
        Entries().streamOpen(reader_, SW_FILE_TYPE_ID, 0, &info, block_);
        Entries().streamSection(reader_, block_);
        for (int call = 0; call < 100; ++call)
            if (Entries().streamRead(reader_, block_) == SW_END_OF_DOCUMENT) return;
        ADD_FAILURE() << "the document did not end";
    }

private:
    swhost::MemoryHostFile file_;
    ProcBlock *block_ = nullptr;
    StreamBuffer *reader_ = nullptr;
};

std::vector<std::string> calls;

std::string WithUsers(const std::string &call, uint32_t user1, uint32_t user2) {
    return call + " / " + std::to_string(user1) + " " + std::to_string(user2);
}
void SW_CALL RecordChar(int32_t code, uint32_t user1, uint32_t user2) {
    calls.push_back(WithUsers("char " + std::to_string(code), user1, user2));
}
uint32_t SW_CALL RecordBreak(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
    calls.push_back(WithUsers("break " + std::to_string(kind) + " " + std::to_string(zero), user1, user2));
    return 0;
}
void SW_CALL RecordFontTableEnd(uint32_t user1, uint32_t user2) {
    calls.push_back(WithUsers("font table end", user1, user2));
}
void SW_CALL RecordSetting(int32_t selector, int32_t a, int32_t b, int32_t c, uint32_t user1, uint32_t user2) {
    if (selector == SW_SETTING_ALIGNMENT)
        calls.push_back(WithUsers("alignment " + std::to_string(a) + " " + std::to_string(b) + " " +
                                      std::to_string(c),
                                  user1, user2));
}

template <typename Fn>
SwRoutine AsRoutine(Fn fn) {
    return reinterpret_cast<SwRoutine>(fn);
}

TEST(BlockLayoutSeenByHost, InfoItemTwoGivesTheTablePositionOfThisWidth) {
    EXPECT_EQ(ReportedTablePosition(), kTableAt);
}

// One routine at a time, written into its slot: the slots before and after
// routine 104 (which sits between 35 and 36) are where the order says.
TEST(BlockLayoutSeenByHost, ARoutineWrittenIntoItsSlotIsCalled) {
    const swdoc::Bytes document = swdoc::DocumentBuilder().Font(3, "Roman").Text("A").End().Build();
    const struct {
        const char *name;
        int slot;
        SwRoutine routine;
        std::string expected;  // the first call recorded
    } cases[] = {
        {"OutChar (1)", 0, AsRoutine(&RecordChar), "char 65 / 17 4000000000"},
        {"OutBreak (5)", 4, AsRoutine(&RecordBreak), "break 2 0 / 17 4000000000"},
        {"OutFontTableEnd (36)", 36, AsRoutine(&RecordFontTableEnd), "font table end / 17 4000000000"},
        {"OutSetting (99)", 99, AsRoutine(&RecordSetting), "alignment 1 0 0 / 17 4000000000"},
    };
    for (const auto &c : cases) {
        calls.clear();
        HostBlock host(document);
        host.WriteSlot(c.slot, c.routine);
        Entries().setUser(17, 4000000000u, host.block());
        host.ReadToTheEnd();
        ASSERT_FALSE(calls.empty()) << c.name << " in slot " << c.slot << " was never called";
        EXPECT_EQ(calls.front(), c.expected) << c.name << " in slot " << c.slot;
    }
    calls.clear();
}

TEST(BlockLayoutSeenByHost, UserWordsLieRightAfterTheTable) {
    HostBlock host({});
    Entries().setUser(0x11223344u, 0xA5A5F00Du, host.block());
    EXPECT_EQ(host.WordAt(kUser1At), 0x11223344u);
    EXPECT_EQ(host.WordAt(kUser2At), 0xA5A5F00Du);
}

}  // namespace
