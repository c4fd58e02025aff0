// Bullets kept as data (Engine::BulletPool): a pooled storm lands on the same floats and
// hands out the same events as the same storm moved through its transforms; a spent
// bullet is out of play by its flag; a bullet whose area leaves the world is given back.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <engine/physics.h>
#include <engine/runtime.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::BulletPool;
using Engine::GameObject;
using Engine::TriggerArea;
using Engine::Vec2;
using Engine::Vec3;
namespace Physics2D = Engine::Physics2D;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kTop = 400.0f;
constexpr float kBottom = -400.0f;
constexpr float kMargin = 18.0f;

std::uint32_t Bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Writes "<frame> <what> <own> <other>" for every event its object hears; a target spends
// the bullet it meets through `spend`.
class Journal : public Engine::Component {
public:
    void OnTriggerEnteredBy(TriggerArea& own, TriggerArea& other) override {
        Note("enter", own, other);
        if (spend) {
            spend(other.GetGameObject());
        }
    }
    void OnTriggerExited(TriggerArea& own, TriggerArea& other) override { Note("exit", own, other); }
    void Note(const char* what, TriggerArea& own, TriggerArea& other) {
        lines->push_back(std::to_string(*frame) + " " + what + " " + own.GetGameObject().GetName() + " " +
                         other.GetGameObject().GetName());
    }
    std::vector<std::string>* lines = nullptr;
    const int* frame = nullptr;
    std::function<void(GameObject&)> spend;
};

// How the bullets' parent moves: still, sliding along (as a muzzle's cache follows the
// plane), or turned and scaled (rotated boxes: the exact test).
struct Space {
    const char* name;
    Vec3 slide;  // per frame
    float rotation;
    Vec3 scale;
};

struct StormRun {
    std::vector<std::string> lines;
    std::vector<std::uint32_t> bounds;  // every bullet's bounds after every step, as bits
};

