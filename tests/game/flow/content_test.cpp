// The shipped templates: every level of the level table, every plane and bullet item
// builds and plays its first seconds without an error.

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "game/data/Configs.h"

#include "flow_fixture.h"

namespace {

using ScriptProject::Config::ItemConfig;
using ScriptProject::Config::ItemDefine;
using ScriptProject::Config::LevelGroupConfig;

// Counts errors and exceptions only; other log entries do not fail a content test.
std::size_t Errors(const TestSupport::LogCapture& log) {
    std::size_t n = 0;
    for (const auto& e : log.Entries()) {
        n += e.category == Engine::LogCategory::Error || e.category == Engine::LogCategory::Exception ? 1 : 0;
    }
    return n;
}

TEST_F(FlowFixture, EveryLevelGroupBuildsAPlayableLevel) {
    const auto* groups = ConfigManager::Get<LevelGroupConfig>();
    ASSERT_NE(groups, nullptr);
    ASSERT_GE(groups->Count(), 25);
    // Forgets what start-up logged, so the count at the end covers the levels alone.
    log.Clear();
    std::set<std::string> names;
    for (int g = 0; g < groups->Count(); ++g) {
        // This is a position in the sequence that starts at 0, not an id from the group table. It
        // has to be set before LoadLevel, which picks the level by it.
        PlayerInfo::curLevelGroupId = g;
        SceneMain::LoadLevel(false);
        LevelGroup* group = SceneMain::curLevel()->lifeLevel.Get();
        ASSERT_NE(group, nullptr) << "group " << g;
        EXPECT_GT(group->magnitude, 3000) << "group " << g;
        // A name shared by several groups is stored once, so the size at the end tells how many
        // different levels were built.
        names.insert(group->GetGameObject().GetName());
        SceneMain::StartLevel();
        // Keeps a hit from ending the run during the steps that follow.
        Plane().PlayerInvincible(100);
        Step(30);
        // Halts this level before the next pass loads another over it.
        SceneMain::PauseUpdate(true);
    }
    EXPECT_GE(names.size(), 25u);  // distinct levels along the sequence
    EXPECT_EQ(Errors(log), 0u) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

TEST_F(FlowFixture, EveryPlaneAndBulletItemLoads) {
    const auto* items = ConfigManager::Get<ItemConfig>();
    ASSERT_NE(items, nullptr);
    std::vector<int> planes, bullets;
    for (const auto* item : items->Values()) {
        if (item->type == static_cast<int>(ItemDefine::plane)) {
            planes.push_back(item->id);
        } else if (item->type == static_cast<int>(ItemDefine::bullet)) {
            bullets.push_back(item->id);
        }
    }
    // The loop below uses one index for both lists, so these checks also keep bullets[i] in range.
    ASSERT_EQ(planes.size(), 6u);
    ASSERT_EQ(bullets.size(), 6u);
    log.Clear();
    for (std::size_t i = 0; i < planes.size(); ++i) {
        // LoadPlane takes its choice of plane and bullet from these two fields, so both are set
        // before the call. Plane i is tried with bullet i, not with every bullet.
        PlayerInfo::nowPlane = planes[i];
        PlayerInfo::nowBullet = bullets[i];
        Player().LoadPlane();
        ASSERT_TRUE(Player().playerctl);
        MuzzleBase* muzzle = Plane().muzzle();
        ASSERT_NE(muzzle, nullptr) << planes[i];
        EXPECT_FALSE(muzzle->silent) << bullets[i];
        // Checks that the muzzle fires the chosen bullet; a fallback to some other one would still
        // pass the checks for null and silent.
        EXPECT_EQ(muzzle->data().bulletid, bullets[i]);
        EXPECT_GT(muzzle->BulletAttackPower, 0);
        Step();
    }
    EXPECT_EQ(Errors(log), 0u) << (log.Entries().empty() ? "" : log.Entries().front().text);
}

}  // namespace

namespace {

// Coins have a fixed value: they keep their gold art's own colours, as the HUD's coin.
TEST_F(FlowFixture, CoinsKeepTheirOwnColour) {
    int coins = 0;
    for (int g = 0; g < 6; ++g) {
        PlayerInfo::curLevelGroupId = g;
        SceneMain::LoadLevel(false);
        std::vector<EnemyNormal2D*> found;
        SceneMain::curLevel()->GetGameObject().GetComponentsInChildren<EnemyNormal2D>(found, true);
        for (EnemyNormal2D* coin : found) {
            // An enemy whose hit points follow the level is not a coin and may be tinted, so it is
            // passed over.
            if (coin->data.hpFollowLevel) {
                continue;
            }
            ++coins;
            Engine::Graphic* art = coin->spimage.Get();
            ASSERT_NE(art, nullptr);
            // White is the neutral tint: it leaves the colours of the art as drawn.
            EXPECT_EQ(art->GetColor(), Engine::Color::White()) << coin->GetGameObject().GetName();
        }
    }
    // Without any coins in the six levels the colour check would never have run.
    EXPECT_GT(coins, 0);
}

// The shapes as drawn, in world units about their centres (y up): the outline of plane 1
// (its 128-unit art at 110 units, with half its 4-unit ink line) and the block's rounded
// square (127 units across, corners rounded 26 units).
struct Drawn {
    static constexpr float kPlaneScale = 110.0f / 128.0f;
    static constexpr float kPlaneInk = 2.0f * kPlaneScale;
    static constexpr float kBlockHalf = 63.4f;
    static constexpr float kBlockCorner = 26.2f;

