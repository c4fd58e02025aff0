// Who hears a contact: every component whose class (or a base of it) declares the hook,
// however it was attached, in the order of the object's components; and the remembered
// look-up up the hierarchy that contact handlers use, against the hierarchy changing.

#include <memory>
#include <string>
#include <vector>

#include <engine/physics.h>
#include <engine/scene.h>
#include <engine/template_binder.h>
#include <engine/templates.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::GameObject;
using Engine::TriggerArea;
using Engine::Vec2;
using Engine::Vec3;
namespace Physics2D = Engine::Physics2D;

std::vector<std::string>& Heard() {
    static std::vector<std::string> heard;
    return heard;
}

class Tagged : public Engine::Component {
public:
    std::string tag;
};

// The older one-argument hook.
class EntersOnly : public Tagged {
public:
    void OnTriggerEntered(TriggerArea&) override { Heard().push_back(tag + " enter"); }
};

class EntersAndLeaves : public Tagged {
public:
    void OnTriggerEnteredBy(TriggerArea&, TriggerArea&) override { Heard().push_back(tag + " enter"); }
    void OnTriggerExited(TriggerArea&, TriggerArea&) override { Heard().push_back(tag + " exit"); }
};

// The hooks are declared by a base; the class added declares nothing itself.
class LeavesBase : public Tagged {
public:
    void OnTriggerExited(TriggerArea&, TriggerArea&) override { Heard().push_back(tag + " exit"); }
};
class LeavesLeaf : public LeavesBase {};

class Deaf : public Tagged {};

class ContactReceiversTest : public ::testing::Test {
protected:
    ContactReceiversTest() {
        Physics2D::ResetLayerCollisions();
        Heard().clear();
    }
    void TearDown() override { Heard().clear(); }
    static GameObject& Area(const std::string& name, Vec3 pos) {
        GameObject& object = Engine::CreateGameObject(name);
        object.GetTransform().SetPosition(pos);
        object.AddComponent<Engine::BoxTrigger2D>().size = {10, 10};
        return object;
    }
    template <class T>
    static T& Add(GameObject& object, const std::string& tag) {
        T& c = object.AddComponent<T>();
        c.tag = tag;
        return c;
    }
    static void Step() { Physics2D::Step(1.0f / 60.0f); }
    // One arrival of `mover` at the area at the origin: it is sent away, then brought
    // back over it, a step each; what was heard on the way back.
    static std::vector<std::string> Arrive(GameObject& mover) {
        Heard().clear();
        mover.GetTransform().SetPosition({1000, 0, 0});
        Step();
        mover.GetTransform().SetPosition({2, 0, 0});
        Step();
        return Heard();
    }

    TestSupport::HeadlessEngine engine;
};

TEST_F(ContactReceiversTest, EveryKindOfListenerHearsInComponentOrder) {
    GameObject& a = Area("a", {0, 0, 0});
    GameObject& b = Area("b", {5, 0, 0});
    Add<Deaf>(b, "deaf");
    Add<EntersOnly>(b, "old");
    Add<LeavesLeaf>(b, "leaf");
    // Attached through the base pointer: its class is not known, so it hears everything.
    auto attached = std::make_unique<EntersAndLeaves>();
    attached->tag = "attached";
    b.AttachComponent(std::move(attached));
    // Made by the template registry.
    Physics2D::RegisterComponentTypes(engine.Registry());
    engine.Registry().Register<EntersAndLeaves>("ReceiversTestListener");
    auto tpl = Engine::Template::Parse("receivers.json", R"({"name": "c",
        "components": [{"type": "BoxTrigger2D", "size": [10, 10]}, {"type": "ReceiversTestListener"}]})");
    GameObject& c = tpl->Instantiate();
    c.GetComponent<EntersAndLeaves>()->tag = "template";
    c.GetTransform().SetPosition({-6, 0, 0});
    // More listeners on one object than the delivery keeps at hand.
    for (int i = 0; i < 10; ++i) {
        Add<EntersAndLeaves>(a, "a" + std::to_string(i));
    }

    Step();
    std::vector<std::string> expected;
    auto enterOfA = [&] {
        for (int i = 0; i < 10; ++i) {
            expected.push_back("a" + std::to_string(i) + " enter");
        }
    };
    // a (serial 1) with b (serial 2), then a with c (serial 3).
    enterOfA();
    expected.insert(expected.end(), {"old enter", "attached enter"});
    enterOfA();
    expected.push_back("template enter");
    EXPECT_EQ(Heard(), expected);

    Heard().clear();
    a.GetTransform().SetPosition({500, 0, 0});
    Step();
    expected.clear();
    for (int pair = 0; pair < 2; ++pair) {
        for (int i = 0; i < 10; ++i) {
            expected.push_back("a" + std::to_string(i) + " exit");
        }
        if (pair == 0) {
            expected.insert(expected.end(), {"leaf exit", "attached exit"});
        } else {
            expected.push_back("template exit");
        }
    }
    EXPECT_EQ(Heard(), expected);
}

