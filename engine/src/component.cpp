#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/scene.h>

namespace Engine {

Component::~Component() = default;

Transform& Component::GetTransform() const { return mGameObject->GetTransform(); }

void SetContactHooks(Component& component, std::uint8_t hooks) { component.mContactHooks = hooks; }

bool Component::IsActive() const { return IsAlive() && mGameObject && mGameObject->ActiveInHierarchy(); }

void Component::SetFrameHooks(std::uint32_t hooks) {
    mFrameHooks = hooks;
    if (mGameObject) {
        Scene::Get().OnFrameHooksChanged(*this);
    }
}

void Component::SetEnabled(bool enabled) {
    if (mEnabled == enabled) {
        return;
    }
    if (!mGameObject || !IsActive()) {
        mEnabled = enabled;
        return;
    }
    Scene::Get().SetComponentEnabled(*this, enabled);
}

RoutineId Component::StartRoutine(Routine routine) { return Scene::Get().StartRoutine(*this, std::move(routine)); }

void Component::StopRoutine(RoutineId id) { Scene::Get().StopRoutine(id); }

void Component::StopAllRoutines() { Scene::Get().StopRoutines(*this); }

}  // namespace Engine
