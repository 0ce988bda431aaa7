// The exported entry points a host sees first: the entry table, the
// information items, the document block and its saved position, and the
// host output routine table, which hosts may also fill by writing pointers
// at the byte position that VwGetInfo reports.
#include <gtest/gtest.h>

#include <swfilter/swfilter.h>

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "scripted_host_file.h"
#include "base/proc_block.h"

namespace {

using swtest::ScriptedHostFile;
using Bytes = std::vector<uint8_t>;

constexpr bool k64Bit = sizeof(void *) == 8;
// 32-bit hosts know the table at 3468; 64-bit builds put it on the next
// 8-byte boundary with pointer-sized slots.
constexpr size_t kRoutineTable = k64Bit ? 3472 : 3468;
// 107 slots lie between the start of the table and the first user word: 3468 + 107 * 4 = 3896 with
// 4-byte pointers, 3472 + 107 * 8 = 4328 with 8-byte ones. The numbers are written out rather than
// computed, so a shift in the block's layout shows up as a failure.
constexpr size_t kUser1 = k64Bit ? 4328 : 3896;
constexpr size_t kUser2 = k64Bit ? 4332 : 3900;

// Entries have different signatures, so they are cast to one pointer type in order to be stored
// and compared. A pointer cast this way must be cast back to its real type before it is called.
template <typename Fn>
SwEntry AsEntry(Fn fn) {
    return reinterpret_cast<SwEntry>(fn);
}
template <typename Fn>
SwRoutine AsRoutine(Fn fn) {
    return reinterpret_cast<SwRoutine>(fn);
}
// The no-op entry doubles as the filler of the routine table, so an empty slot is recognised by
// comparing it with this address, not with null.
const SwRoutine kNoOp = AsRoutine(&VwDoSpecial);

uint8_t *BytesOf(ProcBlock *block) { return reinterpret_cast<uint8_t *>(block); }

// Asks the filter for the position on each use instead of taking kRoutineTable, so the slot
// helpers go where a host following VwGetInfo would go. The constant itself is checked by the case
// for selector 2.
uint16_t RoutineTableOffset() {
    uint16_t offset = 0;
    VwGetInfo(&offset, SW_INFO_ROUTINE_TABLE);
    return offset;
}

// The routine in a slot of the table, read as a host would: at a byte offset.
SwRoutine RoutineInSlot(ProcBlock *block, int slot) {
    // The slot is reached by byte arithmetic and copied with memcpy, so no pointer of another type
    // is read through the block. Slot 4, for example, is at 3468 + 16 = 3484 on 32-bit and 3472 +
    // 32 = 3504 on 64-bit.
    SwRoutine routine;
    std::memcpy(&routine, BytesOf(block) + RoutineTableOffset() + sizeof(SwRoutine) * slot,
                sizeof routine);
    return routine;
}
// Goes past VwSetSoRtn, so the pointer lands in the table exactly as given. A null stays a null
// here, while VwSetSoRtn would store the no-op in its place.
void WriteRoutineToSlot(ProcBlock *block, int slot, SwRoutine routine) {
    std::memcpy(BytesOf(block) + RoutineTableOffset() + sizeof(SwRoutine) * slot, &routine,
                sizeof routine);
}

// Routine numbers in table order: 104 was wedged in after 35.
std::vector<int> NumbersInSlotOrder() {
    // Because of the wedge a slot is not simply number - 1. Numbers 1 to 35 are in slots 0 to 34,
    // 104 is in slot 35, 36 to 103 are in the slots of the same number, and 105 to 107 are in
    // slots 104 to 106. That makes 35 + 1 + 68 + 3 = 107.
    std::vector<int> order;
    for (int n = 1; n <= 35; ++n) order.push_back(n);
    order.push_back(104);
    for (int n = 36; n <= 103; ++n) order.push_back(n);
    for (int n = 105; n <= 107; ++n) order.push_back(n);
    return order;
}

// A document block with its reader, set up as a host does it.
struct OpenDocument {
    explicit OpenDocument(Bytes content = {}) : host(std::move(content)) {
        block = VwAllocProc();
        // This resets every slot to the no-op, so a test has to install its routines after the
        // constructor has run.
        VwLocalUp(host.file(), &reader, block);
    }
    // The reader is taken down while the block and the host file still exist: the members are
    // destroyed after this body has run. The file handed back is dropped, as it belongs to the
    // host member.
    ~OpenDocument() {
        HostFile *file = nullptr;
        VwLocalDown(reader, &file);
        VwFreeProc(block);
    }

