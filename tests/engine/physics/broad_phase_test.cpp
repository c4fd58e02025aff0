// The pair search of the trigger world against what it must reproduce: Box2D's exact
// overlap rule, the order of events, and areas that jump, pile up or span the scene.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <engine/physics.h>
#include <engine/scene.h>

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::GameObject;
using Engine::Vec2;
using Engine::Vec3;
namespace Physics2D = Engine::Physics2D;

class Counter : public Engine::Component {
public:
    void OnTriggerEntered(Engine::TriggerArea& other) override { seen.push_back(other.GetGameObject().GetName()); }
    std::vector<std::string> seen;
};

class BroadPhaseTest : public ::testing::Test {
protected:
    // Each test's objects, areas and layer rules are its own world's, gone with it.
    TestSupport::FreshWorld world;
    static GameObject& Box(const std::string& name, Vec3 pos, Vec2 size, int layer) {
        GameObject& object = Engine::CreateGameObject(name);
        object.SetLayer(layer);
        object.GetTransform().SetPosition(pos);
        object.AddComponent<Engine::BoxTrigger2D>().size = size;
        object.AddComponent<Counter>();
        return object;
    }
    static GameObject& Circle(const std::string& name, Vec3 pos, float radius, int layer) {
        GameObject& object = Engine::CreateGameObject(name);
        object.SetLayer(layer);
        object.GetTransform().SetPosition(pos);
        object.AddComponent<Engine::CircleTrigger2D>().radius = radius;
        object.AddComponent<Counter>();
        return object;
    }
    static void Step() { Physics2D::Step(1.0f / 60.0f); }
    static std::vector<std::string> Pairs() {
        std::vector<std::string> out;
        for (const auto& e : Physics2D::LastEvents()) {
            out.push_back(e.a->GetGameObject().GetName() + ">" + e.b->GetGameObject().GetName());
        }
        return out;
    }
};

// Box2D's own answer for two unrotated shapes (a box of full size, or a circle).
bool Box2DOverlap(bool circleA, Vec2 pa, Vec2 sizeA, float ra, bool circleB, Vec2 pb, Vec2 sizeB, float rb) {
    b2PolygonShape boxA;
    b2PolygonShape boxB;
    b2CircleShape discA;
    b2CircleShape discB;
    boxA.SetAsBox(sizeA.x / 2, sizeA.y / 2);
    boxB.SetAsBox(sizeB.x / 2, sizeB.y / 2);
    discA.m_radius = ra;
    discB.m_radius = rb;
    const b2Shape* a = circleA ? static_cast<const b2Shape*>(&discA) : &boxA;
    const b2Shape* b = circleB ? static_cast<const b2Shape*>(&discB) : &boxB;
    b2Transform xa(b2Vec2(pa.x, pa.y), b2Rot(0));
    b2Transform xb(b2Vec2(pb.x, pb.y), b2Rot(0));
    return b2TestOverlap(a, 0, b, 0, xa, xb);
}

// Two shapes of random sizes (boxes, or circles of a random radius), A anywhere on the
// screen, and how far apart their centres are when they just touch along x and along y.
struct ShapePair {
    Vec2 sizeA, sizeB;
    float ra, rb;
    Vec2 pa;
    float reachX, reachY;
};

template <class Next>
ShapePair RandomShapes(Next& next, bool circleA, bool circleB) {
    ShapePair s;
    s.sizeA = Vec2{4 + 20 * next(), 4 + 20 * next()};
    s.sizeB = Vec2{4 + 20 * next(), 4 + 20 * next()};
    s.ra = 2 + 10 * next();
    s.rb = 2 + 10 * next();
    s.pa = Vec2{-300 + 600 * next(), -600 + 1200 * next()};
    s.reachX = (circleA ? s.ra : s.sizeA.x / 2) + (circleB ? s.rb : s.sizeB.x / 2);
    s.reachY = (circleA ? s.ra : s.sizeA.y / 2) + (circleB ? s.rb : s.sizeB.y / 2);
    return s;
}

