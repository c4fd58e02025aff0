#pragma once
// What the gameplay benchmarks stand a level on: a host that kills what the level queues
// at the step the controller would, a level root that builds nothing by itself (the
// benchmark lays its own actors out), and the blocks and bullet the stress scenes use.

#include <cstddef>
#include <memory>
#include <vector>

#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/physics.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/templates.h>
#include <engine/ui.h>

#include "game/actors/Enemy.h"
#include "game/level/GameContext.h"
#include "game/level/LevelRoot.h"

class BenchHost : public GameHost {
public:
    void AddWaitKill(Node* node) override { queue.emplace_back(node); }
    void AddToInSceneList(Node*) override {}
    void RemoveFromSceneList(Node*) override {}
    void LevelEnd() override {}
    void PlayerDead() override {}
    void WaitOrder() {
        for (std::size_t i = queue.size(); i-- > 0;) {
            if (Node* n = queue[i].Get()) {
                n->Kill();
            }
        }
        queue.clear();
    }
    std::vector<Engine::Ref<Node>> queue;
};

class BenchLevelRoot : public LevelRoot {
public:
    void InitLevel() override {}
};

// A square block on the blocks' layer at `position` in its row, with its hit-point label,
// that nothing kills, joined to the row's group.
inline EnemyObject& AddStandingBlock(Engine::GameObject& rowObject, NpcGroup& row, Engine::Vec3 position, float side) {
    auto& e = Engine::CreateGameObject("e", &rowObject.GetTransform());
    e.SetLayer(8);
    e.GetTransform().SetPosition(position);
    e.AddComponent<Engine::SpriteRenderer>().size = {side, side};
    e.AddComponent<Engine::BoxTrigger2D>().size = {side, side};
    auto& hp = Engine::CreateGameObject("hp", &e.GetTransform());
    hp.AddComponent<Engine::Text>();
    auto& enemy = e.AddComponent<EnemyObject>();
    enemy.hpFollowLevel = false;
    enemy.hpStand = 1000000000;  // the stress stays: nothing dies
    enemy.hitSound = "";
    row.AddChild(&enemy);
    return enemy;
}

// The plane's bullet as the stress scenes fire it: a kinematic body with a trigger box.
inline std::shared_ptr<const Engine::Template> StressBulletTemplate() {
    return Engine::Template::Parse("stress-bullet", R"({"name": "Bullet", "layer": 11,
        "components": [{"type": "RigidBody2D", "bodyType": "kinematic"},
                       {"type": "BoxTrigger2D", "size": [14, 36]},
                       {"type": "BulletObject", "attack": 10}]})");
}
