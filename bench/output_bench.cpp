// Whole conversions of a document of about 1 MB through the filter loaded at
// run time, into each output format: what a user of swconv waits for.
#include <benchmark/benchmark.h>

#include <document_builder.h>
#include <swhost/convert.h>
#include <swhost/filter_library.h>
#include <swhost/sinks.h>

#include <string>
#include <vector>

namespace {

// Memo-like lines with font switches, tabs and paragraph ends.
std::vector<uint8_t> MemoDocument(size_t bodyBytes) {
    swdoc::DocumentBuilder builder;
    builder.Font(1, "Mono 10").Font(2, "Roman 12 Bold");
    builder.Ruler({{1, 1440}, {1, 4320}});
    for (int line = 0; builder.Offset() < bodyBytes; ++line) {
        builder.FontSwitch(static_cast<uint8_t>(line % 3 == 0 ? 0x01 : 0x00));
        builder.Text("Item " + std::to_string(line)).Tab().Text("counted by J. Fowler").Tab().Text("12");
        line % 5 == 4 ? builder.ParagraphEnd() : builder.LineEnd();
    }
    builder.End();
    return builder.Build();
}

void BM_ConvertToFormat(benchmark::State &state) {
    static const swhost::FilterLibrary filter = swhost::FilterLibrary::Load(SWBENCH_FILTER_LIBRARY);
    static const std::vector<uint8_t> document = MemoDocument(1 << 20);
    const swhost::OutputFormat format = swhost::OutputFormats()[static_cast<size_t>(state.range(0))].format;
    state.SetLabel(swhost::FormatInfo(format).name);
    size_t written = 0;
    for (auto _ : state)
        written = swhost::OutputOf(filter, document, format).size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
    state.counters["output_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_ConvertToFormat)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace
