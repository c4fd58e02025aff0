// Gameplay frame cost and the trigger physics choice.
//
// BM_StressFrame: one frame of play (kill step, level tree, muzzle and bullets, physics
// step, end of frame) on a stress level: 300 scrolling enemies on the screen and a muzzle
// of three lines asking for 40 volleys per second (at 60 frames per second the volley
// timer restarts after each volley, so it fires every second frame: 30 per second).
// Reports the median frame and the cost per actor.
//
// BM_TriggersDynamicTree / BM_TriggersSensorBodies: the same scrolling scene (300 blocks,
// 90 bullets) through the engine's trigger world (named for the dynamic tree it once used)
// and through a Box2D world of dynamic sensor bodies (gravity off, sleep off), the other
// sound way to get trigger contacts between code-moved bodies out of Box2D.

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <engine/game_object.h>
#include <engine/physics.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/templates.h>
#include <engine/ui.h>

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include "game/actors/Bullet.h"
#include "game/actors/Enemy.h"
#include "game/actors/Friendly.h"
#include "game/level/GameContext.h"
#include "game/level/LevelRoot.h"

#include "bench_level.h"

namespace {

// Measures the cost of a gameplay frame and of two ways to find overlaps between moving boxes. The
// stress benchmark builds a level tree and a muzzle by hand, warms them up, then times each frame
// with its own clock and reports through counters. The two trigger benchmarks feed the same
// MovingScene positions to different physics worlds, so their times differ by the engine and not
// by the scene. The steps advance by a fixed kDt, which keeps the motion independent of how fast
// the machine runs.
constexpr float kDt = 1.0f / 60.0f;

// Takes a copy, so sorting leaves the caller's order alone. An even count yields the upper of the
// two middle values: 2,000 frames give index 1,000. An empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StressFrame(benchmark::State& state) {
    Engine::World world;
    // Makes this world the current one before objects are created. Being declared after the world,
    // it is destroyed before it.
    Engine::World::Scope worldScope(world);
    RegisterGameComponents(world.GetRegistry());
    Engine::RegisterPresentationComponents(world.GetRegistry());
    Engine::Physics2D::ResetLayerCollisions();
    Engine::Physics2D::SetLayerCollision(8, 8, false);
    Engine::Physics2D::SetLayerCollision(11, 11, false);
    BenchHost host;
    // Only its address is installed, so it must be uninstalled before this function returns.
    GameContext::Install(&host);
    GameContext::Session().ScreenRect = {-360, -640, 720, 1282};

    auto& root = Engine::CreateGameObject("LevelRoot").AddComponent<BenchLevelRoot>();
    GameContext::Session().curLevel = Engine::Ref<LevelRoot>(&root);
    auto& groupObject = Engine::CreateGameObject("group", &root.GetTransform());
    auto& group = groupObject.AddComponent<LevelGroup>();
    group.moveSpeed = {0, -360, 0};  // scrolls as in play; moved back up once a second
    auto& move = Engine::CreateGameObject("move", &groupObject.GetTransform());
    group.moveNode = Engine::Ref<Engine::GameObject>(&move);
    root.AddChild(&group);
    constexpr int kColumns = 15;
    constexpr int kRows = 20;
    for (int r = 0; r < kRows; ++r) {
        auto& rowObject = Engine::CreateGameObject("row", &move.GetTransform());
        auto& row = rowObject.AddComponent<NpcGroup>();
        group.AddChild(&row);
        for (int c = 0; c < kColumns; ++c) {
            // Fifteen columns 48 apart run from x = -336 to 336, and twenty rows 44 apart from y =
            // -200 to 636.
            AddStandingBlock(rowObject, row,
                             {-336.0f + 48.0f * static_cast<float>(c), -200.0f + 44.0f * static_cast<float>(r), 0}, 40);
        }
    }
    root.Init();
    // A step of zero time: one update of the group before the clock starts to move.
    group.UpdateNode(0);

    auto bulletTemplate = StressBulletTemplate();
    auto& follow = Engine::CreateGameObject("plane");
    follow.GetTransform().SetPosition({0, -440, 0});
    auto& muzzle = Engine::CreateGameObject("muzzle").AddComponent<MuzzleNormal>();
    muzzle.Init();
    muzzle.followTrans = Engine::Ref<Engine::GameObject>(&follow);
    muzzle.curBulletPfb = bulletTemplate;
    // Ten bullets go into the cache up front; the template has to be set before this loop creates
    // them.
    for (int i = 0; i < 10; ++i) {
        muzzle.bulletCache.emplace_back(muzzle.CreatBullet());
    }
    muzzle.SetAttackPower(0);
    // Passes the difference to the muzzle's own speed, so the two sum to 40 whatever the base is:
    // a base of 10 passes 30.
    muzzle.SetAttackSpeed(40 - muzzle.muzzleData.attackSpeed);
    muzzle.SetAttackLine(3);

