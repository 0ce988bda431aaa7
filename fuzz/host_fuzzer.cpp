// The host's side scripted from the input: a HostFile that delivers short
// reads, fails reads and seeks, reports other positions from tell and
// shrinks while it is read, and SaveAreas of arbitrary bytes handed to
// VwSetData before reads and returns. Under ASan and UBSan the filter must
// stay inside its blocks, and every call must return (libFuzzer's timeout
// catches one that does not). A host that refuses the seek back from a
// ruler looked up further back makes the filter read the body again and
// again, by design unchecked; like the host library's drive, this host
// bounds the work: past a number of routine calls per byte of the document
// OutBreak stops the read and every read of the file fails.
//
// Input: a few bytes of settings, then the host file's script, then
// SaveAreas, and the rest is the document.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "swfilter/swfilter.h"

namespace {

// A host file whose every answer comes from the script, one byte per call
// (the script starts over when it runs out).
struct ScriptedFile {
    HostFile ops;
    std::vector<uint8_t> data;
    std::vector<uint8_t> script;
    size_t next = 0;
    uint32_t position = 0;
    uint32_t readsBeforeShrinking = 0;  // 0: never shrinks

    uint8_t Step() { return script.empty() ? 0x80 : script[next++ % script.size()]; }
};

ScriptedFile &FileOf(HostFile *self) { return *reinterpret_cast<ScriptedFile *>(self); }

constexpr uint64_t kMaxCalls = 1'000'000;
constexpr uint64_t kMaxCallsPerByte = 64;
uint64_t gCalls;
uint64_t gCallBound;
bool OverBound() { return gCalls > gCallBound; }

int32_t SW_CALL ScriptedRead(HostFile *self, void *dest, uint32_t count, uint32_t *delivered) {
    ScriptedFile &f = FileOf(self);
    if (OverBound()) {
        *delivered = 0;
        return 1;
    }
    const uint8_t step = f.Step();
    if (f.readsBeforeShrinking != 0 && --f.readsBeforeShrinking == 0) f.data.resize(f.data.size() / 2);
    if (step % 8 == 0) {  // a failure, with a count that must not be believed
        *delivered = 0xFFFFFFFFu;
        return 1;
    }
    const uint32_t left = f.position < f.data.size() ? static_cast<uint32_t>(f.data.size() - f.position) : 0;
    uint32_t n = step % 8 == 2 ? 1 + step / 8 : count;  // a short read, or a full one
    if (n > count) n = count;
    if (n > left) n = left;
    if (n != 0) std::memcpy(dest, f.data.data() + f.position, n);
    f.position += n;
    // Now and then more is claimed than was asked for, as a faulty host might;
    // the bytes taken keep the file finite.
    *delivered = step % 8 == 1 && n != 0 ? count + step : n;
    return 0;
}

int32_t SW_CALL ScriptedSeek(HostFile *self, int32_t origin, uint32_t position) {
    ScriptedFile &f = FileOf(self);
    if (f.Step() % 6 == 0) return 1;  // refused
    f.position = origin == 2 ? static_cast<uint32_t>(f.data.size()) + position : position;
    return 0;
}

int32_t SW_CALL ScriptedTell(HostFile *self, uint32_t *position) {
    ScriptedFile &f = FileOf(self);
    const uint8_t step = f.Step();
    switch (step % 6) {
    case 0: return 1;  // refused; *position left as it was
    case 1: *position = f.position + step * 977u; return 0;  // somewhere else
    default: *position = f.position; return 0;
    }
}

unsigned gBreakEvery;
unsigned gBreakCount;
volatile uint32_t gSink;

void SW_CALL OnValue(int32_t v, uint32_t, uint32_t) {
    ++gCalls;
    gSink += static_cast<uint32_t>(v);
}
void SW_CALL OnNone(uint32_t, uint32_t) {
    ++gCalls;
    ++gSink;
}
uint32_t Sum(std::initializer_list<int32_t> values) {
    uint32_t sum = 0;
    for (int32_t v : values) sum += static_cast<uint32_t>(v);
    return sum;
}

void SW_CALL OnThree(int32_t a, int32_t b, int32_t c, uint32_t, uint32_t) {
    ++gCalls;
    gSink += Sum({a, b, c});
}
void SW_CALL OnFour(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t, uint32_t) {
    ++gCalls;
    gSink += Sum({a, b, c, d});
}
void SW_CALL OnTabStop(const TabStopRecord *r, uint32_t, uint32_t) {
    ++gCalls;
    gSink += Sum({r->kind, r->fillChar, r->zero, r->position});
}
void SW_CALL OnFontEntry(int32_t, int32_t, const char *name, uint32_t, uint32_t) {
    ++gCalls;
    gSink += static_cast<uint32_t>(std::strlen(name));
}
uint32_t SW_CALL OnBreak(int32_t, int32_t, uint32_t, uint32_t) {
    if (++gCalls > gCallBound) return 1;
    return gBreakEvery != 0 && ++gBreakCount % gBreakEvery == 0 ? gBreakCount : 0;
}

template <typename Fn>
void Install(int16_t number, Fn fn, ProcBlock *block) {
    VwSetSoRtn(number, reinterpret_cast<SwRoutine>(fn), block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    FuzzedDataProvider in(input, size);
    const uint8_t settings = in.ConsumeIntegral<uint8_t>();
    gBreakEvery = settings % 4;
    const bool allRoutines = (settings & 0x04) != 0;  // else some stay uninstalled
    ScriptedFile file;
    file.ops = {nullptr, &ScriptedRead, nullptr, &ScriptedSeek, &ScriptedTell};
    file.readsBeforeShrinking = in.ConsumeIntegralInRange<uint32_t>(0, 8);
    file.script = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 32));
    std::vector<std::vector<uint8_t>> saveAreas(in.ConsumeIntegralInRange<size_t>(0, 3));
    for (auto &area : saveAreas) {
        area = in.ConsumeBytes<uint8_t>(SW_SAVEAREA_SIZE);
        area.resize(SW_SAVEAREA_SIZE);
    }
    file.data = in.ConsumeRemainingBytes<uint8_t>();
    gCalls = 0;
    gCallBound = kMaxCalls + kMaxCallsPerByte * file.data.size();

