// 2D trigger physics: begin-overlap events for every body kind, buffering and liveness,
// the layer matrix, the box query and the ray cast.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <engine/physics.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/templates.h>
#include <engine/time.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::BodyType;
using Engine::GameObject;
using Engine::Vec2;
using Engine::Vec3;
namespace Physics2D = Engine::Physics2D;

// Records every trigger notification its object receives, by the other object's name.
class Recorder : public Engine::Component {
public:
    void OnTriggerEntered(Engine::TriggerArea& other) override {
        // The name is stored before the handler runs, so the event is on record even if the
        // handler destroys or switches off objects.
        seen.push_back(other.GetGameObject().GetName());
        if (onEnter) {
            onEnter(other);
        }
    }
    std::vector<std::string> seen;
    // Optional hook for tests that act in the middle of delivery. The handlers assigned below
    // capture test locals by reference, so they must not be called after those locals are gone.
    std::function<void(Engine::TriggerArea&)> onEnter;
};

// A second component on the same object: both must be told.
class SecondListener : public Engine::Component {
public:
    void OnTriggerEntered(Engine::TriggerArea&) override { ++count; }
    int count = 0;
};

class PhysicsTest : public ::testing::Test {
protected:
    // Each test's objects, areas and layer rules are its own world's, gone with it.
    TestSupport::FreshWorld world;

    // An object with a box area; `kind` none means no body (a static area).
    GameObject& Make(const std::string& name, Vec3 pos, std::optional<BodyType> kind, Vec2 size = {10, 10},
                     int layer = 0) {
        GameObject& object = Engine::CreateGameObject(name);
        object.SetLayer(layer);
        object.GetTransform().SetPosition(pos);
        // An empty kind adds no body at all, which is a different case from a body of type Static.
        if (kind) {
            object.AddComponent<Engine::RigidBody2D>().bodyType = *kind;
        }
        object.AddComponent<Engine::BoxTrigger2D>().size = size;
        object.AddComponent<Recorder>();
        return object;
    }
    static Recorder& Rec(GameObject& object) { return *object.GetComponent<Recorder>(); }
    // At this step length a velocity of 60 moves a body by 1 unit per step.
    static void Step() { Physics2D::Step(1.0f / 60.0f); }
};

// One row of the pairing table: the body kind of the object that gets moved and of the one that
// stays put. An empty kind means no body, and the name labels failures.
struct KindPair {
    const char* name;
    std::optional<BodyType> mover;
    std::optional<BodyType> still;
};

// Every pairing of body kinds reports one begin overlap to both sides, whichever moves.
TEST_F(PhysicsTest, EveryBodyKindPairReportsOneBeginOverlapToBothSides) {
    const std::optional<BodyType> none;
    // All ten unordered pairings of the four kinds are listed. Three of them appear in both
    // orders, so that each kind in the pair takes a turn as the mover.
    const KindPair cases[] = {
        {"none-none", none, none},
        {"none-static", none, BodyType::Static},
        {"none-kinematic", none, BodyType::Kinematic},
        {"none-dynamic", none, BodyType::Dynamic},
        {"static-static", BodyType::Static, BodyType::Static},
        {"static-kinematic", BodyType::Static, BodyType::Kinematic},
        {"static-dynamic", BodyType::Static, BodyType::Dynamic},
        {"kinematic-none", BodyType::Kinematic, none},
        {"kinematic-static", BodyType::Kinematic, BodyType::Static},
        {"kinematic-kinematic", BodyType::Kinematic, BodyType::Kinematic},
        {"kinematic-dynamic", BodyType::Kinematic, BodyType::Dynamic},
        {"dynamic-none", BodyType::Dynamic, none},
        {"dynamic-dynamic", BodyType::Dynamic, BodyType::Dynamic},
    };
    for (const KindPair& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the objects of the previous case, so that old areas cannot overlap the new ones
        // and add events.
        world.Scene().Reset();
        GameObject& mover = Make("mover", {0, 0, 0}, c.mover);
        GameObject& still = Make("still", {100, 0, 0}, c.still);
        still.AddComponent<SecondListener>();
        Step();
        // The first step runs with the boxes 100 apart, so the overlap checked below can only come
        // from the move.
        EXPECT_TRUE(Rec(mover).seen.empty());
        // Moved by code, as the game moves every actor.
        mover.GetTransform().SetPosition({95, 0, 0});
        Step();
        // At 95 the mover spans x 90..100 and the other box 95..105, so they overlap by 5.
        // Comparing the whole list also rules out a second report of the same meeting.
        EXPECT_EQ(Rec(mover).seen, std::vector<std::string>{"still"});
        EXPECT_EQ(Rec(still).seen, std::vector<std::string>{"mover"});
        EXPECT_EQ(still.GetComponent<SecondListener>()->count, 1);
        // Staying inside reports nothing more.
        mover.GetTransform().SetPosition({97, 0, 0});
        Step();
        Step();
        EXPECT_EQ(Rec(mover).seen.size(), 1u);
        EXPECT_EQ(Rec(still).seen.size(), 1u);
    }
}

