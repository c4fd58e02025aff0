#pragma once
// What the gameplay benchmarks stand a level on: a host that kills what the level queues
// at the step the controller would, and a level root that builds nothing by itself (the
// benchmark lays its own actors out).

#include <engine/object.h>

#include <cstddef>
#include <vector>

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
