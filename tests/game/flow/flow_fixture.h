#pragma once
// Whole-game scenarios: the real controller on the real engine loop, headless at a fixed
// 60 Hz, with the shipped templates and tables and a save folder of the test's own.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/io/DataBase.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/ui.h>

#include <gtest/gtest.h>

#include "game/actors/Enemy.h"
#include "game/actors/Friendly.h"
#include "game/boot/AppSetting.h"
#include "game/data/ConfigManager.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"

#include "fresh_statics.h"
#include "test_support.h"

class FlowFixture : public ::testing::Test {
protected:
    // A fresh run: the registered statics back at their start, then a world of its own
    // (TearDown and SetUp again make a second launch).
    void SetUp() override {
        statics.emplace();
        engine = std::make_unique<TestSupport::HeadlessEngine>();
        Engine::RegisterPresentationComponents(engine->Registry());
        Engine::Paths::SetPersistentDataPath(save.Path());
        // Watches every logic update: registered first, so it runs after SceneMain's.
        observer = std::make_shared<Corvantis::UpdateSpace::UpdateObject>("observer", [this] { Observe(); });
        observer->SetMaxTime(0);
        Corvantis::GameUpdateManager::RegUpdate(observer);
        main = std::make_unique<SceneMain>(engine->World());
        Track();
    }
    void TearDown() override {
        main.reset();
        observer->Dispose();
        engine.reset();
        statics.reset();
    }

    // Every enemy of the current level, with what its death should pay.
    void Track() {
        tracked.clear();
        if (LevelRoot* level = SceneMain::curLevel()) {
            std::vector<EnemyBase*> enemies;
            level->GetGameObject().GetComponentsInChildren<EnemyBase>(enemies, true);
            for (EnemyBase* e : enemies) {
                tracked.push_back({Engine::Ref<EnemyBase>(e), false});
            }
        }
    }
    void Observe() {
        for (auto& t : tracked) {
            EnemyBase* e = t.enemy.Get();
            if (e && !t.paid && e->State == NodeState::killed) {
                t.paid = true;
                expectedScore += MaxHp(*e);
                if (auto* lean = dynamic_cast<EnemyNormalObject*>(e)) {
                    expectedGold += lean->data.goldStand;
                } else if (auto* block = dynamic_cast<EnemyObject*>(e)) {
                    expectedGold += block->goldStand;
                }
            }
        }
    }
    void Step(int frames = 1) { engine->Step(frames); }
    PlayerObject& Player() { return *SceneMain::player(); }
    PlayerControl& Plane() { return *Player().playerctl; }
    LevelGroup& Group() { return *SceneMain::curLevel()->lifeLevel; }
    // Puts an actor of the level onto the plane (it wakes there and touches it next step).
    void OntoPlane(Node& actor) { actor.GetTransform().SetPosition(Plane().MeshTransform().GetPosition()); }
    EnemyObject* FirstBlock() {
        for (auto& t : tracked) {
            auto* e = dynamic_cast<EnemyObject*>(t.enemy.Get());
            if (e && !e->IsDead() && e->enemyType == EnemyObject::EnemyType::normal) {
                return e;
            }
        }
        return nullptr;
    }

    struct Tracked {
        Engine::Ref<EnemyBase> enemy;
        bool paid;
    };
    std::optional<TestSupport::FreshStatics> statics;
    std::unique_ptr<TestSupport::HeadlessEngine> engine;
    TestSupport::TempDir save;
    TestSupport::LogCapture log;
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> observer;
    std::unique_ptr<SceneMain> main;
    std::vector<Tracked> tracked;
    std::int64_t expectedScore = 0;
    std::int64_t expectedGold = 0;
};
