// Placement in the tree: world and local values, reparenting, sibling order.

#include <cmath>
#include <cstdint>
#include <functional>

#include <engine/errors.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::GameObject;
using Engine::Vec3;

// The tolerance is absolute and checked axis by axis, because float sines and cosines are inexact:
// a quarter turn leaves a cosine that is tiny but not zero. EXPECT rather than ASSERT lets one
// failure report all three axes.
void ExpectNear(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.z, expected.z, 1e-4);
}

class TransformTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each test gets its own engine, and
    // object names such as "p" may be used again from test to test.
    TestSupport::HeadlessEngine engine;
};

TEST_F(TransformTest, ChildFollowsRotatedAndScaledParent) {
    GameObject& parent = Engine::CreateGameObject("p");
    parent.GetTransform().SetLocalPosition({100, 50, 0});
    parent.GetTransform().SetLocalRotation(90);
    parent.GetTransform().SetLocalScale({2, 2, 1});
    GameObject& child = Engine::CreateGameObject("c", &parent.GetTransform());
    child.GetTransform().SetLocalPosition({10, 0, 0});
    // 10 along x, scaled to 20 and turned a quarter to the left, lands at +y.
    ExpectNear(child.GetTransform().GetPosition(), {100, 70, 0});
    // World rotation adds up along the chain: 90 from the parent plus 0 of the child's own.
    EXPECT_FLOAT_EQ(child.GetTransform().GetRotation(), 90);
    // Setting a world position has to solve backwards for the local one. The target is the
    // parent's own origin, so the offset is zero and must stay zero once the turn and the scale of
    // 2 are undone.
    child.GetTransform().SetPosition({100, 50, 0});
    ExpectNear(child.GetTransform().GetLocalPosition(), {0, 0, 0});
}

TEST_F(TransformTest, ReparentingKeepsOrMovesTheWorldPlacement) {
    struct Case {
        bool keepWorld;
        Vec3 expectedWorld;
    };
    // Both cases start with the object at (5, 5) and no parent. Keeping the world placement leaves
    // it at (5, 5); keeping the local values puts them on top of the parent's (10, 20), giving
    // (15, 25).
    for (Case c : {Case{true, {5, 5, 0}}, Case{false, {15, 25, 0}}}) {
        // Clears the objects of the previous case, so a pass never starts with a leftover "p" or
        // "o". References taken in an earlier pass are dead from here on.
        engine.Scene().Reset();
        GameObject& parent = Engine::CreateGameObject("p");
        parent.GetTransform().SetLocalPosition({10, 20, 0});
        GameObject& object = Engine::CreateGameObject("o");
        object.GetTransform().SetLocalPosition({5, 5, 0});
        object.GetTransform().SetParent(&parent.GetTransform(), c.keepWorld);
        SCOPED_TRACE(c.keepWorld ? "keep world placement" : "keep local placement");
        ExpectNear(object.GetTransform().GetPosition(), c.expectedWorld);
    }
}

TEST_F(TransformTest, SiblingOrderAndCycles) {
    GameObject& parent = Engine::CreateGameObject("p");
    GameObject& a = Engine::CreateGameObject("a", &parent.GetTransform());
    GameObject& b = Engine::CreateGameObject("b", &parent.GetTransform());
    GameObject& c = Engine::CreateGameObject("c", &parent.GetTransform());
    // The children were made in the order a, b, c. This turns it into c, a, b, which is why a is
    // then expected at index 1.
    c.GetTransform().SetAsFirstSibling();
    EXPECT_EQ(parent.GetTransform().GetChild(0), &c.GetTransform());
    EXPECT_EQ(a.GetTransform().GetSiblingIndex(), 1);
    // The order is now c, b, a: b moves up to index 1 and a ends at 2.
    a.GetTransform().SetAsLastSibling();
    EXPECT_EQ(b.GetTransform().GetSiblingIndex(), 1);
    EXPECT_EQ(a.GetTransform().GetSiblingIndex(), 2);
    // Three children occupy indices 0 to 2, so 3 is the first index out of range.
    EXPECT_THROW(parent.GetTransform().GetChild(3), Engine::ArgumentOutOfRangeError);
    // Hanging the parent under its own child would close a loop, and any walk up the parents, like
    // the one in FreshPosition, would then never end.
    EXPECT_THROW(parent.GetTransform().SetParent(&a.GetTransform()), Engine::InvalidOperationError);
}

}  // namespace

