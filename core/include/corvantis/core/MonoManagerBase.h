#pragma once
// The base of the framework's manager components, and the singleton rule they share:
// Instance() finds the live manager of the current world, or creates a scene object named
// after it that survives scene changes, adds the manager component and keeps a handle to
// it in a slot the world owns. A manager whose object was destroyed counts as absent, so
// the next Instance() makes a new one; a new world starts with none.

#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/scene.h>
#include <engine/world.h>

namespace Corvantis {

class MonoManagerBase : public Engine::Component {
public:
    // Destroys the manager's own scene object at once.
    virtual void DestroyManager();
};

template <class T>
class ManagerSingleton {
public:
    // The live manager, or nullptr; never creates one.
    static T* Existing() {
        Slot* slot = Engine::World::Current().FindOwned<Slot>();
        return slot ? slot->manager.Get() : nullptr;
    }

    // `name` is the scene object's name; `init` runs once on a new instance.
    template <class Init>
    static T& Instance(const char* name, Init&& init) {
        Engine::World& world = Engine::World::Current();
        Slot& slot = world.Own<Slot>();
        if (T* live = slot.manager.Get()) {
            return *live;
        }
        Engine::Scene& scene = world.GetScene();
        Engine::GameObject& object = scene.CreateGameObject(name);
        scene.SurviveSceneChange(object);
        T& manager = object.AddComponent<T>();
        slot.manager = Engine::Ref<T>(&manager);
        init(manager);
        return manager;
    }
    static T& Instance(const char* name) {
        return Instance(name, [](T&) {});
    }
    static void Forget() {
        if (Slot* slot = Engine::World::Current().FindOwned<Slot>()) {
            slot->manager.Reset();
        }
    }

private:
    struct Slot {
        Engine::Ref<T> manager;
    };
};

}  // namespace Corvantis
