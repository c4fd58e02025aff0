/*
 * Passes a component's requests on to the scene of its game object, which runs the routines and
 * acts on hook and enabled changes. Without an owner, routine calls go to the current scene, while
 * hooks and the enabled flag are just stored.
 */
#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/scene.h>

#include "world_parts.h"

namespace Engine {
namespace {

// A component not yet attached to an object belongs to the current world.
Scene& SceneOf(GameObject* owner) { return owner ? owner->GetScene() : CurrentScene(); }

}  // namespace

Component::~Component() = default;

Transform& Component::GetTransform() const { return mGameObject->GetTransform(); }

void SetContactHooks(Component& component, std::uint8_t hooks) { component.mContactHooks = hooks; }

bool Component::IsActive() const { return IsAlive() && mGameObject && mGameObject->ActiveInHierarchy(); }

void Component::SetFrameHooks(std::uint32_t hooks) {
    mFrameHooks = hooks;
    if (mGameObject) {
        mGameObject->GetScene().OnFrameHooksChanged(*this);
    }
}

void Component::SetEnabled(bool enabled) {
    if (mEnabled == enabled) {
        return;
    }
    // An inactive component only records the flag. For an active one mEnabled is not written here,
    // so SetComponentEnabled is entered with the old value still in place.
    if (!mGameObject || !IsActive()) {
        mEnabled = enabled;
        return;
    }
    mGameObject->GetScene().SetComponentEnabled(*this, enabled);
}

RoutineId Component::StartRoutine(Routine routine) {
    return SceneOf(mGameObject).StartRoutine(*this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) { SceneOf(mGameObject).StopRoutine(id); }

void Component::StopAllRoutines() { SceneOf(mGameObject).StopRoutines(*this); }

}  // namespace Engine