TEST_F(PhysicsTest, BodyVelocityMovesKinematicAndDynamicButNotStatic) {
    struct Case {
        // Expected x after 60 steps: 60 units per second for 60 steps of 1/60 second gives 60,
        // while a static body ignores its velocity and stays at 0.
        BodyType kind;
        float expectedX;
    } cases[] = {{BodyType::Kinematic, 60}, {BodyType::Dynamic, 60}, {BodyType::Static, 0}};
    for (const Case& c : cases) {
        world.Scene().Reset();
        GameObject& object = Make("moving", {0, 0, 0}, c.kind);
        GameObject& target = Make("target", {60, 0, 0}, std::nullopt, {4, 4});
        object.GetComponent<Engine::RigidBody2D>()->velocity = {60, 0};
        for (int i = 0; i < 60; ++i) {
            Step();
        }
        // The tolerance absorbs the rounding that builds up when 1/60 second is added sixty times.
        EXPECT_NEAR(object.GetTransform().GetPosition().x, c.expectedX, 1e-3);
        // The target spans x 58..62. The moving box, 5 wide on each side of its centre, reaches it
        // once its centre passes 53 and then stays in touch, so there is one event. The static box
        // ends at x 5 and never gets there.
        EXPECT_EQ(Rec(target).seen.size(), c.kind == BodyType::Static ? 0u : 1u);
    }
}

TEST_F(PhysicsTest, SeparatingAndEnteringAgainReportsAgain) {
    GameObject& a = Make("a", {0, 0, 0}, BodyType::Kinematic);
    Make("b", {5, 0, 0}, std::nullopt);
    Step();
    // The two boxes overlap from the moment they are created, and the first step reports that as a
    // begin. ASSERT stops the test here, because the later counts build on this one.
    ASSERT_EQ(Rec(a).seen.size(), 1u);
    a.GetTransform().SetPosition({100, 0, 0});
    Step();
    a.GetTransform().SetPosition({0, 0, 0});
    Step();
    EXPECT_EQ(Rec(a).seen.size(), 2u);
    // Switching an area off ends its pairs too; back on, it enters again.
    a.SetActive(false);
    // This step has to run while a is off. It is the step in which the pair ends, so that
    // switching a on again counts as a new begin.
    Step();
    a.SetActive(true);
    Step();
    EXPECT_EQ(Rec(a).seen.size(), 3u);
}

TEST_F(PhysicsTest, EventsAreBufferedDuringTheStepAndHandedOutAfterIt) {
    GameObject& bullet = Make("bullet", {0, 0, 0}, BodyType::Kinematic, {4, 4});
    GameObject& e1 = Make("e1", {100, 0, 0}, std::nullopt);
    Make("e2", {100, 12, 0}, std::nullopt);
    Step();
    std::size_t eventsSeenInHandler = 0;
    // Reads the event list from inside the first delivery. If events were handed out as they were
    // found, the list could hold one entry at this point instead of two.
    Rec(e1).onEnter = [&](Engine::TriggerArea&) { eventsSeenInHandler = Physics2D::LastEvents().size(); };
    // The bullet spans y 4..8, which overlaps e1 at -5..5 and e2 at 7..17 by 1 each, so one step
    // begins two pairs.
    bullet.GetTransform().SetPosition({100, 6, 0});
    Step();
    // The whole step's events existed before the first was handed out.
    EXPECT_EQ(eventsSeenInHandler, 2u);
    EXPECT_EQ(Rec(bullet).seen, (std::vector<std::string>{"e1", "e2"}));
}

