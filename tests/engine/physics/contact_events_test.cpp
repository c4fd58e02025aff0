// Trigger leave, the own area on enter, solid areas with contact begin and end, disabled
// receivers, and pointer events found by a point overlap.

#include <algorithm>
#include <string>
#include <vector>

#include <engine/input.h>
#include <engine/physics.h>
#include <engine/render.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::GameObject;
using Engine::TriggerArea;
using Engine::Vec2;
using Engine::Vec3;
namespace Physics2D = Engine::Physics2D;

// Records "<event> <own object or area tag> <other object>".
class Journal : public Engine::Component {
public:
    // The form of the hook that receives both areas is used here, since the tests check which of
    // an object's own areas took part, not just whom it met.
    void OnTriggerEnteredBy(TriggerArea& own, TriggerArea& other) override { Note("enter", own, other); }
    void OnTriggerExited(TriggerArea& own, TriggerArea& other) override { Note("exit", own, other); }
    void OnContactBegin(const Engine::Contact2D& c) override {
        lines.push_back("begin " + c.other->GetGameObject().GetName());
        point = c.point;
        // Each side must be told of the contact from its own point of view, so a swapped own and
        // other fails here, inside the callback, in any test with solid areas.
        EXPECT_EQ(&c.own->GetGameObject(), &GetGameObject());
    }
    void OnContactEnd(const Engine::Contact2D& c) override {
        lines.push_back("end " + c.other->GetGameObject().GetName());
    }
    void OnPointerDown() override { lines.push_back("down"); }
    void OnPointerDrag() override { lines.push_back("drag"); }
    void OnPointerEnter() override { lines.push_back("enter"); }
    void OnPointerExit() override { lines.push_back("exit"); }
    void OnPointerOver() override { lines.push_back("over"); }

    // The own area is told apart by its width alone: exactly 10 gives "small" and any other width
    // gives "big", so the 20 wide boxes below are "big" too. A test that gives one object two
    // areas must make just one of them 10 wide.
    void Note(const char* what, TriggerArea& own, TriggerArea& other) {
        std::string ownName = own.size.x == 10 ? "small" : "big";
        lines.push_back(std::string(what) + " " + ownName + " " + other.GetGameObject().GetName());
    }
    std::vector<std::string> lines;
    Vec2 point;
};

class ContactEventsTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so the layer rules are reset once the engine
    // is already up.
    ContactEventsTest() { Physics2D::ResetLayerCollisions(); }
    GameObject& Make(const std::string& name, Vec3 pos, Vec2 size = {10, 10}, bool trigger = true) {
        GameObject& object = Engine::CreateGameObject(name);
        object.GetTransform().SetPosition(pos);
        auto& area = object.AddComponent<Engine::BoxTrigger2D>();
        area.size = size;
        area.isTrigger = trigger;
        object.AddComponent<Journal>();
        return object;
    }
    // The result is dereferenced unchecked, so the object must carry a Journal, as those from Make
    // do.
    static Journal& J(GameObject& object) { return *object.GetComponent<Journal>(); }
    static void Step() { Physics2D::Step(1.0f / 60.0f); }

    // Declared before the engine, so it is built first and destroyed last, and it is still there
    // while the engine shuts down.
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
};

TEST_F(ContactEventsTest, ATriggerPairReportsLeaveOnSeparationAndEnterAgainLater) {
    GameObject& a = Make("a", {0, 0, 0});
    GameObject& b = Make("b", {100, 0, 0});
    Step();
    // The boxes now span x -5..5 and 0..10 and so overlap by 5; at 100 apart they were clear of
    // each other.
    b.GetTransform().SetPosition({5, 0, 0});
    Step();
    Step();  // staying together reports nothing more
    b.GetTransform().SetPosition({100, 0, 0});
    Step();
    b.GetTransform().SetPosition({5, 0, 0});
    Step();
    EXPECT_EQ(J(a).lines, (std::vector<std::string>{"enter small b", "exit small b", "enter small b"}));
    EXPECT_EQ(J(b).lines, (std::vector<std::string>{"enter small a", "exit small a", "enter small a"}));
}

TEST_F(ContactEventsTest, SwitchingAnAreaOffReportsLeaveToBothSides) {
    GameObject& a = Make("a", {0, 0, 0});
    GameObject& b = Make("b", {5, 0, 0});
    Step();
    b.GetComponent<TriggerArea>()->SetEnabled(false);  // the area leaves the world
    Step();
    EXPECT_EQ(J(a).lines.back(), "exit small b");
    EXPECT_EQ(J(b).lines.back(), "exit small a");  // its object is still active
    Step();
    // One enter and one exit: a further step with the area still off must not repeat the exit.
    EXPECT_EQ(J(a).lines.size(), 2u);
    b.GetComponent<TriggerArea>()->SetEnabled(true);
    Step();
    EXPECT_EQ(J(a).lines.back(), "enter small b");
    // This turns off the whole object, its Journal included, whereas SetEnabled above took away
    // only the area and left the Journal listening.
    b.SetActive(false);
    Step();
    EXPECT_EQ(J(a).lines.back(), "exit small b");
    EXPECT_EQ(J(b).lines.back(), "enter small a");  // inactive: told nothing
}