// The storm moved by the pool or, as the reference, by the transforms themselves with the
// arithmetic the pool stands in for (read the world position, glide, fly, write it back,
// read it again for the screen test); spent bullets are parked far away in the reference.
StormRun Storm(const Space& space, bool pooled) {
    TestSupport::HeadlessEngine engine;
    Physics2D::ResetLayerCollisions();
    Physics2D::SetLayerCollision(1, 1, false);
    StormRun run;
    int frame = 0;
    GameObject& cache = Engine::CreateGameObject("cache");
    cache.GetTransform().SetLocalRotation(space.rotation);
    cache.GetTransform().SetLocalScale(space.scale);
    auto pool = std::make_shared<BulletPool>(cache);
    // Not a multiple of four: the pool moves its slots four at a time, and the rest one by one.
    constexpr int kBullets = 42;
    std::vector<GameObject*> bullets;
    std::vector<std::int32_t> slots;
    std::vector<std::uint8_t> live(kBullets, 0);
    for (int i = 0; i < kBullets; ++i) {
        GameObject& b = Engine::CreateGameObject("b" + std::to_string(i), &cache.GetTransform());
        b.SetLayer(1);
        auto& area = b.AddComponent<Engine::BoxTrigger2D>();
        area.size = {7, 18};
        area.offset = {0.5f, 1.25f};
        auto& journal = b.AddComponent<Journal>();
        journal.lines = &run.lines;
        journal.frame = &frame;
        bullets.push_back(&b);
        slots.push_back(pooled ? pool->Adopt(area, journal) : -1);
        EXPECT_EQ(pooled, slots.back() >= 0);
    }
    auto index = [&](GameObject& b) { return std::stoi(b.GetName().substr(1)); };
    auto spend = [&](GameObject& b) {
        const int i = index(b);
        live[static_cast<std::size_t>(i)] = 0;
        if (pooled) {
            pool->Spend(slots[static_cast<std::size_t>(i)]);
        } else {
            b.GetTransform().SetPosition({9999, 9999, 9999});
        }
    };
    for (int t = 0; t < 12; ++t) {
        GameObject& target = Engine::CreateGameObject("t" + std::to_string(t));
        target.SetLayer(2);
        target.GetTransform().SetPosition(
            {-110.0f + 20.0f * static_cast<float>(t), 40.0f * static_cast<float>(t % 4), 0});
        target.AddComponent<Engine::BoxTrigger2D>().size = {14, 14};
        auto& journal = target.AddComponent<Journal>();
        journal.lines = &run.lines;
        journal.frame = &frame;
        journal.spend = (t % 3 == 0) ? std::function<void(GameObject&)>{} : std::function<void(GameObject&)>(spend);
    }
    // Per bullet: the glide's start, speed and acceleration, as a side line's would be.
    struct Glide {
        float x0 = 0, v0 = 0, a = 0, time = 0;
    };
    std::vector<Glide> glides(kBullets);
    const float duration = 0.1f;
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    auto fire = [&](int i) {
        const Vec3 at{-120.0f + 240.0f * next(), -300.0f + 100.0f * next(), 0};
        const float off = 30.0f * (next() - 0.5f);
        const float v0 = 2 * off / duration;
        const float a = -v0 / duration;
        live[static_cast<std::size_t>(i)] = 1;
        if (pooled) {
            pool->Fire(slots[static_cast<std::size_t>(i)], at, {0, 1, 0}, 600, kMargin);
            pool->Glide(slots[static_cast<std::size_t>(i)], at.x, v0, a, duration, duration / 3);
            return;
        }
        Engine::Transform& tr = bullets[static_cast<std::size_t>(i)]->GetTransform();
        tr.SetPosition(at);
        Glide& g = glides[static_cast<std::size_t>(i)];
        g = {at.x, v0, a, 0};
        const float u = std::clamp(duration / 3, 0.0f, duration);
        g.time = u;
        const Vec3 p = tr.GetPosition();
        tr.SetPosition({g.x0 + g.v0 * u + 0.5f * g.a * u * u, p.y, p.z});
    };
    std::vector<BulletPool::Left> left;
    for (frame = 1; frame <= 150; ++frame) {
        for (int i = 0; i < kBullets; ++i) {
            if (!live[static_cast<std::size_t>(i)] && (frame + i) % 5 == 0) {
                fire(i);
            }
        }
        if (pooled) {
            left.clear();
            pool->Advance(kDt, kBottom, kTop, left);
            for (const BulletPool::Left& l : left) {
                live[static_cast<std::size_t>(l.slot)] = 0;  // slots were taken in order
            }
        } else {
            for (int i = 0; i < kBullets; ++i) {
                if (!live[static_cast<std::size_t>(i)]) {
                    continue;
                }
                Engine::Transform& tr = bullets[static_cast<std::size_t>(i)]->GetTransform();
                Glide& g = glides[static_cast<std::size_t>(i)];
                Vec3 p = tr.GetPosition();
                if (g.time < duration) {
                    const float u = std::clamp(g.time + kDt, 0.0f, duration);
                    g.time = u;
                    p.x = g.x0 + g.v0 * u + 0.5f * g.a * u * u;
                }
                const float step = 600.0f * kDt;
                p = p + Vec3{0, 1, 0} * step;
                tr.SetPosition(p);
                const float y = tr.GetPosition().y;
                if (y > kTop + kMargin || y < kBottom - kMargin) {
                    spend(*bullets[static_cast<std::size_t>(i)]);
                }
            }
        }
        // The space moves after the bullets did, before the step reads them.
        Engine::Transform& ct = cache.GetTransform();
        ct.SetLocalPosition(ct.GetLocalPosition() + space.slide);
        Physics2D::Step(kDt);
        for (int i = 0; i < kBullets; ++i) {
            if (!live[static_cast<std::size_t>(i)]) {
                continue;
            }
            const Engine::Rect r = bullets[static_cast<std::size_t>(i)]->GetComponent<TriggerArea>()->GetBounds();
            for (float v : {r.x, r.y, r.width, r.height}) {
                run.bounds.push_back(Bits(v));
            }
        }
    }
    return run;
}

TEST(BulletPoolTest, APooledStormMeetsWhatTheSameStormMovedByTransformsMeets) {
    const Space spaces[] = {{"still", {0, 0, 0}, 0, {1, 1, 1}},
                            {"sliding", {1.37f, -0.61f, 0}, 0, {1, 1, 1}},
                            {"turned and scaled", {0.5f, 0.25f, 0}, 12.5f, {1.5f, 0.75f, 1}}};
    for (const Space& space : spaces) {
        SCOPED_TRACE(space.name);
        const StormRun reference = Storm(space, false);
        const StormRun pooled = Storm(space, true);
        // Not an empty scene: bullets hit, pass, and leave again.
        EXPECT_GT(reference.lines.size(), 100u);
        EXPECT_EQ(pooled.lines, reference.lines);
        EXPECT_EQ(pooled.bounds, reference.bounds);
    }
}

class BulletPoolFixture : public ::testing::Test {
protected:
    BulletPoolFixture() { Physics2D::ResetLayerCollisions(); }

    // A bullet under the cache and a target with a journal at the origin.
    void SetUp() override {
        mCache = &Engine::CreateGameObject("cache");
        mCache->GetTransform().SetPosition({100, 0, 0});
        mPool = std::make_unique<BulletPool>(*mCache);
        mBullet = &Engine::CreateGameObject("bullet", &mCache->GetTransform());
        mArea = &mBullet->AddComponent<Engine::BoxTrigger2D>();
        mArea->size = {10, 10};
        mTarget = &Engine::CreateGameObject("target");
        mTarget->AddComponent<Engine::BoxTrigger2D>().size = {10, 10};
        mJournal = &mTarget->AddComponent<Journal>();
        mJournal->lines = &mLines;
        mJournal->frame = &mFrame;
        mSlot = mPool->Adopt(*mArea, *mArea);
        ASSERT_GE(mSlot, 0);
    }
    void Step() {
        ++mFrame;
        Physics2D::Step(kDt);
    }