// A handler that destroys or switches off an area drops that area's later events.
TEST_F(PhysicsTest, EventsOfAnAreaThatDiedOrWentOffDuringDeliveryAreSkipped) {
    struct Case {
        const char* name;
        bool destroy;
    } cases[] = {{"destroyed", true}, {"deactivated", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.Scene().Reset();
        GameObject& bullet = Make("bullet", {0, 0, 0}, BodyType::Kinematic, {4, 4});
        GameObject& e1 = Make("e1", {100, 0, 0}, std::nullopt);
        GameObject& e2 = Make("e2", {100, 12, 0}, std::nullopt);
        Step();
        // The handler keeps a Ref to the bullet instead of relying on the local reference, as it
        // may destroy the object that reference names.
        Engine::Ref<GameObject> bulletRef(&bullet);
        // Runs while the step's two events are being handed out. The pair with e1 comes first, so
        // the bullet is gone or off before its event with e2 is due.
        Rec(e1).onEnter = [&, bulletRef, destroy = c.destroy](Engine::TriggerArea&) {
            if (destroy) {
                Engine::Destroy(bulletRef.Get());
            } else {
                bulletRef->SetActive(false);
            }
        };
        // The counters run on across steps and cases, so the test compares the difference over a
        // single step.
        auto before = Physics2D::GetStats();
        bullet.GetTransform().SetPosition({100, 6, 0});
        Step();
        // Only the recorders of e1 and e2 are read, since in the destroying case the bullet's own
        // recorder may no longer exist.
        EXPECT_EQ(Rec(e1).seen, std::vector<std::string>{"bullet"});
        EXPECT_TRUE(Rec(e2).seen.empty());
        auto after = Physics2D::GetStats();
        // Events are counted per pair, not per listener: the step begins two pairs, of which one
        // is delivered and one skipped.
        EXPECT_EQ(after.eventsDelivered - before.eventsDelivered, 1u);
        EXPECT_EQ(after.eventsSkipped - before.eventsSkipped, 1u);
    }
}

TEST_F(PhysicsTest, LayerMatrixFiltersPairs) {
    // Turns off layer 8 against itself only. b1 and b2 overlap on x 0..5 and would otherwise
    // report each other in the first step.
    Physics2D::SetLayerCollision(8, 8, false);
    GameObject& b1 = Make("b1", {0, 0, 0}, std::nullopt, {10, 10}, 8);
    Make("b2", {5, 0, 0}, std::nullopt, {10, 10}, 8);
    GameObject& plane = Make("plane", {200, 0, 0}, BodyType::Kinematic, {10, 10}, 9);
    Step();
    EXPECT_TRUE(Rec(b1).seen.empty());
    // The plane spans x -3..7 here and overlaps both b1 and b2. It is on layer 9, so the rule for
    // 8 with 8 does not hold it back.
    plane.GetTransform().SetPosition({2, 0, 0});
    Step();
    EXPECT_EQ(Rec(plane).seen, (std::vector<std::string>{"b1", "b2"}));
    EXPECT_FALSE(Physics2D::GetLayerCollision(8, 8));
    EXPECT_TRUE(Physics2D::GetLayerCollision(8, 9));
}

TEST_F(PhysicsTest, ExactShapesDecideNotBoundingBoxes) {
    // The circle's box overlaps the square's corner, the circle does not.
    GameObject& circle = Engine::CreateGameObject("circle");
    circle.GetTransform().SetPosition({0, 0, 0});
    circle.AddComponent<Engine::CircleTrigger2D>().radius = 10;
    circle.AddComponent<Recorder>();
    GameObject& box = Make("box", {17, 17, 0}, std::nullopt, {10, 10});
    Step();
    EXPECT_TRUE(Rec(circle).seen.empty());
    // The box now spans x 7..17 at the circle's own height, so its left edge lies inside the
    // radius of 10.
    box.GetTransform().SetPosition({12, 0, 0});
    Step();
    EXPECT_EQ(Rec(circle).seen, std::vector<std::string>{"box"});
    // A rotated box: 45 degrees reaches further along the axis than its half width.
    GameObject& diamond = Make("diamond", {-16, 0, 0}, std::nullopt, {10, 10});
    // Unrotated, the box spans x -21..-11 and stops 1 short of the circle's edge at -10, so
    // nothing new is reported.
    Step();
    EXPECT_EQ(Rec(circle).seen.size(), 1u);
    // Turned by 45 degrees, a corner points at the circle. Half the diagonal is about 7.07, so the
    // tip reaches x -8.93, inside the radius.
    diamond.GetTransform().SetRotation(45);
    Step();
    EXPECT_EQ(Rec(circle).seen.size(), 2u);
}

TEST_F(PhysicsTest, ScaleAndOffsetShapeTheArea) {
    GameObject& parent = Engine::CreateGameObject("parent");
    parent.GetTransform().SetLocalScale({2, 2, 1});
    GameObject& child = Engine::CreateGameObject("child", &parent.GetTransform());
    auto& area = child.AddComponent<Engine::BoxTrigger2D>();
    area.size = {10, 10};
    area.offset = {5, 0};
    // No step runs in this test, so the new positions, scale and offset are brought into the
    // physics world by hand before the bounds are read.
    Physics2D::SyncTransforms();
    Engine::Rect bounds = area.GetBounds();
    // The parent's scale of 2 applies to both offset and size: the centre moves from 5 to 10 and
    // the half width grows from 5 to 10, which gives x 0..20 and y -10..10.
    EXPECT_NEAR(bounds.XMin(), 0, 0.02);
    EXPECT_NEAR(bounds.XMax(), 20, 0.02);
    EXPECT_NEAR(bounds.YMin(), -10, 0.02);
}

TEST_F(PhysicsTest, OverlapBoxHonoursTheLayerMask) {
    Make("block8", {0, 0, 0}, std::nullopt, {10, 10}, 8);
    Make("other", {0, 0, 0}, std::nullopt, {10, 10}, 3);
    Physics2D::SyncTransforms();
    Engine::TriggerArea* found[5] = {};
    // The mask has one bit per layer: 256 is 1 << 8, so only the area on layer 8 counts although
    // both lie in the same place.
    EXPECT_EQ(Physics2D::OverlapBox({4, 0}, {4, 4}, 0, found, 256), 1);
    EXPECT_EQ(found[0]->GetGameObject().GetName(), "block8");
    // Without a mask argument both layers are searched, so the same box finds two areas.
    EXPECT_EQ(Physics2D::OverlapBox({4, 0}, {4, 4}, 0, found), 2);
    EXPECT_EQ(Physics2D::OverlapBox({20, 0}, {4, 4}, 0, found, 256), 0);
    // This overload takes no array and returns a single area, or null when nothing overlaps.
    EXPECT_EQ(Physics2D::OverlapBox({20, 0}, {4, 4}, 0, 256), nullptr);
}

TEST_F(PhysicsTest, RaycastFindsHitsNearestFirstAndSkipsEmptyRays) {
    // "far" is created before "near", so the order of the hits below must come from distance and
    // not from creation.
    Make("far", {100, 0, 0}, std::nullopt, {10, 10}, 8);
    Make("near", {50, 0, 0}, std::nullopt, {10, 10}, 8);
    Make("masked", {30, 0, 0}, std::nullopt, {10, 10}, 2);
    Physics2D::SyncTransforms();
    Physics2D::RaycastHit hits[10];
    // ASSERT guards the reads of hits[0] and hits[1]. The box at x 30 is the closest of all, but
    // it is on layer 2 and the mask lets only layer 8 through.
    ASSERT_EQ(Physics2D::Raycast({0, 0}, {1, 0}, 200, hits, 256), 2);
    EXPECT_EQ(hits[0].area->GetGameObject().GetName(), "near");
    // The distance is measured to the surface, not the centre: "near" spans x 45..55, so the ray
    // enters at 45. The normal points back against the ray.
    EXPECT_NEAR(hits[0].distance, 45, 1e-3);
    EXPECT_NEAR(hits[0].normal.x, -1, 1e-5);
    EXPECT_EQ(hits[1].area->GetGameObject().GetName(), "far");
    // Too short to reach; a zero length or direction hits nothing.
    EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}, 40, hits, 256), 0);
    // Both of these rays start inside "near", so it is the zero length or zero direction alone
    // that leaves them without a hit.
    EXPECT_EQ(Physics2D::Raycast({50, 0}, {1, 0}, 0, hits, 256), 0);
    EXPECT_EQ(Physics2D::Raycast({50, 0}, {0, 0}, 10, hits, 256), 0);
    // A ray that starts inside an area hits it at distance 0.
    ASSERT_EQ(Physics2D::Raycast({50, 0}, {0, 1}, 1, hits, 256), 1);
    EXPECT_EQ(hits[0].area->GetGameObject().GetName(), "near");
    EXPECT_EQ(hits[0].distance, 0);
}