TEST_F(ContactEventsTest, EnterNamesTheOwnAreaOfAnObjectWithTwo) {
    GameObject& a = Make("a", {0, 0, 0});
    a.AddComponent<Engine::BoxTrigger2D>().size = {300, 300};
    Make("far", {100, 0, 0});
    Step();
    const auto& lines = J(a).lines;
    // The small area spans x -5..5 and the big one -150..150, so only the big one reaches "far" at
    // 95..105. Counting exact lines keeps the check independent of anything a's two overlapping
    // areas may report about each other.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "enter big far"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "enter small far"), 0);
}

TEST_F(ContactEventsTest, TwoSolidAreasReportContactsWithAPointAndATriggerWithASolidOneReportsTriggers) {
    GameObject& a = Make("a", {0, 0, 0}, {20, 20}, false);
    GameObject& b = Make("b", {100, 0, 0}, {20, 20}, false);
    GameObject& t = Make("t", {-100, 0, 0}, {20, 20}, true);
    Step();
    b.GetTransform().SetPosition({15, 0, 0});  // overlap x 5..10
    Step();
    EXPECT_EQ(J(a).lines, (std::vector<std::string>{"begin b"}));
    EXPECT_EQ(J(b).lines, (std::vector<std::string>{"begin a"}));
    // The point lies in the middle of the overlap: a covers x -10..10 and b 5..25, which share
    // 5..10, so x is 7.5. Both centres have y 0, so y is 0.
    EXPECT_NEAR(J(a).point.x, 7.5f, 1e-3);
    EXPECT_NEAR(J(a).point.y, 0, 1e-3);
    b.GetTransform().SetPosition({100, 0, 0});
    Step();
    EXPECT_EQ(J(a).lines.back(), "end b");
    // t now spans x -15..5 and overlaps a. One trigger in the pair is enough to turn contact begin
    // into trigger enter, for the solid side as well.
    t.GetTransform().SetPosition({-5, 0, 0});
    Step();
    EXPECT_EQ(J(a).lines.back(), "enter big t");
    EXPECT_EQ(J(t).lines.back(), "enter big a");
}

TEST_F(ContactEventsTest, ADisabledComponentGetsNoContacts) {
    GameObject& a = Make("a", {0, 0, 0});
    GameObject& b = Make("b", {100, 0, 0});
    // Only the listener is disabled. Its area stays in the world, which is why b is still told of
    // the meeting.
    J(a).SetEnabled(false);
    Step();
    b.GetTransform().SetPosition({5, 0, 0});
    Step();
    EXPECT_TRUE(J(a).lines.empty());
    EXPECT_EQ(J(b).lines, (std::vector<std::string>{"enter small a"}));
}

TEST_F(ContactEventsTest, PointerEventsFollowTheFirstTouchOverAreas) {
    Engine::CreateGameObject("Camera").AddComponent<Engine::Camera>();
    Physics2D::InstallPointerEvents();
    GameObject& target = Make("target", {0, 0, 0}, {100, 100});
    Journal& j = J(target);
    engine.Step();
    EXPECT_TRUE(j.lines.empty());
    Engine::Input::PressFinger(0, {360, 640});  // the screen's centre is the world's origin
    engine.Step();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"enter", "over", "down"}));
    j.lines.clear();
    // Pressing a finger that is already down moves it, so a drag follows and no second "down".
    Engine::Input::PressFinger(0, {370, 640});
    engine.Step();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"over", "drag"}));
    j.lines.clear();
    Engine::Input::PressFinger(0, {600, 640});  // off the object, still held
    engine.Step();
    // The object that took the press keeps getting drags after the finger has left it, and the
    // exit comes before the drag.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"exit", "drag"}));
    j.lines.clear();
    Engine::Input::ReleaseFinger(0);
    engine.Step(2);
    EXPECT_TRUE(j.lines.empty());
}

TEST_F(ContactEventsTest, PointerEventsInstalledTwiceTellEachEventOnce) {
    Engine::CreateGameObject("Camera").AddComponent<Engine::Camera>();
    Physics2D::InstallPointerEvents();
    Physics2D::InstallPointerEvents();
    GameObject& target = Make("target", {0, 0, 0}, {100, 100});
    Journal& j = J(target);
    engine.Step();
    Engine::Input::PressFinger(0, {360, 640});
    engine.Step();
    // The whole list is compared, so a second set of handlers would show up as repeated entries.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"enter", "over", "down"}));
    // The finger is lifted and a frame is run, so that no press is still held when the test ends.
    Engine::Input::ReleaseFinger(0);
    engine.Step();
}

}  // namespace
