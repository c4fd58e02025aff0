// Bullet storms: the real game frame (logic update of the level and of the muzzle's
// bullets, physics step, end of frame) with many enemies and a pool of many bullets.
//
// BM_BulletStormHits/<enemies>/<bullets>: every spent bullet is fired again at a point
// inside the enemy field, so bullets keep hitting (each hit spends the bullet).
// BM_BulletStormClear/<enemies>/<bullets>: the same bullets fly up the free lane beside
// the field and never touch an enemy; the field scrolls as in play.
// BM_BulletStormBaseline/<bullets>: the same bullets moving in a plain array with no
// collision, the floor of the motion alone. The floors of the whole scenes, written on
// plain arrays with no engine, are in storm_floor_bench.cpp.
//
// The enemies (28 x 28) fill the left half of the screen (x from -340 to -20) in rows of
// ten; the more there are, the closer the rows. The field scrolls down at 360 units a
// second and is moved back up once a second, so every enemy stays on the screen.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <engine/game_object.h>
#include <engine/physics.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/templates.h>
#include <engine/ui.h>

#include <benchmark/benchmark.h>

#include "game/actors/Bullet.h"
#include "game/actors/Enemy.h"
#include "game/actors/Friendly.h"
#include "game/level/GameContext.h"
#include "game/level/LevelRoot.h"

#include "bench_level.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kColumns = 10;
constexpr float kFieldLeft = -340.0f;
constexpr float kFieldBottom = -260.0f;
constexpr float kFieldHeight = 880.0f;

// A small fixed generator, so every run fires the same pattern.
struct Lcg {
    std::uint32_t state = 12345;
    float Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

class StormScene {
    // A world of its own, current while the scene lives (declared first: it goes last).
    Engine::World mWorld;
    Engine::World::Scope mWorldScope{mWorld};

public:
    StormScene(int enemies, int bullets, bool hits) : mHits(hits) {
        RegisterGameComponents(mWorld.GetRegistry());
        Engine::RegisterPresentationComponents(mWorld.GetRegistry());
        Engine::Physics2D::ResetLayerCollisions();
        Engine::Physics2D::SetLayerCollision(8, 8, false);
        Engine::Physics2D::SetLayerCollision(11, 11, false);
        GameContext::Install(&mHost);
        GameContext::Session().ScreenRect = {-360, -640, 720, 1282};

        auto& root = Engine::CreateGameObject("LevelRoot").AddComponent<BenchLevelRoot>();
        mRoot = &root;
        GameContext::Session().curLevel = Engine::Ref<LevelRoot>(&root);
        auto& groupObject = Engine::CreateGameObject("group", &root.GetTransform());
        auto& group = groupObject.AddComponent<LevelGroup>();
        group.moveSpeed = {0, -360, 0};
        mMove = &Engine::CreateGameObject("move", &groupObject.GetTransform());
        group.moveNode = Engine::Ref<Engine::GameObject>(mMove);
        root.AddChild(&group);
        const int rows = (enemies + kColumns - 1) / kColumns;
        const float rowStep = std::min(40.0f, kFieldHeight / static_cast<float>(rows));
        mFieldTop = kFieldBottom + rowStep * static_cast<float>(rows);
        for (int r = 0, made = 0; r < rows; ++r) {
            auto& rowObject = Engine::CreateGameObject("row", &mMove->GetTransform());
            auto& row = rowObject.AddComponent<NpcGroup>();
            group.AddChild(&row);
            for (int c = 0; c < kColumns && made < enemies; ++c, ++made) {
                AddStandingBlock(rowObject, row,
                                 {kFieldLeft + 16.0f + 32.0f * static_cast<float>(c),
                                  kFieldBottom + rowStep * static_cast<float>(r), 0},
                                 28);
            }
        }
        root.Init();
        group.UpdateNode(0);

        auto bulletTemplate = StressBulletTemplate();
        auto& muzzleObject = Engine::CreateGameObject("muzzle");
        mMuzzle = &muzzleObject.AddComponent<MuzzleNormal>();
        mMuzzle->Init();
        mMuzzle->bulletCacheNode = Engine::Ref<Engine::GameObject>(&Engine::CreateGameObject("cache"));
        mMuzzle->curBulletPfb = bulletTemplate;
        mMuzzle->Pause = true;  // the scene fires the bullets itself
        for (int i = 0; i < bullets; ++i) {
            BulletBase* bullet = mMuzzle->CreatBullet();
            float y = -630.0f + 1260.0f * static_cast<float>(i) / static_cast<float>(bullets);
            bullet->Fire({0, 1, 0}, {mHits ? FieldX() : LaneX(), mHits ? FieldY() : y, 0}, 0);
            mMuzzle->bulletLife.emplace_back(bullet);
        }
        for (int i = 0; i < 60; ++i) {
            Frame(i + 1);
        }
    }

