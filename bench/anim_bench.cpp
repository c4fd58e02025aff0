// Tween stepping: the manager's late-phase walk over many running move steps, against a
// baseline that does the same curve and interpolation work on plain values.

#include <memory>
#include <vector>

#include <engine/curve.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <benchmark/benchmark.h>

#include "game/anim/AnimationBase.h"
#include "game/anim/AnimationManager.h"

namespace {

constexpr int kSteps = 10000;

void PerStep(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kSteps);
    // The flags give seconds per step: an iteration of 1 ms over 10000 steps shows as 100 ns.
    state.counters["per_step"] =
        benchmark::Counter(kSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MoveSteps(benchmark::State& state) {
    Engine::World world;
    Engine::World::Scope worldScope(world);
    Engine::Time::ResetClock();
    // The clock advances once here and not in the timed loop, so the iterations all work with the
    // same frame time of 1/60 s.
    Engine::Time::AdvanceFrame(1.0f / 60);
    std::vector<std::shared_ptr<Animation::AnimationBase>> steps;
    steps.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        Engine::GameObject& object = Engine::CreateGameObject("Mover");
        AnimationDate data;
        data.aniType = AnimationType::move;
        data.target = Engine::Ref<Engine::GameObject>(&object);
        data.endPostion = {100, static_cast<float>(i), 0};
        data.loop = true;  // never completes, so every iteration steps all of them
        data.onMaxKeepTimer = false;
        steps.push_back(Animation::AnimationBase::GetAnimation(data, nullptr));
        steps.back()->Start();
    }
    AnimationManager& manager = AnimationManager::Instance();
    // With fewer running steps the time per step would be wrong, since PerStep divides by kSteps.
    if (manager.mAniCount != kSteps) {
        state.SkipWithError("not every step is running");
        return;
    }
    for (auto _ : state) {
        manager.AniUpdate();
    }
    PerStep(state);
    // The steps are dropped while the world and their target objects still exist.
    steps.clear();
    world.GetScene().Reset();
}
BENCHMARK(BM_MoveSteps)->Unit(benchmark::kMicrosecond);

// The same curve evaluation and interpolation on a plain array, without objects.
void BM_MoveStepsBaseline(benchmark::State& state) {
    // Holds only what the arithmetic needs, so the gap to BM_MoveSteps shows the cost of objects
    // and the manager.
    struct Plain {
        Engine::Vec3 start;
        Engine::Vec3 end;
        Engine::Vec3 position;
        float timer = 0;
    };
    Engine::Curve curve = Engine::Curve::EaseInOut(0, 0, 1, 1);
    std::vector<Plain> moves(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        moves[static_cast<std::size_t>(i)].end = {100, static_cast<float>(i), 0};
    }
    const float dt = 1.0f / 60;
    for (auto _ : state) {
        for (Plain& m : moves) {
            m.timer += dt;
            float f = curve.Evaluate(m.timer);
            m.position = m.start + (m.end - m.start) * f;
            // Starts over after about 60 iterations of 1/60 s, so the curve is sampled over its
            // whole range, as a looping move would do.
            if (m.timer >= 1) {
                m.timer = 0;
            }
        }
        // Nothing reads the positions afterwards; without this the optimizer could remove the work
        // being measured.
        benchmark::DoNotOptimize(moves.data());
    }
    PerStep(state);
}
BENCHMARK(BM_MoveStepsBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