// Gives `target` a listener when it meets `trigger`.
class Joiner : public Tagged {
public:
    void OnTriggerEntered(TriggerArea& other) override {
        Heard().push_back("joiner enter " + other.GetGameObject().GetName());
        if (&other.GetGameObject() == trigger) {
            target->AddComponent<EntersOnly>().tag = "late";
        }
    }
    GameObject* trigger = nullptr;
    GameObject* target = nullptr;
};

TEST_F(ContactReceiversTest, AListenerAddedByAHandlerHearsTheNextEventOfItsObject) {
    GameObject& joinerObject = Area("joiner", {0, 0, 0});
    GameObject& p = Area("p", {1000, 0, 0});
    GameObject& q = Area("q", {2000, 0, 0});  // nothing on q hears contacts yet
    Joiner& joiner = Add<Joiner>(joinerObject, "joiner");
    joiner.trigger = &p;
    joiner.target = &q;
    Step();
    EXPECT_TRUE(Heard().empty());

    // Both arrive in one step: the movers report, p's pair first (p's slot is lower).
    p.GetTransform().SetPosition({5, 0, 0});
    q.GetTransform().SetPosition({-6, 0, 0});  // clear of p
    Step();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"joiner enter p", "late enter", "joiner enter q"}));
}

TEST_F(ContactReceiversTest, TheListenersOfAnObjectFollowItsComponentsBetweenEvents) {
    // The world remembers an object's one listener; each step here adds or removes one,
    // and the next arrival is heard by exactly those attached then, in component order.
    GameObject& area = Area("area", {0, 0, 0});
    GameObject& shot = Area("shot", {1000, 0, 0});
    EntersOnly& first = Add<EntersOnly>(area, "first");
    auto arrive = [&] { return Arrive(shot); };
    EXPECT_EQ(arrive(), std::vector<std::string>{"first enter"});
    EXPECT_EQ(arrive(), std::vector<std::string>{"first enter"});
    EntersOnly& second = Add<EntersOnly>(area, "second");
    EXPECT_EQ(arrive(), (std::vector<std::string>{"first enter", "second enter"}));
    Engine::Destroy(&first);
    EXPECT_EQ(arrive(), std::vector<std::string>{"second enter"});
    Engine::Destroy(&second);
    EXPECT_TRUE(arrive().empty());
    Add<EntersOnly>(area, "third");
    EXPECT_EQ(arrive(), std::vector<std::string>{"third enter"});
}

// Gives `target` a listener to ends when it meets anything.
class EndJoiner : public Tagged {
public:
    void OnTriggerEntered(TriggerArea& other) override {
        Heard().push_back("joiner enter " + other.GetGameObject().GetName());
        target->AddComponent<LeavesLeaf>().tag = "late";
    }
    GameObject* target = nullptr;
};