    // Warm up: the pool fills, every enemy is on the screen and registered.
    for (int i = 0; i < 120; ++i) {
        host.WaitOrder();
        root.UpdateNode(kDt);
        muzzle.UpdateNode(kDt);
        Engine::Physics2D::Step(kDt);
        world.GetScene().EndOfFrame();
    }
    std::vector<double> frames;
    std::size_t bullets = 0;
    int frame = 0;
    for (auto _ : state) {
        // Stands before t0, so moving the blocks does not count in the median. The shift matches
        // the scroll: 60 steps of 1/60 s at 360 units per second make 360 units.
        if (++frame % 60 == 0) {
            // Back up by one second of scrolling, so the 300 stay on the screen.
            Engine::Transform& t = move.GetTransform();
            t.SetLocalPosition(t.GetLocalPosition() + Engine::Vec3{0, 360, 0});
        }
        auto t0 = std::chrono::steady_clock::now();
        // The same calls in the same order as in the warm-up: the actors move first, then physics
        // sees their new places, and the end of the frame comes last.
        host.WaitOrder();
        root.UpdateNode(kDt);
        muzzle.UpdateNode(kDt);
        Engine::Physics2D::Step(kDt);
        world.GetScene().EndOfFrame();
        auto t1 = std::chrono::steady_clock::now();
        frames.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        bullets += muzzle.bulletLife.size();
    }
    double median = Median(frames);
    // Actors are the 300 blocks plus the mean number of live bullets; the max avoids dividing by
    // zero when no frame ran. With 120,000 bullets summed over 2,000 frames the mean is 60, so 360
    // actors, and a median of 180 us would be 500 ns per actor.
    double actors =
        kColumns * kRows + static_cast<double>(bullets) / static_cast<double>(std::max<std::size_t>(frames.size(), 1));
    state.counters["median_us"] = median;
    state.counters["per_actor_ns"] = median * 1000.0 / actors;
    state.counters["bullets"] =
        static_cast<double>(bullets) / static_cast<double>(std::max<std::size_t>(frames.size(), 1));
    state.counters["pool"] = static_cast<double>(muzzle.bulletCache.size() + muzzle.bulletLife.size());
    // Global pointers to the local host and to the level are dropped before the scene is emptied
    // and the locals go out of scope.
    GameContext::Install(nullptr);
    GameContext::Session().curLevel.Reset();
    world.GetScene().Reset();
}
// The fixed count gives each run the same history: 2,000 measured frames, with the blocks moved
// back up 33 times.
BENCHMARK(BM_StressFrame)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// ---- the physics choice

constexpr int kBlocks = 300;
constexpr int kBullets = 90;

// Holds positions only, with no physics types, so both trigger benchmarks can copy them into their
// own bodies. Blocks form the grid of the stress level; bullets start in a slanting pattern, from
// (-300, -640) for the first to (280, 606) for the last.
struct MovingScene {
    std::vector<Engine::Vec2> blocks;
    std::vector<Engine::Vec2> bullets;
    MovingScene() {
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(
                {-336.0f + 48.0f * static_cast<float>(i % 15), -200.0f + 44.0f * static_cast<float>(i / 15)});
        }
        for (int i = 0; i < kBullets; ++i) {
            bullets.push_back({-300.0f + 20.0f * static_cast<float>(i % 30), -640.0f + 14.0f * static_cast<float>(i)});
        }
    }
    // Blocks scroll down and wrap; bullets fly up and wrap.
    void Advance() {
        // Wrapping by 880, twenty rows of 44, keeps the grid unbroken. The lowest row reaches -704
        // after 84 steps and jumps to 176, one row above the top row, which is then at 132.
        for (auto& b : blocks) {
            b.y -= 6;
            if (b.y < -700) {
                b.y += 880;
            }
        }
        // A bullet that starts at 606 goes to 634, then 662, and wraps to -638.
        for (auto& b : bullets) {
            b.y += 28;
            if (b.y > 660) {
                b.y -= 1300;
            }
        }
    }
};