TEST_F(PhysicsTest, InstalledStepRunsInTheFixedStepBeforeTheFrame) {
    TestSupport::HeadlessEngine engine;
    Engine::Time::SetFixedDeltaTime(1.0f / 60.0f);
    // From here on the engine's own loop runs the physics step, so this test calls engine.Step and
    // not the fixture's Step.
    Physics2D::Install(engine.Runtime());
    GameObject& bullet = Make("bullet", {0, 0, 0}, BodyType::Kinematic, {4, 4});
    GameObject& enemy = Make("enemy", {0, 300, 0}, std::nullopt, {10, 10});
    bullet.GetComponent<Engine::RigidBody2D>()->velocity = {0, 1800};  // 30 units per step
    auto before = Physics2D::GetStats().steps;
    // Ten steps of 30 units bring the bullet to y 300, inside the enemy at 295..305. After nine it
    // is at 270 with its top at 272, so the meeting falls in the tenth step and must be delivered
    // before this call returns.
    engine.Step(10);
    EXPECT_EQ(Physics2D::GetStats().steps - before, 10u);
    EXPECT_EQ(Rec(enemy).seen, std::vector<std::string>{"bullet"});
    // Unhooks the physics step and sets the fixed step length to 0.02, so that the 1/60 chosen
    // above does not carry over into later tests.
    engine.Runtime().SetPhysicsStep(nullptr);
    Engine::Time::SetFixedDeltaTime(0.02f);
}

