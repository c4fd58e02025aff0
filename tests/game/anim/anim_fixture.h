#pragma once
// A headless engine at 64 frames per second (a frame time exact in binary, so step times
// add up without rounding) and helpers to make animated objects and step records.

#include <string>
#include <vector>

#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <gtest/gtest.h>

#include "game/anim/AnimationBase.h"
#include "game/anim/AnimationDate.h"
#include "game/anim/AnimationManager.h"

#include "test_support.h"

class AnimTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 64;
    static constexpr int kSecond = 64;

    Engine::GameObject& MakeTarget(const std::string& name = "Target", Engine::Vec3 at = {}) {
        Engine::GameObject& object = Engine::CreateGameObject(name);
        object.GetTransform().SetLocalPosition(at);
        return object;
    }

    static AnimationDate Record(AnimationType type, Engine::GameObject& target, float seconds = 1) {
        AnimationDate data;
        data.aniType = type;
        data.target = Engine::Ref<Engine::GameObject>(&target);
        data.easeCurve = Engine::Curve::EaseInOut(0, 0, seconds, 1);
        return data;
    }

    // A completion callback that notes the keys it is called with.
    Animation::AniCallBack Note() {
        return [this](const std::string& key) { calls.push_back(key); };
    }

    void Step(int frames = 1) { engine.Step(frames); }

    static int Running() {
        AnimationManager* manager = AnimationManager::Existing();
        return manager ? manager->mAniCount : 0;
    }

    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine{kFrame};
    std::vector<std::string> calls;
};
