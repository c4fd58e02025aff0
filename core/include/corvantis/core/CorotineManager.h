#pragma once
// CorotineManager: runs wait-and-resume routines on a component that outlives scene
// changes, and hands out one routine-runner component per target object. The current
// world owns the manager (Engine::World::Own): a new world starts without one.

#include <map>

#include <corvantis/core/CoreBase.h>
#include <engine/component.h>
#include <engine/object.h>
#include <engine/routine.h>

namespace Corvantis {

class CorotineObject : public Engine::Component {
public:
    // The object this runner runs routines for (the manager's own object for the root).
    Engine::Ref<Engine::Object> Target;
};

class CorotineManager : public CoreBase {
public:
    ~CorotineManager() override;
    using CoreBase::Dispose;

    // Whether the current world's manager was disposed (and no new one made since).
    static bool IsDispose();
    static CorotineManager& Instance();

    static Engine::RoutineId Start(Engine::Routine routine);
    static void Stop(Engine::RoutineId routine);
    static void StopAll();
    // nullptr for a null target.
    static CorotineObject* GetCorotineObjectForTarget(Engine::Object* target);
    static void RemoveCorotineObjectByTarget(Engine::Object* target);
    // Disposes the live manager, if any; the next Instance() makes a new one.
    static void DisposeInstance();

    CorotineObject* RootCorotineObject() const { return mRoot.Get(); }
    Engine::GameObject* SelfObject() const { return mSelfObject.Get(); }
    std::size_t RunnerCount() const { return CorotineDic.size(); }

protected:
    void Dispose(bool disposing) override;

private:
    CorotineManager();
    // The current world's manager while it is not disposed, else nullptr; never makes one.
    static CorotineManager* Live();

    Engine::Ref<Engine::GameObject> mSelfObject;
    Engine::Ref<CorotineObject> mRoot;
    // Keyed by the target's instance id: addresses are reused, ids are not.
    std::map<Engine::InstanceId, Engine::Ref<CorotineObject>> CorotineDic;
};

}  // namespace Corvantis
