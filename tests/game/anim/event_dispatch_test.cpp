/*
 * Checks how EventDispatch keeps and calls receivers for an event: the order of calls, when two
 * receivers count as the same, a receiver that throws, and changes made while a send is under way.
 * Tests register Listener objects and send an event. Each call adds an entry to the fixture's
 * journal, so comparing the journal with an expected list proves both who was called and in what
 * order. The last test uses a component instead, to cover a target destroyed while still
 * registered.
 */
#include <any>
#include <stdexcept>
#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "game/anim/EventDispatch.h"

#include "test_support.h"

namespace {

// A receiver that notes its name and argument in a shared journal.
struct Listener {
    std::string name;
    std::vector<std::string>* journal;
    bool fail = false;
    bool leaveWhenCalled = false;
    // Must be the event this listener is registered for when leaveWhenCalled is set, since On
    // unregisters from this one.
    EventDefine event = EventDefine::Ready;

    void On(const std::any& arg) {
        // Noted before the throw below, so a failing listener still shows in the journal. "A" sent
        // "x" gives "A:x", and without an argument just "A". An argument of a type other than
        // std::string makes any_cast throw.
        journal->push_back(name + (arg.has_value() ? ":" + std::any_cast<std::string>(arg) : ""));
        if (fail) {
            throw std::runtime_error(name + " broke");
        }
        if (leaveWhenCalled) {
            EventDispatch::UnReg(event, Receiver());
        }
    }
    void Other(const std::any&) { journal->push_back(name + " other"); }
    // Binds the address of this listener, so take it only once the object is in its final place.
    // Each call builds a new receiver, and UnReg has to match it to the registered one by target
    // and method.
    EventReceiver Receiver() { return EventReceiver::Bind(this, &Listener::On); }
};

class ListenerComponent : public Engine::Component {
public:
    void On(const std::any&) { ++calls; }
    int calls = 0;
};

class EventTest : public ::testing::Test {
protected:
    // The hub is the world's: each test's starts empty and goes with the test.
    TestSupport::FreshWorld world;
    // All listeners of a test write to the same journal, which is what makes their relative order
    // visible.
    Listener Make(const std::string& name) { return Listener{name, &journal}; }
    int Errors() const {
        int errors = 0;
        for (const auto& entry : log.Entries()) {
            errors += entry.category == Engine::LogCategory::Error ? 1 : 0;
        }
        return errors;
    }

