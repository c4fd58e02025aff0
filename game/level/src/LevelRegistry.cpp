/*
 * Binds the level node types to the component registry, so that they can be created by name and
 * their fields filled from JSON. RegisterLevelComponents enters Node first, then passes the
 * derived types through NodeType, which ties each one to that entry; tuning values are bound on
 * top by member pointer.
 */
#include <engine/template_binder.h>
#include <engine/templates.h>

#include "game/level/LevelRoot.h"
#include "game/level/Node.h"

namespace {

template <class T>
Engine::ComponentType<T>& NodeType(Engine::ComponentRegistry& registry, const char* name) {
    // The template keyword is required because the type of Register<T>(name) depends on T; without
    // it the < after Inherit would parse as less-than.
    return registry.Register<T>(name).template Inherit<Node>("Node");
}

}  // namespace

void RegisterLevelComponents(Engine::ComponentRegistry& registry) {
    // The key strings are the data format: renaming a member leaves them as they are.
    registry.Register<Node>("Node")
        .Custom("children",
                [](Node& node, const Engine::Json& j, Engine::BuildContext& ctx) {
                    Engine::FieldCodec<std::vector<Engine::Ref<Node>>>::Read(j, node.children, ctx);
                })
        .Custom("autoSeachChild", [](Node& node, const Engine::Json& j, Engine::BuildContext& ctx) {
            Engine::FieldCodec<bool>::Read(j, node.autoSeachChild, ctx);
        });
    NodeType<LevelNode>(registry, "LevelNode");
    NodeType<LayerGroup>(registry, "LayerGroup");
    NodeType<LevelGroup>(registry, "LevelGroup")
        .Field("moveSpeed", &LevelGroup::moveSpeed)
        .Field("start", &LevelGroup::start)
        .Field("end", &LevelGroup::end)
        .Field("moveNode", &LevelGroup::moveNode)
        .Field("staticNode", &LevelGroup::staticNode);
    NodeType<SceneLayer>(registry, "SceneLayer")
        .Field("moveSpeed", &SceneLayer::moveSpeed)
        .Field("magnitude", &SceneLayer::magnitude)
        .Field("temp", &SceneLayer::temp)
        .Field("followLevelSpeed", &SceneLayer::followLevelSpeed)
        .Field("maxCount", &SceneLayer::maxCount);
    NodeType<NpcGroup>(registry, "NpcGroup").Field("selfMoveSpeed", &NpcGroup::selfMoveSpeed);
    NodeType<EffectObject>(registry, "EffectObject");
}