namespace {

// The world placement computed afresh from the local values up the tree, the way the
// transform defines it, for comparing with the cached one.
Vec3 FreshPosition(const Engine::Transform& t) {
    // Starts in the object's own local space and carries the point one ancestor further out on
    // each turn of the loop. Only local values are read, so a stale cached world value cannot leak
    // into the result.
    Vec3 p = t.GetLocalPosition();
    for (const Engine::Transform* up = t.GetParent(); up; up = up->GetParent()) {
        float r = up->GetLocalRotation() * Engine::kDegToRad;
        Vec3 s = up->GetLocalScale();
        float cs = std::cos(r);
        float sn = std::sin(r);
        // Scale comes first, then rotation, then the ancestor's offset; z is scaled and shifted
        // but not turned. The braces build the whole new vector before p is assigned, so the
        // second component still uses the old p.x. For the point (10, 0) under a parent at (100,
        // 50), turned 90 degrees and scaled by 2, x is 0 + 100 and y is 1 * 2 * 10 + 50 = 70.
        p = {cs * s.x * p.x + -sn * s.y * p.y + up->GetLocalPosition().x,
             sn * s.x * p.x + cs * s.y * p.y + up->GetLocalPosition().y, up->GetLocalPosition().z + s.z * p.z};
    }
    return p;
}

// The leaf itself is left alone after its setup. Every change is made to an object above it or to
// the chain of parents, so each new world position has to come down from there.
TEST_F(TransformTest, CachedWorldPlacementFollowsEveryChangeAbove) {
    GameObject& top = Engine::CreateGameObject("top");
    GameObject& mid = Engine::CreateGameObject("mid", &top.GetTransform());
    GameObject& leaf = Engine::CreateGameObject("leaf", &mid.GetTransform());
    GameObject& other = Engine::CreateGameObject("other");
    other.GetTransform().SetPosition({-40, 7, 0});
    leaf.GetTransform().SetLocalPosition({3, 4, 1});
    Engine::Transform& t = leaf.GetTransform();
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes run in this order on the same objects and each one builds on the state left by
    // those before it, so moving or removing an entry alters what the later ones test.
    const Change changes[] = {
        {"top moves",
         [&] {
             top.GetTransform().SetLocalPosition({10, 20, 0});
         }},
        {"top turns", [&] { top.GetTransform().SetLocalRotation(30); }},
        {"mid scales",
         [&] {
             mid.GetTransform().SetLocalScale({2, 0.5f, 1});
         }},
        {"mid placed in world",
         [&] {
             mid.GetTransform().SetPosition({-5, 9, 0});
         }},
        {"top turned in world", [&] { top.GetTransform().SetRotation(-75); }},
        {"mid moves under other, kept in place", [&] { mid.GetTransform().SetParent(&other.GetTransform(), true); }},
        {"other moves",
         [&] {
             other.GetTransform().SetLocalPosition({1, 1, 0});
         }},
        {"mid back under top, local kept", [&] { mid.GetTransform().SetParent(&top.GetTransform(), false); }},
        {"mid detached, local kept", [&] { mid.GetTransform().SetParent(nullptr, false); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // Read before the change so that any cached placement is filled in; otherwise the read
        // afterwards could be a first computation and would not reveal a stale value.
        const Vec3 before = t.GetPosition();
        const std::uint64_t stamp = t.WorldStamp();
        EXPECT_EQ(t.WorldStamp(), stamp);  // reading does not change it
        change.apply();
        const Vec3 fresh = FreshPosition(t);
        const Vec3 cached = t.GetPosition();
        ExpectNear(cached, fresh);
        // The stamp must differ when x or y moved. The reverse is not demanded: a change that
        // happens to leave the position where it was may or may not renew the stamp.
        if (cached.x != before.x || cached.y != before.y) {
            EXPECT_NE(t.WorldStamp(), stamp);
        }
    }
}

}  // namespace
