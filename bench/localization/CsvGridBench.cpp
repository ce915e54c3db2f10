// The table's parser on the shapes that once cost quadratic time: a line of commas, and a line
// whose quote never closes. Time per byte stays flat as the table grows.
#include "localization/CsvGrid.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

std::string Commas(std::size_t count) {
    return "key,pt_br,es_pe\nmenu.start,Iniciar,Empezar" + std::string(count, ',') + "\n";
}

std::string UnclosedQuote(std::size_t bytes) {
    std::string line = "menu.start,\"";
    for (std::size_t i = 0; line.size() < bytes; ++i) {
        line += i % 8 == 0 ? "\"\"" : "a,";
    }
    return "key,pt_br\n" + line + "\n";
}

void BM_SplitCommas(benchmark::State& state) {
    const std::string table = Commas(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CsvGrid::Split(table));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SplitCommas)
    ->RangeMultiplier(4)
    ->Range(100000, 6400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_SplitUnclosedQuote(benchmark::State& state) {
    const std::string table = UnclosedQuote(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CsvGrid::Split(table));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SplitUnclosedQuote)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 1 << 26)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