    ProcBlock *block = VwAllocProc();
    StreamBuffer *reader = nullptr;
    VwLocalUp(&file.ops, &reader, block);
    if (block == nullptr || reader == nullptr) __builtin_trap();
    Install(SW_OUT_CHAR, &OnValue, block);
    Install(SW_OUT_SPECIAL, &OnValue, block);
    Install(SW_OUT_BREAK, &OnBreak, block);
    Install(SW_OUT_SETTING, &OnFour, block);
    if (allRoutines) {
        Install(SW_OUT_CHAR_SIZE, &OnValue, block);
        Install(SW_OUT_TAB_STOP, &OnTabStop, block);
        Install(SW_OUT_SECTION_START, &OnThree, block);
        Install(SW_OUT_FONT_CHANGE, &OnValue, block);
        Install(SW_OUT_SPACING, &OnFour, block);
        Install(SW_OUT_FONT_TABLE_START, &OnNone, block);
        Install(SW_OUT_FONT_TABLE_ENTRY, &OnFontEntry, block);
        Install(SW_OUT_FONT_TABLE_END, &OnNone, block);
    }
    VwSetUser(1, 2, block);

    FileInfo info{};
    VwStreamOpen(reader, SW_FILE_TYPE_ID, 0, &info, block);
    VwStreamSection(reader, block);

    // Reads, each after a saved position of the input where it has one; a
    // made-up position is returned to as a host returns to a saved one.
    size_t area = 0;
    uint8_t saved[SW_SAVEAREA_SIZE];
    for (unsigned call = 0; call < 24; ++call) {
        if (area < saveAreas.size() && (settings >> 4) % 3 == call % 3) {
            VwSetData(saveAreas[area++].data(), block);
            if (settings & 0x08) VwStreamSeek(reader, block);
        }
        gBreakCount = 0;
        if (VwStreamRead(reader, block) == SW_END_OF_DOCUMENT || OverBound()) break;
        VwStreamTell(reader, block);
        VwGetData(saved, block);
    }

    HostFile *back = nullptr;
    VwLocalDown(reader, &back);
    VwFreeProc(block);
    return 0;
}