    TestSupport::HeadlessEngine engine;
    std::unique_ptr<BulletPool> mPool;
    GameObject* mCache = nullptr;
    GameObject* mBullet = nullptr;
    TriggerArea* mArea = nullptr;
    GameObject* mTarget = nullptr;
    Journal* mJournal = nullptr;
    std::int32_t mSlot = -1;
    std::vector<std::string> mLines;
    int mFrame = 0;
};

TEST_F(BulletPoolFixture, ASpentBulletIsOutOfPlayWhereItIsAndComesBackWhenFiredAgain) {
    // Taken in out of play: lying on the target, it meets nothing.
    mBullet->GetTransform().SetPosition({0, 0, 0});
    Step();
    EXPECT_TRUE(mLines.empty());
    mPool->Fire(mSlot, {2, 0, 0}, {0, 1, 0}, 0, 0);
    Step();
    EXPECT_EQ(mLines, (std::vector<std::string>{"2 enter target bullet"}));
    EXPECT_EQ(mPool->Position(mSlot), (Vec3{2, 0, 0}));
    Engine::TriggerArea* found[2] = {};
    EXPECT_EQ(Physics2D::OverlapBox({2, 0}, {1, 1}, 0, found), 2);
    // Spent where it is: the pair ends, queries pass it by, and it stays unmet.
    mPool->Spend(mSlot);
    Step();
    Step();
    EXPECT_EQ(mLines.back(), "3 exit target bullet");
    EXPECT_EQ(mLines.size(), 2u);
    EXPECT_EQ(Physics2D::OverlapBox({2, 0}, {1, 1}, 0, found), 1);
    EXPECT_EQ(found[0], static_cast<TriggerArea*>(mTarget->GetComponent<Engine::BoxTrigger2D>()));
    // Fired again at the very place it was spent: a new arrival.
    mPool->Fire(mSlot, {2, 0, 0}, {0, 1, 0}, 0, 0);
    Step();
    EXPECT_EQ(mLines.back(), "5 enter target bullet");
    // Spent and fired again between two steps, at the same place: nothing ended.
    mPool->Spend(mSlot);
    mPool->Fire(mSlot, {2, 0, 0}, {0, 1, 0}, 0, 0);
    Step();
    EXPECT_EQ(mLines.size(), 3u);
}

TEST_F(BulletPoolFixture, TransformsAreWrittenOnlyWhenAskedAndASpentBulletIsParkedOnce) {
    mPool->Fire(mSlot, {30, 40, 0}, {1, 0, 0}, 60, 0);
    std::vector<BulletPool::Left> left;
    mPool->Advance(0.5f, -1000, 1000, left);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(mPool->Position(mSlot), (Vec3{60, 40, 0}));
    EXPECT_NE(mBullet->GetTransform().GetPosition(), (Vec3{60, 40, 0}));  // data until drawn
    Physics2D::SyncPoolTransforms();
    EXPECT_EQ(mBullet->GetTransform().GetPosition(), (Vec3{60, 40, 0}));
    mPool->Spend(mSlot);
    Physics2D::SyncPoolTransforms();
    EXPECT_EQ(mBullet->GetTransform().GetPosition(), mPool->parkedAt);
    // Parked once: what else places it afterwards is left alone.
    mBullet->GetTransform().SetPosition({1, 2, 3});
    Physics2D::SyncPoolTransforms();
    EXPECT_EQ(mBullet->GetTransform().GetPosition(), (Vec3{1, 2, 3}));
}

TEST_F(BulletPoolFixture, ABulletLeavesPlayByTheSideOfTheBandItCrossed) {
    struct Case {
        const char* name;
        Vec3 from;
        Vec3 direction;
        bool leaves;
        BulletPool::Exit exit;
    } cases[] = {{"inside", {0, 0, 0}, {0, 1, 0}, false, {}},
                 {"within the margin above", {0, 95, 0}, {0, 1, 0}, false, {}},
                 {"past the margin above", {0, 105, 0}, {0, 1, 0}, true, BulletPool::Exit::Above},
                 {"past the margin below", {0, -105, 0}, {0, -1, 0}, true, BulletPool::Exit::Below}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A band of [-90, 90] with a margin of 10; each moves 1 unit.
        mPool->Fire(mSlot, c.from, c.direction, 1, 10);
        std::vector<BulletPool::Left> left;
        mPool->Advance(1, -90, 90, left);
        EXPECT_EQ(!left.empty(), c.leaves);
        EXPECT_EQ(mPool->InPlay(mSlot), !c.leaves);
        if (c.leaves) {
            ASSERT_EQ(left.size(), 1u);
            EXPECT_EQ(left[0].slot, mSlot);
            EXPECT_EQ(left[0].exit, c.exit);
        }
    }
}

