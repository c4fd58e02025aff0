#pragma once
// The base of the framework's manager components, and the singleton rule they share:
// Instance() finds the live manager, or creates a scene object named after it that
// survives scene changes, adds the manager component and keeps it. A manager whose
// object was destroyed counts as absent, so the next Instance() makes a new one.

#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/scene.h>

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
    static T* Existing() { return sInstance.Get(); }

    // `name` is the scene object's name; `init` runs once on a new instance.
    template <class Init>
    static T& Instance(const char* name, Init&& init) {
        if (T* live = sInstance.Get()) {
            return *live;
        }
        Engine::GameObject& object = Engine::CreateGameObject(name);
        Engine::SurviveSceneChange(object);
        T& manager = object.AddComponent<T>();
        sInstance = Engine::Ref<T>(&manager);
        init(manager);
        return manager;
    }
    static T& Instance(const char* name) {
        return Instance(name, [](T&) {});
    }
    static void Forget() { sInstance.Reset(); }

private:
    static inline Engine::Ref<T> sInstance;
};

}  // namespace Corvantis
