// Placement in the tree: world and local values, reparenting, sibling order.

#include <engine/errors.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::GameObject;
using Engine::Vec3;

void ExpectNear(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.z, expected.z, 1e-4);
}

class TransformTest : public ::testing::Test {
protected:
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
    EXPECT_FLOAT_EQ(child.GetTransform().GetRotation(), 90);
    child.GetTransform().SetPosition({100, 50, 0});
    ExpectNear(child.GetTransform().GetLocalPosition(), {0, 0, 0});
}

TEST_F(TransformTest, ReparentingKeepsOrMovesTheWorldPlacement) {
    struct Case {
        bool keepWorld;
        Vec3 expectedWorld;
    };
    for (Case c : {Case{true, {5, 5, 0}}, Case{false, {15, 25, 0}}}) {
        Engine::Scene::Get().Reset();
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
    c.GetTransform().SetAsFirstSibling();
    EXPECT_EQ(parent.GetTransform().GetChild(0), &c.GetTransform());
    EXPECT_EQ(a.GetTransform().GetSiblingIndex(), 1);
    a.GetTransform().SetAsLastSibling();
    EXPECT_EQ(b.GetTransform().GetSiblingIndex(), 1);
    EXPECT_EQ(a.GetTransform().GetSiblingIndex(), 2);
    EXPECT_THROW(parent.GetTransform().GetChild(3), Engine::ArgumentOutOfRangeError);
    EXPECT_THROW(parent.GetTransform().SetParent(&a.GetTransform()), Engine::InvalidOperationError);
}

}  // namespace