TEST_F(PhysicsTest, TemplatesSetAreaAndBodyFields) {
    // The component type names in the template are looked up in the registry, so they must be
    // registered before the template is instantiated.
    Physics2D::RegisterComponentTypes(world.Registry());
    auto tpl = Engine::Template::Parse("test.json", R"({
        "name": "Bullet", "layer": 4,
        "components": [ { "type": "RigidBody2D", "bodyType": "kinematic", "velocity": [0, 10] },
                        { "type": "BoxTrigger2D", "size": [6, 12], "offset": [0, 2] } ],
        "children": [ { "name": "Ring", "components": [ { "type": "CircleTrigger2D", "radius": 3 } ] } ] })");
    GameObject& object = tpl->Instantiate();
    auto* body = object.GetComponent<Engine::RigidBody2D>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->bodyType, BodyType::Kinematic);
    EXPECT_EQ(body->velocity, (Vec2{0, 10}));
    auto* box = object.GetComponent<Engine::BoxTrigger2D>();
    EXPECT_EQ(box->size, (Vec2{6, 12}));
    // The layer is given on the object in the template, and the area reports its object's layer.
    EXPECT_EQ(box->GetLayer(), 4);
    // The ring is a child with no body of its own, which lets the check below show that an area
    // takes its body type from further up the hierarchy.
    auto* ring = object.GetTransform().Find("Ring")->GetGameObject().GetComponent<Engine::CircleTrigger2D>();
    EXPECT_EQ(ring->radius, 3);
    EXPECT_EQ(ring->GetBodyType(), BodyType::Kinematic);  // the body above it
    // Parse and Instantiate sit in one expression, so the unknown body type may be rejected by
    // either of them.
    EXPECT_THROW(Engine::Template::Parse("bad.json", R"({"name": "x", "components": [
        { "type": "RigidBody2D", "bodyType": "floating" } ]})")
                     ->Instantiate(),
                 Engine::TemplateError);
}

}  // namespace