    ScriptedHostFile host;
    ProcBlock *block = nullptr;
    StreamBuffer *reader = nullptr;
};

// ---- VwGetRtns ----------------------------------------------------------------

struct EntryTableCase {
    // What the host claims as the length of its table. It is not a limit on what is written: for
    // any count below 18 the first eighteen positions are still filled, so a host's table needs
    // room for at least those.
    uint16_t count;
    size_t positionsWritten;

    // GoogleTest prints parameters through this operator, so a failing case is named by its
    // numbers instead of a dump of its bytes.
    friend std::ostream &operator<<(std::ostream &out, const EntryTableCase &c) {
        return out << "count " << c.count << ", " << c.positionsWritten << " positions written";
    }
};

// Parameterised tests run under the name Counts/EntryTable, which is why plain TEST cases can use
// the suite name EntryTable as well.
class EntryTable : public ::testing::TestWithParam<EntryTableCase> {};

TEST_P(EntryTable, WritesTheFirstEighteenAndMoreOnlyForLongerTables) {
    const EntryTableCase &c = GetParam();
    // Must differ from null as well as from the real entries, since null is one of the values
    // written. Only then can a position set to null be told from one that was left alone.
    const SwEntry sentinel = reinterpret_cast<SwEntry>(static_cast<uintptr_t>(0x5E5E5E5E));
    const SwEntry noOp = AsEntry(&VwDoSpecial);
    // Positions 14, 17 and 18 hold the no-op, and 15, 16 and 19 to 21 are null. A host finds
    // entries by position, so the order here is part of the interface.
    const std::array<SwEntry, SW_ENTRY_COUNT> expected = {
        AsEntry(&VwStreamOpen), AsEntry(&VwStreamSection), AsEntry(&VwStreamRead),
        AsEntry(&VwStreamTell), AsEntry(&VwStreamSeek),    AsEntry(&VwGetInfo),
        AsEntry(&VwGetData),    AsEntry(&VwSetData),       AsEntry(&VwLocalUp),
        AsEntry(&VwLocalDown),  AsEntry(&VwAllocProc),     AsEntry(&VwFreeProc),
        AsEntry(&VwSetUser),    AsEntry(&VwSetSoRtn),      noOp,
        nullptr,                nullptr,                   noOp,
        noOp,                   nullptr,                   nullptr,
        nullptr};
    // Two positions more than the longest table, so that a large count such as 65535 is caught if
    // it makes the filter write past the last entry.
    std::array<SwEntry, SW_ENTRY_COUNT + 2> table;
    table.fill(sentinel);

    VwGetRtns(table.data(), c.count);

    for (size_t i = 0; i < table.size(); ++i) {
        if (i < c.positionsWritten) {
            EXPECT_EQ(table[i], expected[i]) << "position " << i;
        } else {
            EXPECT_EQ(table[i], sentinel) << "position " << i << " must stay as the host left it";
        }
    }
}

// The counts sit on both sides of each step: 18 positions up to a count of 18, 19 from a count of
// 19, and 22 from a count of 22. A count of 21 still gives 19, so the last three positions come
// together or not at all.
INSTANTIATE_TEST_SUITE_P(Counts, EntryTable,
                         ::testing::Values(EntryTableCase{0, 18}, EntryTableCase{17, 18},
                                           EntryTableCase{18, 18}, EntryTableCase{19, 19},
                                           EntryTableCase{21, 19}, EntryTableCase{22, 22},
                                           EntryTableCase{23, 22}, EntryTableCase{65535, 22}),
                         [](const auto &info) { return "Count" + std::to_string(info.param.count); });

TEST(EntryTable, FurtherNamesOfTheNoOpAreTheSameEntry) {
    EXPECT_EQ(AsEntry(&VwGetSectionData), AsEntry(&VwDoSpecial));
    EXPECT_EQ(AsEntry(&VwSetSectionData), AsEntry(&VwDoSpecial));
    EXPECT_EQ(AsEntry(&VwStreamClose), AsEntry(&VwDoSpecial));
    EXPECT_EQ(AsEntry(&VwStreamReadRecord), AsEntry(&VwDoSpecial));
}

// ---- VwGetInfo ----------------------------------------------------------------

template <typename T>
Bytes NativeBytes(T value) {
    // Expected items are built from a value of the item's own type, which fixes both the width and
    // the byte order of the machine. On a little-endian machine the 16-bit 1010 (0x03F2) becomes
    // F2 03.
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The length of the expected bytes is itself part of the expectation: the test requires everything
// after them to be unchanged. An item given the wrong integer type in the list therefore fails
// even if its value is 0.
struct InfoCase {
    uint16_t selector;
    Bytes expected;
};

// Not zero, because several items have the value 0 and a zero written too far would otherwise go
// unseen.
constexpr uint8_t kUntouched = 0xCD;
using InfoBuffer = std::array<uint8_t, 32>;

InfoBuffer UntouchedBuffer() {
    InfoBuffer buffer;
    buffer.fill(kUntouched);
    return buffer;
}

class InfoItem : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoItem, WritesExactlyItsBytes) {
    const InfoCase &c = GetParam();
    InfoBuffer buffer = UntouchedBuffer();
    EXPECT_EQ(VwGetInfo(buffer.data(), c.selector), 1u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + c.expected.size()), c.expected);
    for (size_t i = c.expected.size(); i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], kUntouched) << "byte " << i << " written past the item";
}