TEST_F(BroadPhaseTest, UnrotatedShapesMeetExactlyWhereBox2DSaysTheyDo) {
    // Shapes close to touching, on both sides of Box2D's rounding radius and tolerance,
    // edge to edge and corner to corner.
    struct Case {
        const char* name;
        bool circleA, circleB;
    };
    const Case cases[] = {{"box-box", false, false},
                          {"circle-box", true, false},
                          {"box-circle", false, true},
                          {"circle-circle", true, true}};
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int agreed = 0;
        int overlapping = 0;
        for (int i = 0; i < 400; ++i) {
            world.Scene().Reset();
            auto [sizeA, sizeB, ra, rb, pa, reachX, reachY] = RandomShapes(next, c.circleA, c.circleB);
            // Place B so that it just touches A along x, along y or at a corner, give or take
            // a little more than the rounding radius.
            int kind = i % 3;
            float jitter = -0.05f + 0.1f * next();
            Vec2 pb = pa;
            if (kind != 1) {
                pb.x += (reachX + jitter) * (next() < 0.5f ? -1.0f : 1.0f);
            }
            if (kind != 0) {
                pb.y += (reachY + jitter) * (next() < 0.5f ? -1.0f : 1.0f);
            }
            GameObject& a = c.circleA ? Circle("a", {pa.x, pa.y, 0}, ra, 1) : Box("a", {pa.x, pa.y, 0}, sizeA, 1);
            if (c.circleB) {
                Circle("b", {pb.x, pb.y, 0}, rb, 2);
            } else {
                Box("b", {pb.x, pb.y, 0}, sizeB, 2);
            }
            Step();
            // Box2D's answer from the placements the world read.
            Vec3 wa = a.GetTransform().GetPosition();
            bool expected = Box2DOverlap(c.circleA, {wa.x, wa.y}, sizeA, ra, c.circleB, pb, sizeB, rb);
            bool reported = !Physics2D::LastEvents().empty();
            agreed += expected == reported ? 1 : 0;
            overlapping += expected ? 1 : 0;
            if (expected != reported) {
                ADD_FAILURE() << "case " << i << ": Box2D " << expected << ", world " << reported;
                break;
            }
        }
        EXPECT_EQ(agreed, 400);
        // Both answers occur, so the cases sit on the boundary.
        EXPECT_GT(overlapping, 50);
        EXPECT_LT(overlapping, 350);
        // Pairs that overlap and then jump apart along one axis (still overlapping along the
        // other) by up to forty units past touching: the sweep retests them with no box
        // test first, so the closed form alone tells them apart, without the root once the
        // gap is wide enough and with it below that. Moved back, a pair that ended begins
        // again; Box2D says whether it should have ended.
        for (int i = 0; i < 100; ++i) {
            world.Scene().Reset();
            auto [sizeA, sizeB, ra, rb, pa, reachX, reachY] = RandomShapes(next, c.circleA, c.circleB);
            const bool alongX = i % 2 == 0;
            const float gap = -0.05f + 40 * next();
            const float side = next() < 0.5f ? -1.0f : 1.0f;
            const float across = (next() - 0.5f) * (alongX ? reachY : reachX);
            const Vec3 touching{pa.x + (alongX ? 0 : across), pa.y + (alongX ? across : 0), 0};
            const Vec2 apart = alongX ? Vec2{pa.x + side * (reachX + gap), pa.y + across}
                                      : Vec2{pa.x + across, pa.y + side * (reachY + gap)};
            GameObject& a = c.circleA ? Circle("a", {pa.x, pa.y, 0}, ra, 1) : Box("a", {pa.x, pa.y, 0}, sizeA, 1);
            GameObject& b = c.circleB ? Circle("b", touching, rb, 2) : Box("b", touching, sizeB, 2);
            Step();
            ASSERT_FALSE(Physics2D::LastEvents().empty());
            b.GetTransform().SetPosition({apart.x, apart.y, 0});
            Step();
            Vec3 wa = a.GetTransform().GetPosition();
            Vec3 wb = b.GetTransform().GetPosition();
            bool stillOverlapping =
                Box2DOverlap(c.circleA, {wa.x, wa.y}, sizeA, ra, c.circleB, {wb.x, wb.y}, sizeB, rb);
            b.GetTransform().SetPosition(touching);
            Step();
            bool begunAgain = !Physics2D::LastEvents().empty();
            if (begunAgain == stillOverlapping) {
                ADD_FAILURE() << "apart case " << i << " (gap " << gap << "): Box2D " << stillOverlapping
                              << ", world began again " << begunAgain;
                break;
            }
        }
    }
}

