// The container scramble against a plain copy of the same buffer, a save and load of a
// store of 1,000 rows, and building every configuration table from the shipped files.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/io/AesStream.h>
#include <corvantis/io/DataBase.h>
#include <corvantis/io/scramble_internal.h>
#include <engine/files.h>
#include <engine/paths.h>

#include <benchmark/benchmark.h>

#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"

namespace {

// Times the store's file code from the inside out: the raw scramble of 1 MiB, each variant of its
// loop, a plain memcpy as the yardstick, then a save and load and a configuration build on top.
// The three buffer benchmarks report bytes per second over kMiB, so their rates compare directly.
// The last two go through process-wide state (the data path, GameCore, ConfigManager) and reset it
// when they finish, because the benchmarks share one process.
constexpr std::size_t kMiB = 1 << 20;

// DoNotOptimize and ClobberMemory make the compiler treat the buffer as read after each pass;
// without them it could drop the work being timed.
void BM_Scramble(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kMiB, 0x5A);
    for (auto _ : state) {
        Corvantis::IO::AesStreamBase::EncryptAndUncrypt(buffer, 0, static_cast<std::int64_t>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_Scramble);

// Each variant of the scramble loop over the same 1 MiB (the key repeats every 4,992
// bytes, as in the container code); unsupported variants are skipped.
void BM_ScrambleVariant(benchmark::State& state, const char* name) {
    // Stays null when no entry carries the name, so an unknown name ends in the same skip as an
    // unsupported processor.
    const Corvantis::IO::Scramble::Variant* variant = nullptr;
    for (const auto& v : Corvantis::IO::Scramble::Variants()) {
        if (std::strcmp(v.name, name) == 0) {
            variant = &v;
        }
    }
    // Has to come before the first run: a loop built on instructions the processor lacks would
    // kill the process.
    if (!variant || !variant->Supported()) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    constexpr std::size_t kChunk = 4992;
    std::vector<std::uint8_t> key(kChunk);
    // Fills the key with a fixed pattern cut to a byte: i = 8 gives 255, i = 9 gives 286, stored
    // as 30.
    for (std::size_t i = 0; i < kChunk; ++i) {
        key[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    std::vector<std::uint8_t> buffer(kMiB, 0x5A);
    for (auto _ : state) {
        // 1 MiB is 210 chunks of 4,992 bytes and a rest of 256, so the min in the last pass keeps
        // the run inside the buffer.
        for (std::size_t at = 0; at < kMiB; at += kChunk) {
            variant->run(buffer.data() + at, key.data(), std::min(kChunk, kMiB - at));
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK_CAPTURE(BM_ScrambleVariant, avx512, "avx512");
BENCHMARK_CAPTURE(BM_ScrambleVariant, avx2, "avx2");
BENCHMARK_CAPTURE(BM_ScrambleVariant, sse2, "sse2");
BENCHMARK_CAPTURE(BM_ScrambleVariant, words, "words");
BENCHMARK_CAPTURE(BM_ScrambleVariant, bytes, "bytes");

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(kMiB, 0x5A);
    std::vector<std::uint8_t> to(kMiB);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kMiB);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_Memcpy);

void BM_DataBaseSaveLoad(benchmark::State& state) {
    std::string folder = (std::filesystem::temp_directory_path() / "skyblast-bench-store").string();
    std::filesystem::create_directories(folder);
    // Kept so that the path can be put back at the end; GameCore is reset after each of the two
    // path changes, in that order.
    std::string previous = Engine::Paths::PersistentDataPath();
    Engine::Paths::SetPersistentDataPath(folder);
    Corvantis::GameCore::ResetForTests();

    Corvantis::Data::DataBase store;
    auto table = store.AddTable("playerInfo");
    table->Attribut().SetValue("gold", 1000);
    for (int i = 0; i < 1000; ++i) {
        auto& row = table->AddRow(std::to_string(i));
        row.SetValue("id", i);
        row.SetValue("count", i * 3);
    }
    for (auto _ : state) {
        // Leaves by break, not return, so the folder, path and GameCore are still restored below.
        if (!store.Save()) {
            state.SkipWithError("save failed");
            break;
        }
        Corvantis::Data::DataBase loaded;
        loaded.Load();
        benchmark::DoNotOptimize(loaded.Tables().size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000));
    std::filesystem::remove_all(folder);
    Engine::Paths::SetPersistentDataPath(previous);
    Corvantis::GameCore::ResetForTests();
}
BENCHMARK(BM_DataBaseSaveLoad)->Unit(benchmark::kMicrosecond);

void BM_ConfigRegistryBuild(benchmark::State& state) {
    if (!Engine::Files::Exists(Engine::Paths::ResourcesPath() + "/Data/ConfigData/ItemConfig.bytes")) {
        state.SkipWithError("the shipped tables are not built (target config_tables)");
        return;
    }
    for (auto _ : state) {
        // Part of the timed work: each Get starts from a reset manager.
        ConfigManager::ResetForTests();
        benchmark::DoNotOptimize(ConfigManager::Get<ScriptProject::Config::ItemConfig>());
    }
    ConfigManager::ResetForTests();
}
BENCHMARK(BM_ConfigRegistryBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
