// Building one shipped level: from its bundle through the loader against the same level
// from the loose files, in the same run.
//
// BM_LevelFromBundle: LoaderManager::LoadAsset of "level/level1" (which opens the level
// bundle and, first, the prefab bundle it depends on, with the prefabs' art and sounds),
// instantiating the level, destroying it and releasing the bundle (which unloads both and
// drops what they put in the caches).
// BM_LevelFromFiles: the same level instantiated from "Level/Level1" with every cache
// cleared first, so the templates, images and sounds are read from their files again.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <corvantis/assets/LoaderManager.h>
#include <corvantis/core/GameCore.h>
#include <engine/audio.h>
#include <engine/files.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/templates.h>
#include <engine/ui.h>

#include <benchmark/benchmark.h>

#include "game/actors/Friendly.h"

namespace {

// A persistent folder of its own, so no content pack of the machine's user stands in.
struct BundleBenchSetup {
    Engine::World world;
    Engine::World::Scope worldScope{world};

    BundleBenchSetup() {
        std::string folder = (std::filesystem::temp_directory_path() / "skyblast-bundle-bench").string();
        Engine::Files::CreateDirectory(folder);
        Engine::Paths::SetPersistentDataPath(folder);
        Corvantis::GameCore::ResetForTests();
        RegisterGameComponents(world.GetRegistry());
        Engine::RegisterPresentationComponents(world.GetRegistry());
    }
};

void ClearCaches() {
    Engine::Resources::ClearCache();
    Engine::Sprite::ClearCache();
    Engine::AudioClip::ClearCache();
}

void BM_LevelFromBundle(benchmark::State& state) {
    BundleBenchSetup setup;
    ClearCaches();
    if (!Corvantis::LoaderManager::Instance().Manifest) {
        state.SkipWithError("no shipped bundles: build the content first");
        return;
    }
    for (auto _ : state) {
        auto asset = Corvantis::LoaderManager::LoadAsset("level/level1");
        if (!asset || !asset->GetTemplate()) {
            state.SkipWithError("the level bundle did not load");
            return;
        }
        Engine::GameObject& level = asset->GetTemplate()->Instantiate();
        benchmark::DoNotOptimize(&level);
        Engine::Destroy(&level);
        Corvantis::LoaderManager::ReleaseAsset("level/level1");
        setup.world.GetScene().EndOfFrame();
    }
}
BENCHMARK(BM_LevelFromBundle)->Unit(benchmark::kMicrosecond);

void BM_LevelFromFiles(benchmark::State& state) {
    BundleBenchSetup setup;
    for (auto _ : state) {
        ClearCaches();
        Engine::GameObject* level = Engine::Resources::Instantiate("Level/Level1");
        if (!level) {
            state.SkipWithError("no loose level template");
            return;
        }
        benchmark::DoNotOptimize(level);
        Engine::Destroy(level);
        setup.world.GetScene().EndOfFrame();
    }
}
BENCHMARK(BM_LevelFromFiles)->Unit(benchmark::kMicrosecond);

}  // namespace
