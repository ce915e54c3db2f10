/*
 * Times two storage paths: a text enciphered and deciphered in memory, and a folder listing asked
 * of a FileManager component. The listing works on real files, so the benchmark first fills a
 * temporary folder, hands it to ContentManager, and deletes it after the timed loop.
 */
#include "core/ContentManager.h"
#include "files/FileManager.h"
#include "files/SecurityUtils.h"
#include "platform/engine/Engine.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Enciphering and deciphering a 4 KiB stored text, key derivation included each way.
void BM_StoredTextRoundTrip(benchmark::State& state) {
    const std::string text(4096, 'a');
    for (auto _ : state) {
        auto enciphered = Norvale::Utils::SecurityUtils::EncryptBase64(text);
        auto deciphered = Norvale::Utils::SecurityUtils::DecryptBase64(*enciphered);
        benchmark::DoNotOptimize(deciphered);
    }
    // Counts the plain text once per iteration, 4,096 bytes, although it goes both ways, so the
    // rate is that of whole round trips.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StoredTextRoundTrip)->Unit(benchmark::kMicrosecond);

// Listing a folder of 1,000 files.
void BM_ListFiles(benchmark::State& state) {
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("museum-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "videos");
    for (int i = 0; i < 1000; ++i) {
        std::ofstream(root / "videos" / ("v" + std::to_string(i) + ".mp4")) << "x";
    }
    ContentManager::Configure(root.string(), root.string());
    engine::Engine engine(engine::EngineConfig{});
    auto& files = engine.CreateObject("FileManager").AddComponent<FileManager>();
    for (auto _ : state) {
        auto listed = files.ListFiles("videos", false);
        benchmark::DoNotOptimize(listed);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ListFiles)->Unit(benchmark::kMicrosecond);

} // namespace