TEST_F(BroadPhaseTest, EventsKeepTheirOrderWhicheverLayerIsSearched) {
    // Two layers; the layer with fewer areas reports ("a"), in the order its areas were
    // registered, each with its partners in registration order. Both ways round, so the
    // grid holds the reporters once and the others once.
    for (bool fewerBlocks : {true, false}) {
        SCOPED_TRACE(fewerBlocks ? "fewer blocks" : "fewer bullets");
        world.Scene().Reset();
        Physics2D::SetLayerCollision(8, 8, false);
        Physics2D::SetLayerCollision(11, 11, false);
        const int blocks = fewerBlocks ? 3 : 6;
        const int bullets = fewerBlocks ? 6 : 3;
        for (int i = 0; i < blocks; ++i) {
            Box("k" + std::to_string(i), {static_cast<float>(blocks - i) * 2, 0, 0}, {40, 40}, 8);
        }
        std::vector<GameObject*> shots;
        for (int i = 0; i < bullets; ++i) {
            shots.push_back(&Box("s" + std::to_string(i), {0, 500, 0}, {4, 4}, 11));
        }
        Step();
        ASSERT_TRUE(Physics2D::LastEvents().empty());
        for (int i = bullets; i-- > 0;) {
            shots[static_cast<std::size_t>(i)]->GetTransform().SetPosition({static_cast<float>(i), 1, 0});
        }
        Step();
        std::vector<std::string> expected;
        for (int x = 0; x < (fewerBlocks ? blocks : bullets); ++x) {
            for (int y = 0; y < (fewerBlocks ? bullets : blocks); ++y) {
                expected.push_back(fewerBlocks ? "k" + std::to_string(x) + ">s" + std::to_string(y)
                                               : "s" + std::to_string(x) + ">k" + std::to_string(y));
            }
        }
        EXPECT_EQ(Pairs(), expected);
    }
}

TEST_F(BroadPhaseTest, PiledUpJumpingAndHugeAreasAreAllFound) {
    Physics2D::SetLayerCollision(11, 11, false);
    // Many bullets parked on one far point, one block, and a huge area covering the scene.
    std::vector<GameObject*> parked;
    for (int i = 0; i < 300; ++i) {
        parked.push_back(&Box("p" + std::to_string(i), {9999, 9999, 0}, {14, 36}, 11));
    }
    Box("block", {0, 0, 0}, {40, 40}, 8);
    Box("sky", {0, 0, 0}, {30000, 30000}, 9);
    Step();
    // The sky meets the block and every parked bullet at once.
    EXPECT_EQ(Physics2D::LastEvents().size(), 301u);
    // A bullet jumps from the pile into the block: one new pair, the block's.
    parked[7]->GetTransform().SetPosition({5, 5, 0});
    Step();
    EXPECT_EQ(Pairs(), std::vector<std::string>{"block>p7"});
    // Back to the pile and in again: the pair ended, so it begins again.
    parked[7]->GetTransform().SetPosition({9999, 9999, 0});
    Step();
    EXPECT_TRUE(Pairs().empty());
    parked[7]->GetTransform().SetPosition({-5, -5, 0});
    Step();
    EXPECT_EQ(Pairs(), std::vector<std::string>{"block>p7"});
    EXPECT_EQ(Physics2D::GetStats().overlappingPairs, 302u);
}