    ~StormScene() {
        GameContext::Install(nullptr);
        GameContext::Session().curLevel.Reset();
        mWorld.GetScene().Reset();
    }

    void Frame(int frame) {
        if (frame % 60 == 0) {
            Engine::Transform& t = mMove->GetTransform();
            t.SetLocalPosition(t.GetLocalPosition() + Engine::Vec3{0, 360, 0});
        }
        mHost.WaitOrder();
        mRoot->UpdateNode(kDt);
        mMuzzle->UpdateNode(kDt);
        // Spent and culled bullets are fired again at once.
        while (!mMuzzle->bulletCache.empty()) {
            BulletBase* bullet = mMuzzle->bulletCache.front().Get();
            mMuzzle->bulletCache.pop_front();
            if (!bullet) {
                continue;
            }
            bullet->Fire({0, 1, 0}, {mHits ? FieldX() : LaneX(), mHits ? FieldY() : -630.0f, 0}, 0);
            mMuzzle->bulletLife.emplace_back(bullet);
        }
        Engine::Physics2D::Step(kDt);
        mWorld.GetScene().EndOfFrame();
    }

    std::size_t LiveBullets() const { return mMuzzle->bulletLife.size(); }

private:
    float FieldX() { return kFieldLeft + 320.0f * mRandom.Next(); }
    // The field's place now: it scrolls down by up to 360 units before it is moved back.
    float FieldY() {
        float scrolled = mMove->GetTransform().GetLocalPosition().y;
        return kFieldBottom + scrolled + (mFieldTop - kFieldBottom) * mRandom.Next();
    }
    float LaneX() { return 20.0f + 320.0f * mRandom.Next(); }

    bool mHits;
    float mFieldTop = kFieldBottom;
    BenchHost mHost;
    Lcg mRandom;
    LevelRoot* mRoot = nullptr;
    Engine::GameObject* mMove = nullptr;
    MuzzleNormal* mMuzzle = nullptr;
};

void RunStorm(benchmark::State& state, bool hits) {
    StormScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), hits);
    const Engine::Physics2D::Stats before = Engine::Physics2D::GetStats();
    int frame = 60;
    std::size_t live = 0;
    for (auto _ : state) {
        scene.Frame(++frame);
        live += scene.LiveBullets();
    }
    const Engine::Physics2D::Stats after = Engine::Physics2D::GetStats();
    const double frames = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["bullets"] = static_cast<double>(live) / frames;
    state.counters["hits"] = static_cast<double>(after.eventsDelivered - before.eventsDelivered) / frames;
}

void BM_BulletStormHits(benchmark::State& state) { RunStorm(state, true); }
void BM_BulletStormClear(benchmark::State& state) { RunStorm(state, false); }

void StormSizes(benchmark::internal::Benchmark* b) {
    for (int enemies : {300, 1000, 3000}) {
        b->Args({enemies, 5000});
    }
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_BulletStormHits)->Apply(StormSizes);
BENCHMARK(BM_BulletStormClear)->Apply(StormSizes);

void BM_BulletStormBaseline(benchmark::State& state) {
    struct Shot {
        float x, y, vy;
    };
    const int count = static_cast<int>(state.range(0));
    Lcg random;
    std::vector<Shot> shots;
    shots.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        shots.push_back({20.0f + 320.0f * random.Next(), -630.0f + 1260.0f * random.Next(), 1700.0f});
    }
    for (auto _ : state) {
        for (Shot& s : shots) {
            s.y += s.vy * kDt;
            if (s.y > 641.0f + 18.0f) {
                s.x = 20.0f + 320.0f * random.Next();
                s.y = -630.0f;
            }
        }
        benchmark::DoNotOptimize(shots.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BulletStormBaseline)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
