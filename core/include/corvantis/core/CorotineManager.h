#pragma once
// CorotineManager: runs wait-and-resume routines on a component that outlives scene
// changes, and hands out one routine-runner component per target object.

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

    static bool IsDispose() { return sIsDispose; }
    static CorotineManager& Instance();

    static Engine::RoutineId Start(Engine::Routine routine);
    static void Stop(Engine::RoutineId routine);
    static void StopAll();
    // nullptr for a null target.
    static CorotineObject* GetCorotineObjectForTarget(Engine::Object* target);
    static void RemoveCorotineObjectByTarget(Engine::Object* target);
    // Disposes the live manager, if any; the next access makes a new one.
    static void DisposeInstance();

    CorotineObject* RootCorotineObject() const { return mRoot.Get(); }
    Engine::GameObject* SelfObject() const { return mSelfObject.Get(); }
    std::size_t RunnerCount() const { return CorotineDic.size(); }

protected:
    void Dispose(bool disposing) override;

private:
    CorotineManager();

    static inline bool sIsDispose = false;
    static inline CorotineManager* sInstance = nullptr;
    Engine::Ref<Engine::GameObject> mSelfObject;
    Engine::Ref<CorotineObject> mRoot;
    // Keyed by the target's instance id: addresses are reused, ids are not.
    std::map<Engine::InstanceId, Engine::Ref<CorotineObject>> CorotineDic;
};

}  // namespace Corvantis