TEST_F(BulletPoolFixture, ABulletWhoseAreaLeftTheWorldIsGivenBackAndCanBeTakenInAgain) {
    mPool->Fire(mSlot, {0, 0, 0}, {0, 1, 0}, 0, 0);
    Step();
    ASSERT_EQ(mLines.size(), 1u);
    mBullet->SetActive(false);
    EXPECT_FALSE(mPool->Holds(mSlot));
    EXPECT_FALSE(mPool->InPlay(mSlot));
    std::vector<BulletPool::Left> left;
    mPool->Advance(kDt, -1000, 1000, left);
    EXPECT_FALSE(mPool->Flying(mSlot));
    // Switched on again it is placed by its transform, until it is taken in again.
    mBullet->SetActive(true);
    mBullet->GetTransform().SetPosition({300, 0, 0});
    Step();
    EXPECT_EQ(mLines.back(), "2 exit target bullet");
    EXPECT_EQ(mPool->Adopt(*mArea, *mArea, mSlot), mSlot);
    mPool->Fire(mSlot, {1, 1, 0}, {0, 1, 0}, 0, 0);
    Step();
    EXPECT_EQ(mLines.back(), "3 enter target bullet");
    // A bullet that is not a direct, unturned, unscaled child of the space stays out.
    GameObject& loose = Engine::CreateGameObject("loose");
    auto& looseArea = loose.AddComponent<Engine::BoxTrigger2D>();
    EXPECT_EQ(mPool->Adopt(looseArea, looseArea), -1);
    GameObject& turned = Engine::CreateGameObject("turned", &mCache->GetTransform());
    turned.GetTransform().SetLocalRotation(90);
    auto& turnedArea = turned.AddComponent<Engine::BoxTrigger2D>();
    EXPECT_EQ(mPool->Adopt(turnedArea, turnedArea), -1);
    // Its owner is on its own object (the pool writes the owner's transform).
    GameObject& other = Engine::CreateGameObject("other", &mCache->GetTransform());
    EXPECT_EQ(mPool->Adopt(other.AddComponent<Engine::BoxTrigger2D>(), *mJournal), -1);
}

}  // namespace

namespace {

// A front end that draws: what it sees of the bullet when it renders.
class Screen final : public Engine::FrontEnd {
public:
    explicit Screen(GameObject& bullet, std::vector<Vec3>& seen) : mBullet(bullet), mSeen(seen) {}
    bool PumpEvents() override { return true; }
    void Render() override { mSeen.push_back(mBullet.GetTransform().GetPosition()); }

private:
    GameObject& mBullet;
    std::vector<Vec3>& mSeen;
};

TEST_F(BulletPoolFixture, AFrameThatIsDrawnShowsThePooledBulletsWhereThePoolHasThem) {
    // Headless, nothing is drawn and nothing is written.
    mPool->Fire(mSlot, {10, 20, 0}, {0, 1, 0}, 0, 0);
    engine.Step();
    EXPECT_NE(mBullet->GetTransform().GetPosition(), (Vec3{10, 20, 0}));
    std::vector<Vec3> seen;
    engine.Runtime().SetFrontEnd(std::make_unique<Screen>(*mBullet, seen));
    engine.Step();
    mPool->Spend(mSlot);
    engine.Step();
    EXPECT_EQ(seen, (std::vector<Vec3>{{10, 20, 0}, mPool->parkedAt}));
}

}  // namespace

namespace {

TEST_F(BulletPoolFixture, WhenThePoolGoesItsBulletsArePlacedByTheirTransformsWhereThePoolHadThem) {
    auto& body = mBullet->AddComponent<Engine::RigidBody2D>();
    // Held by one pool, it cannot be taken into another.
    BulletPool other(*mCache);
    EXPECT_EQ(other.Adopt(*mArea, *mArea), -1);
    mPool->Fire(mSlot, {40, 0, 0}, {0, 1, 0}, 0, 0);
    Step();
    const Engine::Rect before = mArea->GetBounds();
    mPool.reset();
    EXPECT_EQ(mBullet->GetTransform().GetPosition(), (Vec3{40, 0, 0}));
    Step();
    const Engine::Rect after = mArea->GetBounds();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    // Its body moves it again, and the area follows its transform.
    body.velocity = {60, 0};
    Step();
    EXPECT_FLOAT_EQ(mArea->GetBounds().x, before.x + 1);
    EXPECT_EQ(other.Adopt(*mArea, *mArea), 0);
}

}  // namespace
