/*
 * Delivers events to the receivers registered for them. The hub belongs to the current world and
 * keeps one group of receivers per event, created by the first registration; sending an event that
 * has no group does nothing. Delivery is synchronous, so the receivers have run by the time Send
 * returns. The EventStaticClass functions are a thin front that ignores the component passed to
 * them.
 */
#include "game/anim/EventDispatch.h"

#include <algorithm>
#include <typeinfo>

#include <corvantis/core/DLog.h>
#include <engine/stack_trace.h>
#include <engine/world.h>

namespace Events {

// Registering the same receiver twice leaves one entry, so it is called once per event and a
// single Remove takes it out.
void EventGroup::Add(const EventReceiver& receiver) {
    if (!receiver || Contains(receiver)) {
        return;
    }
    mEntries.push_back(std::make_shared<Entry>(Entry{receiver}));
}

// The entry is marked as well as erased because a running Call holds its own copy of the list: the
// shared mark is what stops a receiver removed mid-walk from still being called.
void EventGroup::Remove(const EventReceiver& receiver) {
    auto found =
        std::find_if(mEntries.begin(), mEntries.end(), [&](const auto& entry) { return entry->receiver == receiver; });
    if (found == mEntries.end()) {
        return;
    }
    (*found)->removed = true;
    mEntries.erase(found);
}

bool EventGroup::Contains(const EventReceiver& receiver) const {
    return std::any_of(mEntries.begin(), mEntries.end(),
                       [&](const auto& entry) { return entry->receiver == receiver; });
}

// Returns copies in registration order, including receivers whose target is no longer alive.
std::vector<EventReceiver> EventGroup::Delgates() const {
    std::vector<EventReceiver> receivers;
    receivers.reserve(mEntries.size());
    for (const auto& entry : mEntries) {
        receivers.push_back(entry->receiver);
    }
    return receivers;
}

void EventGroup::Call(const std::any& obj) {
    // The walk goes over the receivers present when it began; a receiver may register
    // and unregister others (or itself) from its call.
    std::vector<std::shared_ptr<Entry>> snapshot = mEntries;
    // The latest registration is called first: A, B, C run as C, B, A. A receiver added during the
    // walk is not in the snapshot and hears only later sends.
    for (std::size_t i = snapshot.size(); i-- > 0;) {
        const Entry& entry = *snapshot[i];
        // A receiver with a dead target is passed over but keeps its entry until it is
        // unregistered.
        if (entry.removed || !entry.receiver.TargetAlive()) {
            continue;
        }
        // Caught per receiver, so one that throws is logged and the rest still get the event.
        try {
            entry.receiver(obj);
        } catch (const std::exception& error) {
            DLog::LogError(Engine::DemangledName(typeid(error)) + ": " + error.what());
        } catch (...) {
            DLog::LogError("A receiver of event " + Corvantis::ToText(Key) + " failed with an unknown error");
        }
    }
}

void EventStaticClass::RegEvent(const Engine::Component* /*self*/, EventDefine event, const EventReceiver& receiver) {
    EventDispatch::Reg(event, receiver);
}

void EventStaticClass::UnRegEvent(const Engine::Component* /*self*/, EventDefine event, const EventReceiver& receiver) {
    EventDispatch::UnReg(event, receiver);
}

void EventStaticClass::SendEvent(const Engine::Component* /*self*/, EventDefine event, const std::any& obj) {
    EventDispatch::Send(event, obj);
}

}  // namespace Events

// The constructor is private to Eventdp(); the unique_ptr owns the hub at once.
EventDispatch& EventDispatch::Eventdp() {
    return Engine::World::Current().Own<EventDispatch>(
        [] { return std::unique_ptr<EventDispatch>(new EventDispatch()); });  // NOLINT(cppcoreguidelines-owning-memory)
}

void EventDispatch::Reg(EventDefine event, const EventReceiver& receiver) {
    if (!receiver) {
        return;
    }
    auto& groups = Eventdp().mReceiver;
    auto found = groups.find(event);
    if (found == groups.end()) {
        found = groups.emplace(event, Events::EventGroup(event)).first;
    }
    found->second.Add(receiver);
}

void EventDispatch::UnReg(EventDefine event, const EventReceiver& receiver) {
    if (!receiver) {
        return;
    }
    auto& groups = Eventdp().mReceiver;
    if (auto found = groups.find(event); found != groups.end()) {
        found->second.Remove(receiver);
    }
}

void EventDispatch::Send(EventDefine event, const std::any& obj) {
    auto& groups = Eventdp().mReceiver;
    if (auto found = groups.find(event); found != groups.end()) {
        found->second.Call(obj);
    }
}
