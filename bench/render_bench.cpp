// One frame of the renderer: 500 sprites and 100 text elements drawn offscreen with the
// software renderer into the 720 x 1280 design image. A baseline of 500 sprites alone runs
// beside it, since these machines are noisy and ratios hold better than absolute times,
// and the same frame with the developer overlay shown.

#include <string>
#include <vector>

#include <engine/dev_overlay.h>
#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/render.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/ui.h>

#include <benchmark/benchmark.h>

namespace {

Engine::SpriteRef ArtOrPixels(const std::string& path, std::uint8_t shade) {
    if (Engine::SpriteRef art = Engine::Sprite::Load(path)) {
        return art;
    }
    std::vector<std::uint8_t> pixels(64 * 64 * 4, shade);
    return Engine::Sprite::FromPixels(path, 64, 64, pixels.data());
}

// Builds in the current world: the runtime's, which starts empty.
void BuildScene(int sprites, int texts) {
    Engine::Display::ResetToDefaults();
    Engine::GameObject& eye = Engine::CreateGameObject("Camera");
    eye.AddComponent<Engine::Camera>();
    eye.GetTransform().SetPosition({360, 640, 0});
    // Four images, as a level has: blocks, coins, bullets and planes. Each kind has its
    // own sorting order, so the batches stay long.
    const Engine::SpriteRef art[4] = {ArtOrPixels("Art/game/block", 200), ArtOrPixels("Art/game/coin", 180),
                                      ArtOrPixels("Art/bullets/bullet_2", 160), ArtOrPixels("Art/planes/plane_1", 140)};
    for (int i = 0; i < sprites; ++i) {
        Engine::GameObject& object = Engine::CreateGameObject("s");
        object.GetTransform().SetPosition(
            {static_cast<float>((i * 37) % 700 + 10), static_cast<float>((i * 71) % 1260 + 10), 0});
        auto& sprite = object.AddComponent<Engine::SpriteRenderer>();
        sprite.sprite = art[i % 4];
        sprite.sortingOrder = i % 4;
        sprite.size = {48, 48};
    }
    Engine::GameObject& ui = Engine::CreateGameObject("UI");
    ui.AddComponent<Engine::Canvas>();
    for (int i = 0; i < texts; ++i) {
        Engine::GameObject& object = Engine::CreateGameObject("t", &ui.GetTransform());
        object.GetTransform().SetPosition(
            {static_cast<float>((i * 53) % 640 + 40), static_cast<float>((i * 97) % 1200 + 40), 0});
        auto& text = object.AddComponent<Engine::Text>();
        text.text =
            i % 5 == 0 ? "<color=#ff0000ff>" + std::to_string(i * 13) + "</color>/50" : std::to_string(i * 1234);
        text.font = i % 2 ? "Fonts/display" : "Fonts/body";
        text.fontSize = 28;
    }
}

// Each iteration is a whole frame of the loop (hooks, overlay when shown) whose picture
// is drawn into the image, as a window would draw it.
void RenderFrames(benchmark::State& state, int sprites, int texts, bool overlay = false) {
    Engine::RuntimeOptions options;
    options.headless = true;
    Engine::Runtime runtime(options);
    BuildScene(sprites, texts);
    Engine::Render::OffscreenImage image;
    if (!image.IsValid()) {
        state.SkipWithError("no offscreen image");
        return;
    }
    Engine::DevOverlay::SetVisible(overlay);
    runtime.SetAfterRender([&image] { image.Draw(); });
    runtime.Step();
    runtime.Step();  // uploads the textures, renders the text pieces and the GUI's fonts
    for (auto _ : state) {
        runtime.Step();
    }
    Engine::DevOverlay::SetVisible(false);
    Engine::Render::FrameStats stats = Engine::Render::LastFrameStats();
    state.counters["graphics"] = stats.graphics;
    state.counters["batches"] = stats.batches;
}

void BM_RenderFrame(benchmark::State& state) { RenderFrames(state, 500, 100); }
void BM_RenderFrameSpritesOnly(benchmark::State& state) { RenderFrames(state, 500, 0); }
void BM_RenderFrameOverlay(benchmark::State& state) { RenderFrames(state, 500, 100, true); }

}  // namespace

BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameSpritesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFrameOverlay)->Unit(benchmark::kMillisecond);
