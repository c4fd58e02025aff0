/*
 * Connects the physics components and the Physics2D functions to the PhysicsWorld of the current
 * world, which holds the state. Bodies and areas join it on activation and leave it on
 * deactivation or destruction; once Install has run, the runtime's physics step moves them and
 * hands out their events. Calls look the world up anew, so their effect depends on which world is
 * current, and the overloads that name a world make it current first.
 */
#include <engine/game_object.h>
#include <engine/physics.h>
#include <engine/runtime.h>
#include <engine/template_binder.h>
#include <engine/world.h>

#include "physics_world.h"

namespace Engine {

void RigidBody2D::OnActivated() { PhysicsWorld::Get().Register(*this); }
void RigidBody2D::OnDeactivated() { PhysicsWorld::Get().Unregister(*this); }
// May follow OnDeactivated; Unregister returns at once for a body no longer registered.
void RigidBody2D::OnDestroyed() { PhysicsWorld::Get().Unregister(*this); }

int TriggerArea::GetLayer() const { return GetGameObject().GetLayer(); }

RigidBody2D* TriggerArea::GetBody() const { return GetGameObject().GetComponentInParent<RigidBody2D>(); }

// An area with no body counts as static.
BodyType TriggerArea::GetBodyType() const {
    RigidBody2D* body = GetBody();
    return body ? body->bodyType : BodyType::Static;
}

// The box from the last placement, so a transform moved since does not show yet; an area not
// registered gives an empty Rect.
Rect TriggerArea::GetBounds() const { return PhysicsWorld::Get().BoundsOf(*this); }

// Registering also places the area, so its bounds can be read before the first step.
void TriggerArea::OnActivated() { PhysicsWorld::Get().Register(*this); }
void TriggerArea::OnDeactivated() { PhysicsWorld::Get().Unregister(*this); }
void TriggerArea::OnDestroyed() { PhysicsWorld::Get().Unregister(*this); }

namespace Physics2D {

void Step(float dt) { PhysicsWorld::Get().Step(dt); }

void SyncPoolTransforms() { PhysicsWorld::Get().SyncPoolTransforms(); }

void Install(Runtime& runtime) {
    RegisterComponentTypes(runtime.GetWorld().GetRegistry());
    // Captures no world: the one current when the step runs is stepped.
    runtime.SetPhysicsStep([](float dt) { PhysicsWorld::Get().Step(dt); });
}

void RegisterComponentTypes(ComponentRegistry& registry) {
    // The fields belong to TriggerArea, so their addresses are pointers to members of the base;
    // the casts turn them into members of the type being registered.
    registry.Register<BoxTrigger2D>("BoxTrigger2D")
        .Field("offset", static_cast<Vec2 BoxTrigger2D::*>(&TriggerArea::offset))
        .Field("size", static_cast<Vec2 BoxTrigger2D::*>(&TriggerArea::size))
        .Field("isTrigger", static_cast<bool BoxTrigger2D::*>(&TriggerArea::isTrigger));
    registry.Register<CircleTrigger2D>("CircleTrigger2D")
        .Field("offset", static_cast<Vec2 CircleTrigger2D::*>(&TriggerArea::offset))
        .Field("radius", static_cast<float CircleTrigger2D::*>(&TriggerArea::radius))
        .Field("isTrigger", static_cast<bool CircleTrigger2D::*>(&TriggerArea::isTrigger));
    registry.Register<RigidBody2D>("RigidBody2D")
        .Custom("bodyType",
                [](RigidBody2D& body, const Json& j, BuildContext& ctx) {
                    std::string kind;
                    FieldCodec<std::string>::Read(j, kind, ctx);
                    if (kind == "static") {
                        body.bodyType = BodyType::Static;
                    } else if (kind == "kinematic") {
                        body.bodyType = BodyType::Kinematic;
                    } else if (kind == "dynamic") {
                        body.bodyType = BodyType::Dynamic;
                    } else {
                        // The match is exact, so "Static" ends here too, with bodyType not
                        // assigned.
                        ctx.Fail("expected \"static\", \"kinematic\" or \"dynamic\"");
                    }
                })
        .Field("velocity", &RigidBody2D::velocity)
        .Field("angularVelocity", &RigidBody2D::angularVelocity);
}

// Queries place the areas themselves only if that was not yet done this frame; after moving a
// transform later in the frame, call this for them to see it.
void SyncTransforms() { PhysicsWorld::Get().SyncTransforms(); }

int OverlapBox(Vec2 center, Vec2 size, float angleDegrees, std::span<TriggerArea*> results, std::uint32_t layerMask) {
    return PhysicsWorld::Get().OverlapBox(center, size, angleDegrees, results, layerMask);
}

TriggerArea* OverlapBox(Vec2 center, Vec2 size, float angleDegrees, std::uint32_t layerMask) {
    // Room for one result: of several matches, the lowest serial comes back, not the nearest area.
    TriggerArea* found[1] = {nullptr};
    return PhysicsWorld::Get().OverlapBox(center, size, angleDegrees, found, layerMask) > 0 ? found[0] : nullptr;
}

// The direction may have any length above zero: {0, 2} with distance 5 reaches 5 units, and a hit
// at fraction 0.4 reports distance 2. Hits come nearest first.
int Raycast(Vec2 origin, Vec2 direction, float distance, std::span<RaycastHit> results, std::uint32_t layerMask) {
    return PhysicsWorld::Get().Raycast(origin, direction, distance, results, layerMask);
}

// Sets both orders of the pair, and throws ArgumentError for a layer outside 0 to 31.
void SetLayerCollision(int layerA, int layerB, bool collide) {
    PhysicsWorld::Get().SetLayerCollision(layerA, layerB, collide);
}
bool GetLayerCollision(int layerA, int layerB) { return PhysicsWorld::Get().GetLayerCollision(layerA, layerB); }
void ResetLayerCollisions() { PhysicsWorld::Get().ResetLayerCollisions(); }
// The named world's forms: the same calls with that world current while they run.
void SetLayerCollision(World& world, int layerA, int layerB, bool collide) {
    // Must live across the call below, which finds its world through PhysicsWorld::Get().
    World::Scope scope(world);
    SetLayerCollision(layerA, layerB, collide);
}
bool GetLayerCollision(World& world, int layerA, int layerB) {
    World::Scope scope(world);
    return GetLayerCollision(layerA, layerB);
}
void ResetLayerCollisions(World& world) {
    World::Scope scope(world);
    ResetLayerCollisions();
}

// Holds only the begins, even those skipped in delivery. The next Step clears this buffer, so copy
// what must last.
const std::vector<TriggerEvent>& LastEvents() { return PhysicsWorld::Get().Events(); }
Stats GetStats() { return PhysicsWorld::Get().GetStats(); }

}  // namespace Physics2D
}  // namespace Engine