TEST_F(ContactReceiversTest, AnEndListenerAttachedByAnArrivalHearsAnEndOfTheSameStep) {
    // host and leaver meet with no one listening; in the next step leaver goes (an end
    // that no one hears as the step starts) while p arrives at the joiner, whose handler
    // gives host a listener to ends before the ends go out.
    GameObject& host = Area("host", {0, 0, 0});
    GameObject& leaver = Area("leaver", {2, 0, 0});
    GameObject& joinerObject = Area("joiner", {1000, 0, 0});
    GameObject& p = Area("p", {2000, 0, 0});
    Add<EndJoiner>(joinerObject, "joiner").target = &host;
    Step();
    EXPECT_TRUE(Heard().empty());

    leaver.GetTransform().SetPosition({500, 0, 0});
    p.GetTransform().SetPosition({1002, 0, 0});
    Step();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"joiner enter p", "late exit"}));
}

// Gives the object it meets a listener of its own, once `give` is set.
class Giver : public Tagged {
public:
    void OnTriggerEntered(TriggerArea& other) override {
        Heard().push_back("giver enter");
        if (give) {
            give = false;
            other.GetGameObject().AddComponent<EntersOnly>().tag = "given";
        }
    }
    bool give = false;
};

TEST_F(ContactReceiversTest, AListenerThatAHandlerGivesTheOtherSideHearsTheSameArrival) {
    // The visitor moves, so it reports: its handler runs first, and what it attaches to
    // the host hears the arrival that is being handed out, however often the two met.
    Area("host", {0, 0, 0});
    GameObject& visitor = Area("visitor", {1000, 0, 0});
    Giver& giver = Add<Giver>(visitor, "giver");
    auto arrive = [&] { return Arrive(visitor); };
    EXPECT_EQ(arrive(), std::vector<std::string>{"giver enter"});
    EXPECT_EQ(arrive(), std::vector<std::string>{"giver enter"});
    giver.give = true;
    EXPECT_EQ(arrive(), (std::vector<std::string>{"giver enter", "given enter"}));
    EXPECT_EQ(arrive(), (std::vector<std::string>{"giver enter", "given enter"}));
}

class Owner : public Engine::Component {
public:
    int id = 0;
};

TEST_F(ContactReceiversTest, FindInParentFollowsTheHierarchyAsItChanges) {
    GameObject& top = Engine::CreateGameObject("top");
    top.AddComponent<Owner>().id = 1;
    GameObject& middle = Engine::CreateGameObject("middle", &top.GetTransform());
    GameObject& other = Engine::CreateGameObject("other");
    other.AddComponent<Owner>().id = 3;
    GameObject& leaf = Engine::CreateGameObject("leaf", &middle.GetTransform());
    TriggerArea& area = leaf.AddComponent<Engine::BoxTrigger2D>();

    auto found = [&] {
        Owner* owner = area.FindInParent<Owner>();
        EXPECT_EQ(owner, leaf.GetComponentInParent<Owner>());
        return owner ? owner->id : 0;
    };
    EXPECT_EQ(found(), 1);
    EXPECT_EQ(found(), 1);  // remembered
    Owner& nearer = middle.AddComponent<Owner>();
    nearer.id = 2;
    EXPECT_EQ(found(), 2);  // a component added nearer
    // Another type asked in between does not confuse the two.
    EXPECT_EQ(area.FindInParent<Engine::BoxTrigger2D>(), &area);
    EXPECT_EQ(found(), 2);
    Engine::Destroy(&nearer);
    EXPECT_EQ(found(), 1);  // the nearer one destroyed
    middle.GetTransform().SetParent(&other.GetTransform(), false);
    EXPECT_EQ(found(), 3);  // moved under another owner
    middle.GetTransform().SetParent(nullptr, false);
    EXPECT_EQ(found(), 0);  // none above any more
    Engine::Destroy(&top);
    EXPECT_EQ(found(), 0);
}

}  // namespace
