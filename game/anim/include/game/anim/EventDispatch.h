#pragma once
// A publish/subscribe hub keyed by game events, one per world (a new world has no
// receivers, and none outlives the world it registered in). Receivers take one object
// argument (a std::any); a send calls every receiver of the event, newest registration
// first, each in isolation: a receiver that fails is logged and the others still run.
// Main thread only.
//
// Receivers are compared by what they call: the same method on the same target is the
// same receiver, so it can be registered once and unregistered by building it again.
// A receiver bound to an engine object (a component) holds it weakly and is skipped once
// the object is destroyed; any other target must unregister before it goes away.

#include <any>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <engine/component.h>
#include <engine/object.h>

enum class EventDefine : int { knull = 0, Ready = 1, Done = 2, Dead = 3, InScreenBox = 4 };

class EventReceiver {
public:
    using Function = void (*)(const std::any&);

    // No receiver.
    EventReceiver() = default;

    template <class T>
    static EventReceiver Bind(T* target, void (T::*method)(const std::any&)) {
        EventReceiver r;
        if (!target || !method) {
            return r;
        }
        r.mType = &TypeTag<T>::tag;
        static_assert(sizeof(method) <= sizeof(r.mMethod), "member function pointer too wide");
        std::memcpy(r.mMethod.data(), &method, sizeof(method));
        if constexpr (std::is_base_of_v<Engine::Object, T>) {
            Engine::Ref<T> ref(target);
            r.mObject = Engine::Ref<Engine::Object>(target);
            r.mIsObject = true;
            r.mCall = [ref, method](const std::any& arg) {
                if (T* live = ref.Get()) {
                    (live->*method)(arg);
                }
            };
        } else {
            r.mTarget = target;
            r.mCall = [target, method](const std::any& arg) { (target->*method)(arg); };
        }
        return r;
    }

    static EventReceiver Bind(Function function) {
        EventReceiver r;
        if (!function) {
            return r;
        }
        r.mType = &TypeTag<void>::tag;
        std::memcpy(r.mMethod.data(), &function, sizeof(function));
        r.mCall = function;
        return r;
    }

    explicit operator bool() const { return static_cast<bool>(mCall); }
    bool operator==(const EventReceiver& other) const {
        return mType == other.mType && mMethod == other.mMethod && mIsObject == other.mIsObject &&
               (mIsObject ? mObject == other.mObject : mTarget == other.mTarget);
    }
    // False for an engine object that has been destroyed.
    bool TargetAlive() const { return !mIsObject || static_cast<bool>(mObject); }

    void operator()(const std::any& arg) const {
        if (mCall) {
            mCall(arg);
        }
    }

private:
    template <class T>
    struct TypeTag {
        static inline const char tag = 0;
    };

    std::function<void(const std::any&)> mCall;
    const void* mType = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> mMethod{};
    const void* mTarget = nullptr;
    Engine::Ref<Engine::Object> mObject;
    bool mIsObject = false;
};

namespace Events {

// The receivers of one event, in registration order, each at most once.
class EventGroup {
public:
    explicit EventGroup(EventDefine key) : Key(key) {}

    void Add(const EventReceiver& receiver);
    void Remove(const EventReceiver& receiver);
    // Calls the receivers from the last registered to the first. One registered during
    // the call is first called by the next call; one removed during it is not called.
    void Call(const std::any& obj);

    bool Contains(const EventReceiver& receiver) const;
    std::size_t Count() const { return mEntries.size(); }
    std::vector<EventReceiver> Delgates() const;

    EventDefine Key;

private:
    struct Entry {
        EventReceiver receiver;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Entry>> mEntries;
};

// A receiver holder by name; the hub does not use it.
class EventObject {
public:
    explicit EventObject(std::any target) : Target(std::move(target)) {}
    EventReceiver GetDelgate() const { return {}; }

    std::any Target;
    std::string methodName;
    std::map<std::string, EventReceiver> Delgates;
};

// The hub's operations in the form of methods of a component; the component is not used.
class EventStaticClass {
public:
    static void RegEvent(const Engine::Component* self, EventDefine event, const EventReceiver& receiver);
    static void UnRegEvent(const Engine::Component* self, EventDefine event, const EventReceiver& receiver);
    static void SendEvent(const Engine::Component* self, EventDefine event, const std::any& obj);
};

}  // namespace Events

class EventDispatch {
public:
    // The current world's hub, created on first use.
    static EventDispatch& Eventdp();

    // A missing receiver is ignored; so is one already registered under the event.
    static void Reg(EventDefine event, const EventReceiver& receiver);
    static void UnReg(EventDefine event, const EventReceiver& receiver);
    // Nothing happens for an event nobody registered for.
    static void Send(EventDefine event, const std::any& obj = {});

    // Groups are made on first registration and kept; std::map keeps them in place while
    // a send walks one.
    std::map<EventDefine, Events::EventGroup> mReceiver;

private:
    EventDispatch() = default;
};