    TestSupport::LogCapture log;
    std::vector<std::string> journal;
};

TEST_F(EventTest, ReceiversAreCalledNewestFirstAndEachOnce) {
    Listener a = Make("A"), b = Make("B"), c = Make("C");
    for (Listener* l : {&a, &b, &c}) {
        EventDispatch::Reg(EventDefine::Done, l->Receiver());
    }
    // Registering B again neither adds a fourth entry nor makes B the newest: it keeps its place
    // between C and A.
    EventDispatch::Reg(EventDefine::Done, b.Receiver());  // the same method on the same target
    EventDispatch::Send(EventDefine::Done, std::string("x"));
    EXPECT_EQ(journal, (std::vector<std::string>{"C:x", "B:x", "A:x"}));
    EXPECT_EQ(EventDispatch::Eventdp().mReceiver.at(EventDefine::Done).Count(), 3u);
}

// Each world has its own hub: receivers of one world are not reached from another, nor
// left behind when their world goes.
TEST_F(EventTest, EachWorldHasAHubOfItsOwn) {
    Listener a = Make("A"), b = Make("B");
    EventDispatch::Reg(EventDefine::Done, a.Receiver());
    {
        // Is the current world until the end of this block, so the send below finds no receiver
        // and B joins a hub that goes with the block.
        TestSupport::FreshWorld other;
        EventDispatch::Send(EventDefine::Done, std::string("other"));
        EXPECT_TRUE(journal.empty());
        EventDispatch::Reg(EventDefine::Done, b.Receiver());
    }
    EventDispatch::Send(EventDefine::Done, std::string("x"));
    EXPECT_EQ(journal, (std::vector<std::string>{"A:x"}));
}

TEST_F(EventTest, ReceiverIdentityIsMethodAndTarget) {
    Listener a = Make("A"), b = Make("B");
    EventDispatch::Reg(EventDefine::Dead, a.Receiver());
    EventDispatch::Reg(EventDefine::Dead, b.Receiver());                               // other target
    EventDispatch::Reg(EventDefine::Dead, EventReceiver::Bind(&a, &Listener::Other));  // other method
    EventDispatch::Reg(EventDefine::Dead, EventReceiver());                            // none: ignored
    EventDispatch::Send(EventDefine::Dead);
    EXPECT_EQ(journal, (std::vector<std::string>{"A other", "B", "A"}));

    journal.clear();
    EventDispatch::UnReg(EventDefine::Dead, EventReceiver::Bind(&a, &Listener::On));  // built anew
    EventDispatch::UnReg(EventDefine::InScreenBox, a.Receiver());                     // no group: ignored
    EventDispatch::Send(EventDefine::Dead);
    EXPECT_EQ(journal, (std::vector<std::string>{"A other", "B"}));
}

TEST_F(EventTest, AFailingReceiverIsLoggedAndTheOthersStillRun) {
    Listener a = Make("A"), b = Make("B"), c = Make("C");
    b.fail = true;
    for (Listener* l : {&a, &b, &c}) {
        EventDispatch::Reg(EventDefine::Ready, l->Receiver());
    }
    EventDispatch::Send(EventDefine::Ready);
    EXPECT_EQ(journal, (std::vector<std::string>{"C", "B", "A"}));
    // An assert, not an expect: back() below needs at least one entry.
    ASSERT_EQ(Errors(), 1);
    EXPECT_NE(log.Entries().back().text.find("B broke"), std::string::npos);
}

TEST_F(EventTest, AReceiverLeavingDuringTheCallSkipsNobody) {
    Listener a = Make("A"), b = Make("B"), c = Make("C");
    b.leaveWhenCalled = true;
    for (Listener* l : {&a, &b, &c}) {
        EventDispatch::Reg(EventDefine::Ready, l->Receiver());
    }
    // B removes itself in the middle of this send, yet A, which comes after it, must still get its
    // call.
    EventDispatch::Send(EventDefine::Ready);
    EXPECT_EQ(journal, (std::vector<std::string>{"C", "B", "A"}));
    journal.clear();
    EventDispatch::Send(EventDefine::Ready);
    EXPECT_EQ(journal, (std::vector<std::string>{"C", "A"}));
}

TEST_F(EventTest, ChangesMadeDuringACallTakeEffectFromTheNextSend) {
    Listener a = Make("A"), c = Make("C"), late = Make("Late");
    // C runs first, adds Late and removes A: A is not called, Late is called next time.
    struct Changer {
        Listener* add;
        Listener* remove;
        std::vector<std::string>* journal;
        void On(const std::any&) {
            journal->push_back("Changer");
            EventDispatch::Reg(EventDefine::Ready, add->Receiver());
            EventDispatch::UnReg(EventDefine::Ready, remove->Receiver());
        }
    } changer{&late, &a, &journal};
    EventDispatch::Reg(EventDefine::Ready, a.Receiver());
    EventDispatch::Reg(EventDefine::Ready, c.Receiver());
    // Registered last, so it is called first, while C and A are still waiting for their turn.
    EventDispatch::Reg(EventDefine::Ready, EventReceiver::Bind(&changer, &Changer::On));
    EventDispatch::Send(EventDefine::Ready);
    EXPECT_EQ(journal, (std::vector<std::string>{"Changer", "C"}));
    journal.clear();
    EventDispatch::UnReg(EventDefine::Ready, EventReceiver::Bind(&changer, &Changer::On));
    EventDispatch::Send(EventDefine::Ready);
    EXPECT_EQ(journal, (std::vector<std::string>{"Late", "C"}));
}

TEST_F(EventTest, SendingWithoutReceiversDoesNothing) {
    EventDispatch::Send(EventDefine::knull, std::string("x"));
    // Sending must not leave an empty group behind in the map.
    EXPECT_EQ(EventDispatch::Eventdp().mReceiver.count(EventDefine::knull), 0u);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(EventTest, ComponentReceiversAreSkippedOnceDestroyed) {
    TestSupport::HeadlessEngine engine;
    Engine::GameObject& object = Engine::CreateGameObject("Listener");
    auto& listener = object.AddComponent<ListenerComponent>();
    Events::EventStaticClass::RegEvent(&listener, EventDefine::InScreenBox,
                                       EventReceiver::Bind(&listener, &ListenerComponent::On));
    Events::EventStaticClass::SendEvent(&listener, EventDefine::InScreenBox, {});
    EXPECT_EQ(listener.calls, 1);
    Engine::Destroy(&object);  // memory stays until the frame ends: a call would show
    // No frame may be stepped between the destroy and the last read of listener.calls, as the
    // reference would then dangle.
    EventDispatch::Send(EventDefine::InScreenBox);
    EXPECT_EQ(listener.calls, 1);
    // The destroyed target is passed over quietly, not called and reported as a failure.
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
