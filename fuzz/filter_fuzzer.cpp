// Feeds arbitrary bytes to the filter as a document. The first byte picks
// a break schedule; after the first pass every saved position is visited
// again, so the seek path and the reread of late rulers run too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "swfilter/swfilter.h"
#include "swhost/host_file.h"

namespace {

// 0 means that no break ever stops a read; otherwise every gBreakEvery-th break does. The count
// starts again before each VwStreamRead.
unsigned gBreakEvery;
unsigned gBreakCount;
// Volatile, so that the compiler must keep the additions and with them the reads of whatever the
// filter passed.
volatile uint32_t gSink;

void SW_CALL OnValue(int32_t v, uint32_t, uint32_t) { gSink += static_cast<uint32_t>(v); }
void SW_CALL OnTabStop(const TabStopRecord *r, uint32_t, uint32_t) {
    gSink += static_cast<uint32_t>(r->kind + r->position);
}
uint32_t SW_CALL OnBreak(int32_t, int32_t, uint32_t, uint32_t) {
    // With gBreakEvery at 3, the first two breaks answer 0 and the third answers 1, asking the
    // filter to stop there; with 1, each break does.
    return gBreakEvery != 0 && ++gBreakCount % gBreakEvery == 0 ? 1 : 0;
}
void SW_CALL OnFontEntry(int32_t, int32_t, const char *name, uint32_t, uint32_t) {
    // Measuring the name reads it up to its terminator, so a sanitizer build can notice a name
    // that runs past its storage.
    gSink += static_cast<uint32_t>(std::strlen(name));
}
void SW_CALL OnFour(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t, uint32_t) {
    gSink += static_cast<uint32_t>(a + b + c + d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // Gives 0 to 3: a first byte of 0x07 yields 3. That byte is not part of the document, so an
    // input of one byte tests an empty document.
    gBreakEvery = data[0] % 4;
    swhost::MemoryHostFile file(std::vector<uint8_t>(data + 1, data + size));

    ProcBlock *block = VwAllocProc();
    StreamBuffer *reader = nullptr;
    VwLocalUp(file.get(), &reader, block);
    VwSetSoRtn(SW_OUT_CHAR, reinterpret_cast<SwRoutine>(OnValue), block);
    VwSetSoRtn(SW_OUT_SPECIAL, reinterpret_cast<SwRoutine>(OnValue), block);
    VwSetSoRtn(SW_OUT_CHAR_SIZE, reinterpret_cast<SwRoutine>(OnValue), block);
    VwSetSoRtn(SW_OUT_FONT_CHANGE, reinterpret_cast<SwRoutine>(OnValue), block);
    VwSetSoRtn(SW_OUT_TAB_STOP, reinterpret_cast<SwRoutine>(OnTabStop), block);
    VwSetSoRtn(SW_OUT_BREAK, reinterpret_cast<SwRoutine>(OnBreak), block);
    VwSetSoRtn(SW_OUT_FONT_TABLE_ENTRY, reinterpret_cast<SwRoutine>(OnFontEntry), block);
    VwSetSoRtn(SW_OUT_SETTING, reinterpret_cast<SwRoutine>(OnFour), block);
    VwSetSoRtn(SW_OUT_SPACING, reinterpret_cast<SwRoutine>(OnFour), block);

    FileInfo info{};
    VwStreamOpen(reader, SW_FILE_TYPE_ID, 0, &info, block);
    VwStreamSection(reader, block);

    std::vector<std::vector<uint8_t>> saved;
    // The order matters: VwStreamTell notes the position in the block, and VwGetData then copies
    // it out into a fresh area of SW_SAVEAREA_SIZE bytes.
    auto save = [&] {
        VwStreamTell(reader, block);
        saved.emplace_back(SW_SAVEAREA_SIZE);
        VwGetData(saved.back().data(), block);
    };
    // Taken before the first read, so the start of the section is among the places revisited.
    save();
    // A document of n bytes ends within a bounded number of calls.
    for (size_t calls = 0; calls < 4 * size + 16; ++calls) {
        gBreakCount = 0;
        if (VwStreamRead(reader, block) == SW_END_OF_DOCUMENT) break;
        // The cap bounds the second pass, not the first: reading goes on after 64 positions, but
        // no more are kept.
        if (saved.size() < 64) save();
    }
    // The block and reader are reused as the first pass left them, so the first seek goes back
    // from wherever reading stopped to the start. Each position gets a single read, under the same
    // break schedule.
    for (const auto &position : saved) {
        gBreakCount = 0;
        VwSetData(position.data(), block);
        VwStreamSeek(reader, block);
        VwStreamRead(reader, block);
    }

    HostFile *back = nullptr;
    VwLocalDown(reader, &back);
    VwFreeProc(block);
    return 0;
}
