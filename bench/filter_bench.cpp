// Throughput of the byte path and of whole conversions, through the same
// entry points a host uses. Run: make bench
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/stream_buffer.h"
#include "swfilter/swfilter.h"
#include "swhost/host_file.h"

namespace {

// Both callbacks add to this count and nothing resets it; handing it to DoNotOptimize after the
// timed loop keeps their work observable.
uint64_t gCalls;
void SW_CALL CountChar(int32_t, uint32_t, uint32_t) { ++gCalls; }
uint32_t SW_CALL CountBreak(int32_t, int32_t, uint32_t, uint32_t) {
    ++gCalls;
    return 0;
}

// Lines of prose separated by 0x00, a paragraph end now and then.
std::vector<uint8_t> ProseDocument(size_t bodyBytes) {
    std::vector<uint8_t> doc(200, 0);  // file header
    for (uint8_t b : {0xDA, 0x00, 0x00}) doc.push_back(b);  // empty prelude, no font table
    const std::string line = "The quarterly figures were filed with the county office.";
    // The limit counts the 203 bytes already in place and is tested before each line, so the
    // result runs slightly over: 4096 asked for gives 69 lines and 4137 bytes with the end code.
    while (doc.size() < bodyBytes) {
        doc.insert(doc.end(), line.begin(), line.end());
        // The size is taken after the 56-byte line went in and before its separator. The first
        // line gives 259, a multiple of 7, hence 0xEF; each later line adds 57, one more than a
        // multiple of 7, so every seventh line ends a paragraph.
        doc.push_back(doc.size() % 7 == 0 ? 0xEF : 0x00);
    }
    doc.push_back(0xEE);
    return doc;
}

void BM_GetByte(benchmark::State &state) {
    swhost::MemoryHostFile file(std::vector<uint8_t>(1 << 20, 'x'));
    for (auto _ : state) {
        // The file outlives the iteration and the pass before left it at its end, so without the
        // rewind later iterations would find nothing to read.
        file.MoveTo(0);
        file.ClearCalls();
        StreamBuffer *reader = swfilter::CreateStreamBuffer(file.get());
        uint32_t sum = 0;
        // The 16-bit type leaves room for an end mark outside the byte values. The sum cannot
        // wrap: 1,048,576 times 120 ('x') is 125,829,120.
        for (uint16_t b; (b = swfilter::GetByte(*reader)) != swfilter::kEndOfData;) sum += b;
        benchmark::DoNotOptimize(sum);
        swfilter::ReleaseStreamBuffer(reader);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.bytes().size()));
}
BENCHMARK(BM_GetByte);

// Set-up and release are timed along with the conversion, so their fixed cost weighs more in the 4
// KB run than in the 1 MB run.
void BM_ConvertDocument(benchmark::State &state) {
    swhost::MemoryHostFile file(ProseDocument(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        file.MoveTo(0);
        file.ClearCalls();
        ProcBlock *block = VwAllocProc();
        StreamBuffer *reader = nullptr;
        VwLocalUp(file.get(), &reader, block);
        VwSetSoRtn(SW_OUT_CHAR, reinterpret_cast<SwRoutine>(CountChar), block);
        VwSetSoRtn(SW_OUT_SPECIAL, reinterpret_cast<SwRoutine>(CountChar), block);
        VwSetSoRtn(SW_OUT_BREAK, reinterpret_cast<SwRoutine>(CountBreak), block);
        FileInfo info{};
        VwStreamOpen(reader, SW_FILE_TYPE_ID, 0, &info, block);
        VwStreamSection(reader, block);
        while (VwStreamRead(reader, block) != SW_END_OF_DOCUMENT) {
        }
        HostFile *back = nullptr;
        VwLocalDown(reader, &back);
        VwFreeProc(block);
    }
    benchmark::DoNotOptimize(gCalls);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.bytes().size()));
}
BENCHMARK(BM_ConvertDocument)->Arg(4 << 10)->Arg(1 << 20);

}  // namespace