    // Points along plane 1's outline, half a unit apart: wings, tail and fuselage.
    static std::vector<Engine::Vec2> PlaneOutline() {
        using P = std::array<float, 2>;
        const float tip = 62 + 26 * 0.55f;
        std::vector<std::vector<P>> polygons = {
            {{64, 40}, {122, tip}, {122, tip + 14}, {64, 78}, {6, tip + 14}, {6, tip}},
            {{64, 92}, {86, 114}, {86, 122}, {64, 114}, {42, 122}, {42, 114}},
            {{76, 92}, {72, 118}, {56, 118}, {52, 92}},
        };
        std::vector<Engine::Vec2> out;
        auto world = [](P p) { return Engine::Vec2{(p[0] - 64) * kPlaneScale, (64 - p[1]) * kPlaneScale}; };
        auto line = [&](Engine::Vec2 a, Engine::Vec2 b) {
            int n = std::max(1, static_cast<int>((b - a).Length() * 2));
            for (int i = 0; i <= n; ++i) {
                out.push_back(a + (b - a) * (static_cast<float>(i) / static_cast<float>(n)));
            }
        };
        for (const auto& poly : polygons) {
            for (std::size_t i = 0; i < poly.size(); ++i) {
                line(world(poly[i]), world(poly[(i + 1) % poly.size()]));
            }
        }
        // The fuselage's two curved sides, nose to the wing root.
        for (float side : {1.0f, -1.0f}) {
            P c[4] = {{64, 6}, {64 + 12 * side, 22}, {64 + 14 * side, 48}, {64 + 12 * side, 92}};
            for (int i = 0; i <= 400; ++i) {
                float t = static_cast<float>(i) / 400.0f, u = 1 - t;
                float x = u * u * u * c[0][0] + 3 * u * u * t * c[1][0] + 3 * u * t * t * c[2][0] + t * t * t * c[3][0];
                float y = u * u * u * c[0][1] + 3 * u * u * t * c[1][1] + 3 * u * t * t * c[2][1] + t * t * t * c[3][1];
                out.push_back(world({x, y}));
            }
        }
        return out;
    }
    // Signed distance from a point (about the block's centre) to the block's drawn edge.
    static float ToBlock(Engine::Vec2 p) {
        const float inner = kBlockHalf - kBlockCorner;
        float qx = std::abs(p.x) - inner, qy = std::abs(p.y) - inner;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - kBlockCorner;
    }
    // The air between the drawn plane and a drawn block whose centre is `at` from the plane's.
    static float Air(const std::vector<Engine::Vec2>& outline, Engine::Vec2 at) {
        float nearest = 1e9f;
        for (Engine::Vec2 p : outline) {
            nearest = std::min(nearest, ToBlock(p - at));
        }
        return nearest - kPlaneInk;
    }
    // The distance along `direction` at which the air is `air` units.
    static Engine::Vec2 At(const std::vector<Engine::Vec2>& outline, Engine::Vec2 direction, float air) {
        float lo = 0, hi = 400;
        for (int i = 0; i < 40; ++i) {
            float mid = (lo + hi) / 2;
            (Air(outline, direction * mid) < air ? lo : hi) = mid;
        }
        return direction * hi;
    }
};

// A block that passes the plane with 10 units of air between their drawn shapes, from any
// side, corners included, does not shoot it down; one over the fuselage does.
TEST_F(FlowFixture, APlaneIsHitOnlyWhereABlockTouchesItsDrawnFuselage) {
    SceneMain::StartLevel();
    Step(2);
    EnemyObject* block = FirstBlock();
    ASSERT_NE(block, nullptr);
    Engine::Ref<EnemyObject> held(block);
    block->GetGameObject().SetActive(true);
    Plane().RestInvincible();
    if (MuzzleBase* gun = Plane().muzzle()) {
        gun->Pause = true;  // the block stays whole
    }
    const Engine::Vec3 plane = Plane().MeshTransform().GetPosition();
    const auto outline = Drawn::PlaneOutline();
    auto pass = [&](Engine::Vec2 offset) {
        for (int frame = 0; frame < 4 && held; ++frame) {
            held->GetTransform().SetPosition({plane.x + offset.x, plane.y + offset.y, 0});
            Plane().MeshTransform().SetPosition(plane);
            Step();
        }
    };
    for (int degrees = 0; degrees < 360; degrees += 15) {
        float a = static_cast<float>(degrees) * 3.14159265f / 180.0f;
        Engine::Vec2 offset = Drawn::At(outline, {std::cos(a), std::sin(a)}, 10.0f);
        ASSERT_NEAR(Drawn::Air(outline, offset), 10.0f, 0.05f);
        pass(offset);
        ASSERT_TRUE(held);
        EXPECT_EQ(main->counters.deaths, 0) << "block at " << degrees << " degrees, " << offset.x << ", " << offset.y;
        if (main->counters.deaths > 0) {
            return;
        }
    }
    // Over the fuselage, half way down the nose: shot down.
    pass({0, 70});
    EXPECT_EQ(main->counters.deaths, 1);
}

// A block under fire flashes in a colour its art is not drawn in (blocks are white while
// their hit points last), so every hit shows.
TEST_F(FlowFixture, ABlockUnderFireFlashesAColourItIsNotDrawnIn) {
    SceneMain::StartLevel();
    Step(2);
    EnemyObject* block = FirstBlock();
    ASSERT_NE(block, nullptr);
    Engine::Ref<EnemyObject> held(block);
    block->GetGameObject().SetActive(true);
    Plane().PlayerInvincible(100);
    const Engine::Vec3 plane = Plane().MeshTransform().GetPosition();
    Engine::Graphic* art = block->spimage.Get();
    ASSERT_NE(art, nullptr);
    int flashed = 0;
    for (int frame = 0; frame < 60 && held && !held->IsDead(); ++frame) {
        held->GetTransform().SetPosition({plane.x, plane.y + 400, 0});
        Step();
        if (!held) {
            break;  // shot down this frame: the block and its art are gone
        }
        if (art->GetColor() == kHitFlashColor) {
            ++flashed;
        }
        EXPECT_NE(held->startColor, kHitFlashColor);
    }
    EXPECT_GT(flashed, 0);
}

}  // namespace
