#pragma once
// A stand-in for the game controller (node tables, kill queue, level end and death
// counts, sounds and tips) and a headless engine, for level and actor tests.

#include <algorithm>
#include <string>
#include <vector>

#include <engine/physics.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <gtest/gtest.h>

#include "game/data/PlayerInfo.h"
#include "game/level/GameContext.h"
#include "game/level/Helper.h"
#include "game/level/Node.h"

#include "fresh_statics.h"
#include "test_support.h"

class TestHost : public GameHost {
public:
    void AddWaitKill(Node* node) override {
        if (!node) {
            return;
        }
        Engine::Ref<Node> ref(node);
        if (std::find(waitKill.begin(), waitKill.end(), ref) == waitKill.end()) {
            waitKill.push_back(ref);
        }
        RemoveFromSceneList(node);
    }
    void AddToInSceneList(Node* node) override {
        Engine::Ref<Node> ref(node);
        if (std::find(waitKill.begin(), waitKill.end(), ref) == waitKill.end() &&
            std::find(inScene.begin(), inScene.end(), ref) == inScene.end()) {
            inScene.push_back(ref);
        }
    }
    void RemoveFromSceneList(Node* node) override {
        auto it = std::find(inScene.begin(), inScene.end(), Engine::Ref<Node>(node));
        if (it != inScene.end()) {
            inScene.erase(it);
        }
    }
    void LevelEnd() override { ++levelEnds; }
    void PlayerDead() override { ++deaths; }
    void ShowPowerAdd(int v) override { tips.push_back("Power +" + std::to_string(v)); }
    void ShowSpeedAdd(int v) override { tips.push_back("Speed +" + std::to_string(v)); }
    void PlaySound(const std::string& clip, const std::string& group) override {
        sounds.push_back(group.empty() ? clip : group + ":" + clip);
    }
    void ShakeScreen(float) override { ++shakes; }
    // The controller's kill step: newest first, skipping destroyed nodes.
    void WaitOrder() {
        auto queued = waitKill;
        for (std::size_t i = queued.size(); i-- > 0;) {
            if (Node* node = queued[i].Get()) {
                node->Kill();
            }
        }
        waitKill.clear();
    }
    std::size_t LiveInScene() const {
        return static_cast<std::size_t>(
            std::count_if(inScene.begin(), inScene.end(), [](const Engine::Ref<Node>& n) { return bool(n); }));
    }

    std::vector<Engine::Ref<Node>> waitKill;
    std::vector<Engine::Ref<Node>> inScene;
    int levelEnds = 0;
    int deaths = 0;
    int shakes = 0;
    std::vector<std::string> tips;
    std::vector<std::string> sounds;
};

class LevelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The host and its session are the fixture's own, made fresh for each test.
        GameContext::Install(&host);
    }
    void TearDown() override {
        // The objects go while the host their hooks may call is still here.
        world.Scene().Reset();
    }
    template <class T>
    T& MakeNode(const std::string& name, Engine::Transform* parent = nullptr) {
        return Engine::CreateGameObject(name, parent).AddComponent<T>();
    }
    void EndFrame() { world.Scene().EndOfFrame(); }

    TestSupport::FreshStatics statics;
    TestSupport::FreshWorld world;
    TestHost host;
    TestSupport::LogCapture log;
};
