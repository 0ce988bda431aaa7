// Whole conversions of a document of about 1 MB through the filter loaded at
// run time, into each output format: what a user of swconv waits for. And
// the naming of an archive's outputs, which comes before any of them.
#include <benchmark/benchmark.h>

#include <document_builder.h>
#include <swhost/batch.h>
#include <swhost/convert.h>
#include <swhost/filter_library.h>
#include <swhost/writers.h>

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

// Listed paths in a hundred folders, each name in two forms (as letter.sw
// and letter.doc would be), so that half the outputs are numbered.
void BM_PlanListedNames(benchmark::State &state) {
    std::vector<std::string> paths;
    for (int64_t i = 0; i < state.range(0); ++i)
        paths.push_back("archive/" + std::to_string(i % 100) + "/doc" + std::to_string(i / 200) +
                        (i % 200 < 100 ? ".sw" : ".doc"));
    for (auto _ : state) {
        swhost::BatchPlanner planner(".txt");
        for (const std::string &path : paths)
            planner.AddListed(path);
        benchmark::DoNotOptimize(planner.items().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanListedNames)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