// The build date and time differ from build to build, so they are not in this list; their form is
// checked by separate tests below.
INSTANTIATE_TEST_SUITE_P(
    Selectors, InfoItem,
    ::testing::Values(InfoCase{1, NativeBytes<uint16_t>(88)},
                      InfoCase{2, NativeBytes<uint16_t>(kRoutineTable)},
                      InfoCase{3, NativeBytes<uint16_t>(0)}, InfoCase{4, NativeBytes<uint16_t>(400)},
                      InfoCase{5, NativeBytes<uint16_t>(440)}, InfoCase{6, NativeBytes<uint16_t>(1)},
                      // One file type only: a single word.
                      InfoCase{7, NativeBytes<uint16_t>(1010)},
                      InfoCase{10, NativeBytes<uint16_t>(0)}, InfoCase{11, NativeBytes<uint16_t>(0)},
                      InfoCase{12, NativeBytes<uint32_t>(0x12345678)},
                      InfoCase{13, NativeBytes<uint32_t>(0)}),
    [](const auto &info) { return "Selector" + std::to_string(info.param.selector); });

// The selector 2 case fixes the number that hosts rely on, and this one ties the reported number
// to the real member. Moving rtns within ProcBlock breaks one of the two, whichever way the
// reported value is changed.
TEST(InfoItem, RoutineTablePositionIsWhereTheTableReallyIs) {
    ProcBlock *block = VwAllocProc();
    EXPECT_EQ(RoutineTableOffset(), offsetof(ProcBlock, rtns));
    VwFreeProc(block);
}

// isdigit is undefined for negative values other than EOF, and plain char may be signed, hence the
// cast.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

TEST(InfoItem, BuildDateIsMonthDayYearAndNul) {
    InfoBuffer buffer = UntouchedBuffer();
    ASSERT_EQ(VwGetInfo(buffer.data(), SW_INFO_BUILD_DATE), 1u);
    const std::string text(reinterpret_cast<const char *>(buffer.data()), 11);
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const size_t month = months.find(text.substr(0, 3));
    // The remainder check rejects a match that straddles two names: "anF" is found at position 1,
    // which is no multiple of 3, while "Feb" is found at 3.
    EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << text;
    EXPECT_EQ(text[3], ' ') << text;
    EXPECT_TRUE((text[4] == ' ' || IsDigit(text[4])) && IsDigit(text[5])) << text;  // " 5" or "30"
    EXPECT_EQ(text[6], ' ') << text;
    EXPECT_TRUE(IsDigit(text[7]) && IsDigit(text[8]) && IsDigit(text[9]) && IsDigit(text[10])) << text;
    // Eleven characters of text put the NUL at index 11, so the item takes 12 bytes and index 12
    // must be unchanged.
    EXPECT_EQ(buffer[11], 0);
    EXPECT_EQ(buffer[12], kUntouched);
}

TEST(InfoItem, BuildTimeIsHoursMinutesSecondsAndNul) {
    InfoBuffer buffer = UntouchedBuffer();
    ASSERT_EQ(VwGetInfo(buffer.data(), SW_INFO_BUILD_TIME), 1u);
    const std::string text(reinterpret_cast<const char *>(buffer.data()), 8);
    for (size_t i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(IsDigit(text[i])) << text;
    EXPECT_EQ(text[2], ':') << text;
    EXPECT_EQ(text[5], ':') << text;
    EXPECT_LE(std::stoi(text.substr(0, 2)), 23) << text;
    EXPECT_LE(std::stoi(text.substr(3, 2)), 59) << text;
    // 60 is accepted to leave room for a leap second.
    EXPECT_LE(std::stoi(text.substr(6, 2)), 60) << text;
    EXPECT_EQ(buffer[8], 0);
    EXPECT_EQ(buffer[9], kUntouched);
}

TEST(InfoItem, UnknownSelectorsGiveZeroAndWriteNothing) {
    // 0 and 14 lie just outside the known selectors. 0x8000 and 0xFFFF would turn negative if the
    // selector were treated as a signed 16-bit number, and could then slip under an upper limit.
    for (uint16_t selector : {0, 14, 15, 255, 0x8000, 0xFFFF}) {
        InfoBuffer buffer = UntouchedBuffer();
        EXPECT_EQ(VwGetInfo(buffer.data(), selector), 0u) << "selector " << selector;
        EXPECT_EQ(buffer, UntouchedBuffer()) << "selector " << selector;
    }
}

// ---- The block and its saved position -------------------------------------------

using SaveBytes = std::array<uint8_t, SW_SAVEAREA_SIZE + 1>;  // one byte more to catch overruns

// The buffer is filled beforehand, so after a correct call the 88 saved bytes are followed by one
// byte that still has the fill value.
SaveBytes SavedPosition(ProcBlock *block) {
    SaveBytes bytes;
    bytes.fill(kUntouched);
    VwGetData(bytes.data(), block);
    return bytes;
}

TEST(DocumentBlock, FreshBlockIsAllZeroAndSoIsItsSavedPosition) {
    ProcBlock *block = VwAllocProc();
    ASSERT_NE(block, nullptr);
    // The comparison stops before memHandle, because the allocation records its handle there and
    // that is not zero. Members placed after it are not covered.
    const Bytes contents(BytesOf(block), BytesOf(block) + offsetof(ProcBlock, memHandle));
    EXPECT_EQ(contents, Bytes(contents.size(), 0));

    SaveBytes expected{};  // 88 zero bytes
    expected[SW_SAVEAREA_SIZE] = kUntouched;
    EXPECT_EQ(SavedPosition(block), expected);
    VwFreeProc(block);
}

TEST(DocumentBlock, StreamOpenMakesTheSavedPositionNonZero) {
    OpenDocument doc;
    FileInfo info{};
    VwStreamOpen(doc.reader, SW_FILE_TYPE_ID, 0, &info, doc.block);

    // Only the character size is not zero after opening a fresh block.
    swfilter::SaveArea expected;
    // The areas are compared with memcmp, padding included, so the whole struct is cleared by
    // memset before its one member is set.
    std::memset(&expected, 0, sizeof expected);
    expected.charSize = 100;
    SaveBytes saved = SavedPosition(doc.block);
    EXPECT_EQ(std::memcmp(saved.data(), &expected, SW_SAVEAREA_SIZE), 0);
}

TEST(DocumentBlock, StreamOpenWritesTheFormatIntoTheFileInfoAndKeepsItsFirstWord) {
    OpenDocument doc;
    FileInfo info;
    info.hostWord = 0xCAFEF00D;
    info.formatTag = 0;
    // Filling the name with 'x' shows where writing stops: "SmartWare II" is 12 characters, its
    // NUL is at index 12, and index 13 must still be 'x'.
    std::memset(info.formatName, 'x', sizeof info.formatName);
    EXPECT_EQ(VwStreamOpen(doc.reader, SW_FILE_TYPE_ID, 0, &info, doc.block), 0);
    EXPECT_EQ(info.hostWord, 0xCAFEF00Du);
    EXPECT_EQ(info.formatTag, 0x00010100u);
    EXPECT_EQ(std::memcmp(info.formatName, "SmartWare II", 13), 0);
    EXPECT_EQ(info.formatName[13], 'x') << "the name is 13 bytes with its NUL";
    EXPECT_TRUE(doc.host.calls().empty()) << "opening reads nothing";
}

TEST(DocumentBlock, SetDataThenGetDataGivesTheSameBytesAndTouchesNothingElse) {
    ProcBlock *block = VwAllocProc();
    std::array<uint8_t, SW_SAVEAREA_SIZE> pattern;
    // Multiplying by 7, an odd number, gives 88 different byte values (1, 8, 15 and so on), so
    // bytes that were shifted, swapped or left out cannot match by chance.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 1);

    VwSetData(pattern.data(), block);

    SaveBytes saved = SavedPosition(block);
    EXPECT_EQ(std::memcmp(saved.data(), pattern.data(), pattern.size()), 0);
    EXPECT_EQ(saved[SW_SAVEAREA_SIZE], kUntouched);
    // The block is fresh and so zero at this place, which makes any byte copied beyond the saved
    // position visible.
    EXPECT_EQ(BytesOf(block)[SW_SAVEAREA_SIZE], 0) << "the byte after the saved position";
    VwFreeProc(block);
}

TEST(DocumentBlock, FreeProcOfNullDoesNothing) { VwFreeProc(nullptr); }

TEST(DocumentBlock, FreeProcDoesNothingWhenTheRecordedHandleIsZero) {
    ProcBlock *block = VwAllocProc();
    std::array<uint8_t, SW_SAVEAREA_SIZE> pattern;
    pattern.fill(0x5A);
    VwSetData(pattern.data(), block);
    swfilter::BlockHandle handle = block->memHandle;
    // The handle is kept aside and put back at the end; without it the last VwFreeProc would do
    // nothing either and the block would leak.
    block->memHandle = nullptr;

    VwFreeProc(block);

    // Still ours: a freed block would have been reused by the allocator.
    SaveBytes saved = SavedPosition(block);
    EXPECT_EQ(std::memcmp(saved.data(), pattern.data(), pattern.size()), 0);
    block->memHandle = handle;
    VwFreeProc(block);
}

TEST(DocumentBlock, LocalUpAndDownHandTheHostFileBack) {
    ScriptedHostFile host;
    ProcBlock *block = VwAllocProc();
    StreamBuffer *reader = nullptr;
    VwLocalUp(host.file(), &reader, block);
    ASSERT_NE(reader, nullptr);

    HostFile *file = nullptr;
    VwLocalDown(reader, &file);
    EXPECT_EQ(file, host.file());
    // Neither setting the reader up nor taking it down may call into the host file. The file is
    // handed back just as it was given.
    EXPECT_TRUE(host.calls().empty());
    VwFreeProc(block);
}

TEST(DocumentBlock, LocalDownOfANullReaderStoresNull) {
    ScriptedHostFile host;
    // Starts out as a real pointer, so that the null found afterwards must have been stored by the
    // call.
    HostFile *file = host.file();
    VwLocalDown(nullptr, &file);
    EXPECT_EQ(file, nullptr);
}

// ---- The host output routine table ---------------------------------------------

void SW_CALL MarkerRoutine() {}
// Used for its address alone. None of the tests that install it reads a document, so it does not
// matter that its signature fits no slot.
const SwRoutine kMarker = AsRoutine(&MarkerRoutine);

TEST(RoutineTable, EachNumberInstallsIntoItsSlotAndNullPutsTheNoOpBack) {
    OpenDocument doc;
    const std::vector<int> order = NumbersInSlotOrder();
    ASSERT_EQ(order.size(), 107u);
    for (int slot = 0; slot < 107; ++slot) {
        const int number = order[slot];
        VwSetSoRtn(static_cast<int16_t>(number), kMarker, doc.block);
        // Every slot is checked after each installation, so a routine that also lands in a second
        // slot is found. Number 104, for instance, must appear in slot 35 and not in slot 103.
        for (int other = 0; other < 107; ++other)
            ASSERT_EQ(RoutineInSlot(doc.block, other), other == slot ? kMarker : kNoOp)
                << "routine " << number << ", slot " << other;

        // Besides checking null, this empties the table again. The next round relies on it, as it
        // expects the no-op everywhere except in its own slot.
        VwSetSoRtn(static_cast<int16_t>(number), nullptr, doc.block);
        ASSERT_EQ(RoutineInSlot(doc.block, slot), kNoOp) << "routine " << number;
    }
}

TEST(RoutineTable, NumbersOutsideOneTo107ChangeNothing) {
    OpenDocument doc;
    // With a marker in slot 0 the table is not all no-op, so a bad number that wrongly resets that
    // slot is noticed as well.
    VwSetSoRtn(SW_OUT_CHAR, kMarker, doc.block);
    const Bytes before(BytesOf(doc.block), BytesOf(doc.block) + sizeof(ProcBlock));
    for (int16_t number : {0, -1, 108, 32767, -32768}) {
        VwSetSoRtn(number, kMarker, doc.block);
        VwSetSoRtn(number, nullptr, doc.block);
        EXPECT_EQ(Bytes(BytesOf(doc.block), BytesOf(doc.block) + sizeof(ProcBlock)), before)
            << "routine number " << number;
    }
}

TEST(RoutineTable, LocalUpResetsEverySlotToTheNoOp) {
    ScriptedHostFile host;
    ProcBlock *block = VwAllocProc();
    // The slots are written directly, before VwLocalUp, so that each one holds something the reset
    // has to replace.
    for (int slot = 0; slot < 107; ++slot) WriteRoutineToSlot(block, slot, kMarker);

    StreamBuffer *reader = nullptr;
    VwLocalUp(host.file(), &reader, block);
    for (int slot = 0; slot < 107; ++slot) EXPECT_EQ(RoutineInSlot(block, slot), kNoOp) << slot;

    HostFile *file = nullptr;
    VwLocalDown(reader, &file);
    VwFreeProc(block);
}

TEST(RoutineTable, UserWordsFollowTheTable) {
    OpenDocument doc;
    VwSetUser(0x11223344, 0xA5A5F00D, doc.block);
    uint32_t user1 = 0, user2 = 0;
    std::memcpy(&user1, BytesOf(doc.block) + kUser1, 4);
    std::memcpy(&user2, BytesOf(doc.block) + kUser2, 4);
    EXPECT_EQ(user1, 0x11223344u);
    EXPECT_EQ(user2, 0xA5A5F00Du);
    EXPECT_EQ(kUser1, RoutineTableOffset() + 107 * sizeof(SwRoutine));
}

// ---- Routines installed either way, seen through a tiny document -----------------

// A document with no font table: the 200-byte file header, the prelude
// marker, a prelude length of 0 (one prelude byte follows), then the body.
Bytes DocumentWithBody(const Bytes &body) {
    Bytes doc(200, 0x00);
    doc.push_back(0xDA);
    doc.push_back(0x00);
    doc.push_back(0x00);
    // The body begins at offset 203, after the 200 header bytes, the marker and two zero bytes.
    doc.insert(doc.end(), body.begin(), body.end());
    return doc;
}
// The byte that ends a body, not to be confused with SW_END_OF_DOCUMENT, the result of
// VwStreamRead. Reaching it sends a break of kind 2 before the read returns.
constexpr uint8_t kEndOfDocument = 0xEE;

// Routines are plain functions that receive no object, so they find their log through this
// pointer. It must point to a live vector whenever a logging routine can be called, as LogCall
// does not check it.
std::vector<std::string> *routineLog = nullptr;

// "<name> <code> user <user1>,<user2>": a routine's call with the user words it was given.
void LogCall(const char *name, int32_t code, uint32_t user1, uint32_t user2) {
    routineLog->push_back(std::string(name) + " " + std::to_string(code) + " user " + std::to_string(user1) + "," +
                          std::to_string(user2));
}

void SW_CALL LogChar(int32_t code, uint32_t user1, uint32_t user2) { LogCall("char", code, user1, user2); }
uint32_t SW_CALL LogBreak(int32_t kind, int32_t zero, uint32_t, uint32_t) {
    routineLog->push_back("break " + std::to_string(kind) + "," + std::to_string(zero));
    // Zero tells the filter to go on, which lets a single VwStreamRead reach the end of the
    // document.
    return 0;
}

enum class Install { kBySetSoRtn, kByWritingTheSlot };

struct ReadResult {
    std::vector<std::string> calls;
    uint16_t result;
};

// Installs OutChar, and OutBreak when one is given, then opens, starts and
// reads the document once.
ReadResult ReadDocument(const Bytes &content, Install how, bool installBreak,
                        SwRoutine breakRoutine = AsRoutine(&LogBreak)) {
    ReadResult read{{}, 0};
    // Points into the local result, so it is set back to null before the function returns.
    routineLog = &read.calls;
    OpenDocument doc(content);
    // Both ways of installing come after doc is built, since its VwLocalUp would wipe them. Slots
    // 0 and 4 are the places of numbers 1 and 5, OutChar and OutBreak.
    if (how == Install::kBySetSoRtn) {
        VwSetSoRtn(SW_OUT_CHAR, AsRoutine(&LogChar), doc.block);
        if (installBreak) VwSetSoRtn(SW_OUT_BREAK, breakRoutine, doc.block);
    } else {
        WriteRoutineToSlot(doc.block, 0, AsRoutine(&LogChar));
        if (installBreak) WriteRoutineToSlot(doc.block, 4, breakRoutine);
    }
    VwSetUser(7, 9, doc.block);
    FileInfo info{};
    VwStreamOpen(doc.reader, SW_FILE_TYPE_ID, 0, &info, doc.block);
    VwStreamSection(doc.reader, doc.block);
    read.result = VwStreamRead(doc.reader, doc.block);
    routineLog = nullptr;
    return read;
}

TEST(RoutineTable, WritingAPointerIntoTheSlotActsLikeSetSoRtn) {
    const Bytes document = DocumentWithBody({'A', kEndOfDocument});
    const ReadResult bySetSoRtn = ReadDocument(document, Install::kBySetSoRtn, true);
    const ReadResult byWriting = ReadDocument(document, Install::kByWritingTheSlot, true);

    // 'A' is code 65 and carries the user words 7 and 9. The end marker then gives the break of
    // kind 2.
    const std::vector<std::string> expected = {"char 65 user 7,9", "break 2,0"};
    EXPECT_EQ(bySetSoRtn.calls, expected);
    EXPECT_EQ(byWriting.calls, expected);
    EXPECT_EQ(bySetSoRtn.result, SW_END_OF_DOCUMENT);
    EXPECT_EQ(byWriting.result, SW_END_OF_DOCUMENT);
}

// The no-op entry has no result; a break routine left as the no-op means "go on".
TEST(RoutineTable, WithTheNoOpAsBreakRoutineTheReadStillEndsAtTheEndOfTheDocument) {
    const Bytes document = DocumentWithBody({'A', kEndOfDocument});
    const struct {
        const char *name;
        Install how;
        bool installBreak;
        SwRoutine breakRoutine;
    } cases[] = {
        {"never installed", Install::kBySetSoRtn, false, nullptr},
        {"installed as null", Install::kBySetSoRtn, true, nullptr},
        {"no-op written into the slot", Install::kByWritingTheSlot, true, kNoOp},
        {"null written into the slot", Install::kByWritingTheSlot, true, nullptr},
    };
    for (const auto &c : cases) {
        // The character line proves that the document was read; no break line can appear, since
        // LogBreak is not installed in these cases. A null in the slot has to be passed over, as
        // calling it would crash.
        const ReadResult read = ReadDocument(document, c.how, c.installBreak, c.breakRoutine);
        EXPECT_EQ(read.calls, std::vector<std::string>{"char 65 user 7,9"}) << c.name;
        EXPECT_EQ(read.result, SW_END_OF_DOCUMENT) << c.name;
    }
}

// A routine may install other routines and user words while a run of text
// is being sent: from the next call on, the new ones are used.
ProcBlock *blockBeingRead = nullptr;

void SW_CALL LogSpecial(int32_t code, uint32_t user1, uint32_t user2) { LogCall("special", code, user1, user2); }
void SW_CALL SwapOnB(int32_t code, uint32_t user1, uint32_t user2) {
    // Logged before the swap, so the line for 'B' still shows the user words that this call was
    // given.
    LogCall("swap", code, user1, user2);
    if (code != 'B') return;
    VwSetSoRtn(SW_OUT_CHAR, AsRoutine(&LogChar), blockBeingRead);
    VwSetSoRtn(SW_OUT_SPECIAL, AsRoutine(&LogSpecial), blockBeingRead);
    VwSetUser(1, 2, blockBeingRead);
}

TEST(RoutineTable, RoutinesAndUserWordsChangedFromInsideARoutineServeTheNextCall) {
    std::vector<std::string> calls;
    routineLog = &calls;
    OpenDocument doc(DocumentWithBody({'A', 'B', ' ', 'C', kEndOfDocument}));
    // SwapOnB has no other way to reach the block, so this must be set before the read starts.
    blockBeingRead = doc.block;
    VwSetSoRtn(SW_OUT_CHAR, AsRoutine(&SwapOnB), doc.block);
    VwSetUser(7, 9, doc.block);
    FileInfo info{};
    VwStreamOpen(doc.reader, SW_FILE_TYPE_ID, 0, &info, doc.block);
    VwStreamSection(doc.reader, doc.block);
    EXPECT_EQ(VwStreamRead(doc.reader, doc.block), SW_END_OF_DOCUMENT);
    routineLog = nullptr;
    blockBeingRead = nullptr;

    // 'A' and 'B' reach the first routine with 7 and 9. The swap made during 'B' is in force for
    // the very next byte: the space goes to the new OutSpecial routine as code 6, and 'C' to
    // LogChar, both with 1 and 2. A filter that kept the old pointer for the whole run would log
    // "swap 67" instead.
    EXPECT_EQ(calls, (std::vector<std::string>{"swap 65 user 7,9", "swap 66 user 7,9", "special 6 user 1,2",
                                               "char 67 user 1,2"}));
}

// A block that never went through VwLocalUp has a routine table of nulls;
// they act as the no-op entry. The reader is another block's, since only
// VwLocalUp makes one.
TEST(RoutineTable, ABlockThatNeverWentThroughLocalUpReadsToTheEndCallingNothing) {
    OpenDocument doc(DocumentWithBody({'A', ' ', 'B', 0x00, 0xE8, 0xFA, kEndOfDocument}));
    // This block takes the place of doc.block in the three stream calls, while doc supplies the
    // reader and takes it down. That is why fresh is released by VwFreeProc alone.
    ProcBlock *fresh = VwAllocProc();
    ASSERT_NE(fresh, nullptr);
    FileInfo info{};
    VwStreamOpen(doc.reader, SW_FILE_TYPE_ID, 0, &info, fresh);
    VwStreamSection(doc.reader, fresh);
    EXPECT_EQ(VwStreamRead(doc.reader, fresh), SW_END_OF_DOCUMENT);
    VwFreeProc(fresh);
}

}  // namespace