void BM_TriggersDynamicTree(benchmark::State& state) {
    Engine::World world;
    Engine::World::Scope worldScope(world);
    Engine::Physics2D::ResetLayerCollisions();
    // Blocks are on layer 8 and bullets on layer 11, so switching off pairs within a layer leaves
    // block against bullet as the pair to test.
    Engine::Physics2D::SetLayerCollision(8, 8, false);
    Engine::Physics2D::SetLayerCollision(11, 11, false);
    MovingScene scene;
    std::vector<Engine::Transform*> blocks, bullets;
    for (auto p : scene.blocks) {
        auto& o = Engine::CreateGameObject("b");
        o.SetLayer(8);
        o.GetTransform().SetPosition({p.x, p.y, 0});
        o.AddComponent<Engine::BoxTrigger2D>().size = {40, 40};
        blocks.push_back(&o.GetTransform());
    }
    for (auto p : scene.bullets) {
        auto& o = Engine::CreateGameObject("s");
        o.SetLayer(11);
        o.GetTransform().SetPosition({p.x, p.y, 0});
        // Bullets get a kinematic body while blocks are bare triggers; both are moved by writing
        // their transforms.
        o.AddComponent<Engine::RigidBody2D>().bodyType = Engine::BodyType::Kinematic;
        o.AddComponent<Engine::BoxTrigger2D>().size = {14, 36};
        bullets.push_back(&o.GetTransform());
    }
    std::uint64_t events = 0;
    for (auto _ : state) {
        scene.Advance();
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i]->SetPosition({scene.blocks[i].x, scene.blocks[i].y, 0});
        }
        for (std::size_t i = 0; i < bullets.size(); ++i) {
            bullets[i]->SetPosition({scene.bullets[i].x, scene.bullets[i].y, 0});
        }
        Engine::Physics2D::Step(kDt);
        // Added up after each step, inside the timed loop, so reading the size is part of the
        // measured time.
        events += Engine::Physics2D::LastEvents().size();
    }
    state.counters["events_per_step"] = static_cast<double>(events) / static_cast<double>(state.iterations());
    world.GetScene().Reset();
}
BENCHMARK(BM_TriggersDynamicTree)->Unit(benchmark::kMicrosecond);

// Counts the start of contacts and nothing else, so a pair that stays overlapped adds one, not one
// per step.
class BeginCounter : public b2ContactListener {
public:
    void BeginContact(b2Contact*) override { ++begins; }
    std::uint64_t begins = 0;
};

void BM_TriggersSensorBodies(benchmark::State& state) {
    MovingScene scene;
    b2World world(b2Vec2(0, 0));
    // Box2D stops updating contacts between sleeping bodies, and these bodies are moved from
    // outside.
    world.SetAllowSleeping(false);
    BeginCounter counter;
    world.SetContactListener(&counter);
    // Makes one sensor box. The body is dynamic because Box2D creates no contact between two
    // bodies when neither is dynamic. The shape may be a local, since CreateFixture clones it.
    auto make = [&](Engine::Vec2 p, float hx, float hy, std::uint16_t category, std::uint16_t mask) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.gravityScale = 0;
        def.position.Set(p.x, p.y);
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.isSensor = true;
        fixture.filter.categoryBits = category;
        fixture.filter.maskBits = mask;
        body->CreateFixture(&fixture);
        return body;
    };
    std::vector<b2Body*> blocks, bullets;
    for (auto p : scene.blocks) {
        // SetAsBox takes half sizes, so 20 by 20 is the 40 by 40 block and 7 by 18 the 14 by 36
        // bullet. Category 1 with mask 2 against 2 with 1 lets only block and bullet pairs
        // through, like the layers above.
        blocks.push_back(make(p, 20, 20, 1, 2));
    }
    for (auto p : scene.bullets) {
        bullets.push_back(make(p, 7, 18, 2, 1));
    }
    for (auto _ : state) {
        scene.Advance();
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i]->SetTransform(b2Vec2(scene.blocks[i].x, scene.blocks[i].y), 0);
        }
        for (std::size_t i = 0; i < bullets.size(); ++i) {
            bullets[i]->SetTransform(b2Vec2(scene.bullets[i].x, scene.bullets[i].y), 0);
        }
        // One velocity and one position iteration are enough, as sensors produce contacts but no
        // response to solve.
        world.Step(kDt, 1, 1);
    }
    state.counters["events_per_step"] = static_cast<double>(counter.begins) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TriggersSensorBodies)->Unit(benchmark::kMicrosecond);

}  // namespace
