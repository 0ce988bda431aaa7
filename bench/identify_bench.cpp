// Identification, which reads every file of an archive before any is
// converted: a document of about 1 MB, and as many random bytes (a file of
// another kind, given up at its first bytes).
#include <benchmark/benchmark.h>

#include <document_builder.h>
#include <swhost/host_file.h>
#include <swhost/identify.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> LetterLines(size_t bytes) {
    swdoc::DocumentBuilder builder;
    builder.Font(1, "Mono 10").Font(2, "Roman 12 Bold").HeaderFooter("Harbour Street Supplies", "Page %p");
    for (int line = 0; builder.Offset() < bytes; ++line) {
        builder.LineRecord(0).FontSwitch(static_cast<uint8_t>(line % 3 == 0 ? 0x01 : 0x00));
        builder.Text("Item " + std::to_string(line) + " of the stock book").Tab().Text("12.50");
        line % 5 == 4 ? builder.ParagraphEnd() : builder.LineEnd();
    }
    return builder.End().Build();
}

// Through a HostFile, as swconv reads a file.
void BM_IdentifyDocument(benchmark::State &state) {
    static const std::vector<uint8_t> document = LetterLines(1 << 20);
    swhost::MemoryHostFile file(document);
    file.KeepLog(false);
    for (auto _ : state) {
        swhost::Identification id = swhost::Identify(file.get());
        benchmark::DoNotOptimize(id.verdict);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_IdentifyDocument)->Unit(benchmark::kMicrosecond);

void BM_IdentifyRandomBytes(benchmark::State &state) {
    std::vector<uint8_t> bytes(1 << 20);
    std::mt19937 random(1);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(random());
    for (auto _ : state) {
        swhost::Identification id = swhost::IdentifyBytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(id.verdict);
    }
}
BENCHMARK(BM_IdentifyRandomBytes)->Unit(benchmark::kMicrosecond);

} // namespace