TEST_F(BroadPhaseTest, EveryMeetingPairIsFoundHoweverFarApartTheAreasLie) {
    // Blocks (the smaller layer, the one searched) of mixed sizes scattered over a small,
    // a screen-sized and a huge field, some bullets laid edge to edge against a block:
    // the pairs that begin are exactly those Box2D finds by testing every pair.
    Physics2D::SetLayerCollision(8, 8, false);
    Physics2D::SetLayerCollision(11, 11, false);
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    struct Placed {
        std::string name;
        Vec2 at;
        Vec2 size;
    };
    for (float spread : {60.0f, 1500.0f, 2.0e6f}) {
        SCOPED_TRACE(spread);
        world.Scene().Reset();
        std::vector<Placed> blocks;
        std::vector<Placed> bullets;
        for (int i = 0; i < 25; ++i) {
            // One block in five is far larger than the rest.
            const float side = i % 5 == 0 ? 200 + 400 * next() : 10 + 30 * next();
            blocks.push_back({"k" + std::to_string(i),
                              {spread * (next() - 0.5f), spread * (next() - 0.5f)},
                              {side, side * (0.5f + next())}});
        }
        for (int i = 0; i < 60; ++i) {
            Vec2 size{2 + 10 * next(), 2 + 20 * next()};
            Vec2 at{spread * (next() - 0.5f), spread * (next() - 0.5f)};
            if (i % 3 == 0) {
                // Edge to edge with a block, to the right of it.
                const Placed& k = blocks[static_cast<std::size_t>(i) % blocks.size()];
                at = {k.at.x + (k.size.x + size.x) / 2, k.at.y};
            } else if (i % 3 == 1) {
                // Inside a block's box.
                const Placed& k = blocks[static_cast<std::size_t>(i) % blocks.size()];
                at = {k.at.x + k.size.x * (next() - 0.5f), k.at.y + k.size.y * (next() - 0.5f)};
            }
            bullets.push_back({"s" + std::to_string(i), at, size});
        }
        for (const Placed& p : blocks) {
            Box(p.name, {p.at.x, p.at.y, 0}, p.size, 8);
        }
        for (const Placed& p : bullets) {
            Box(p.name, {p.at.x, p.at.y, 0}, p.size, 11);
        }
        Step();
        std::vector<std::string> expected;
        for (const Placed& k : blocks) {
            for (const Placed& b : bullets) {
                if (Box2DOverlap(false, k.at, k.size, 0, false, b.at, b.size, 0)) {
                    expected.push_back(k.name + ">" + b.name);
                }
            }
        }
        std::vector<std::string> found = Pairs();
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
        EXPECT_GE(expected.size(), 30u);  // the laid and placed bullets at least
    }
}

TEST_F(BroadPhaseTest, AGroupThatScrollsCarriesItsAreasWithIt) {
    // Areas under a moving parent move though their own transforms never change.
    GameObject& group = Engine::CreateGameObject("group");
    for (int i = 0; i < 5; ++i) {
        GameObject& block = Box("k" + std::to_string(i), {static_cast<float>(i) * 50, 300, 0}, {40, 40}, 8);
        block.GetTransform().SetParent(&group.GetTransform());
    }
    Box("plane", {100, 0, 0}, {10, 10}, 10);
    Step();
    EXPECT_TRUE(Pairs().empty());
    group.GetTransform().SetLocalPosition({0, -300, 0});
    Step();
    EXPECT_EQ(Pairs(), std::vector<std::string>{"plane>k2"});
    group.GetTransform().SetLocalPosition({-50, -300, 0});
    Step();
    EXPECT_EQ(Pairs(), std::vector<std::string>{"plane>k3"});
    EXPECT_EQ(Physics2D::GetStats().overlappingPairs, 1u);
}

}  // namespace
