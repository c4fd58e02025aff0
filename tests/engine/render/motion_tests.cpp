// Tweens, the animation player and particle effects, advanced by the headless frame loop.

#include <engine/animation.h>
#include <engine/game_object.h>
#include <engine/particles.h>
#include <engine/scene.h>
#include <engine/tween.h>
#include <engine/ui.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace Engine;

namespace {
// Steps tweens, animation states and particle effects through a headless engine and checks their
// values after a known number of frames. A step is 0.1 s, so an expected value follows from the
// step count: eight steps finish a 0.8 s move. GoogleTest builds a new fixture for each test, so
// objects and running tweens start from nothing in each one.
class MotionTest : public ::testing::Test {
protected:
    // Frames of 0.1 s make the times exact.
    TestSupport::HeadlessEngine engine{0.1f};
};
}  // namespace

TEST_F(MotionTest, AMoveIsLinearAndKillStopsItWhereItIs) {
    GameObject& tip = CreateGameObject("tip");
    tip.GetTransform().SetPosition({10, 20, 0});
    // 200 units in 0.8 s is 25 a frame: one step gives y 45, three more give 120.
    Tween move = Tweens::Move(tip.GetTransform(), {10, 220, 0}, 0.8f);
    engine.Step();  // starts and moves 0.1 s
    EXPECT_NEAR(tip.GetTransform().GetPosition().y, 45, 1e-3f);
    engine.Step(3);
    EXPECT_NEAR(tip.GetTransform().GetPosition().y, 120, 1e-3f);
    move.Kill();
    // Five more frames would outlast the 0.4 s left and reach 220, so 120 shows that a kill
    // neither completes nor rewinds the move.
    engine.Step(5);
    EXPECT_NEAR(tip.GetTransform().GetPosition().y, 120, 1e-3f);
    EXPECT_FALSE(move.IsPlaying());
}

TEST_F(MotionTest, AFadeSequenceHoldsThenFadesBack) {
    GameObject& object = CreateGameObject("text");
    Text& text = object.AddComponent<Text>();
    text.color = {1, 1, 0, 0};
    TweenSequence fade;
    fade.Append(Tweens::ColorTo(text, {1, 1, 0, 1}, 0.1f))
        .AppendInterval(0.5f)
        .Append(Tweens::ColorTo(text, {1, 1, 0, 0}, 0.1f));
    // The sequence lasts 0.7 s, seven frames, and the loop runs nine; alphas[i] is read after step
    // i + 1, so index 6 is the end of the fade back.
    Tween running = fade.Play();
    std::vector<float> alphas;
    for (int i = 0; i < 9; ++i) {
        engine.Step();
        alphas.push_back(text.color.a);
    }
    EXPECT_NEAR(alphas[0], 1, 1e-4f);  // in after 0.1 s
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(alphas[static_cast<std::size_t>(i)], 1, 1e-4f) << i;  // held 0.5 s
    }
    EXPECT_NEAR(alphas[6], 0, 1e-4f);
    EXPECT_FALSE(running.IsPlaying());
}

TEST_F(MotionTest, ATweenOfADestroyedObjectEndsQuietly) {
    GameObject& object = CreateGameObject("gone");
    Tween move = Tweens::Move(object.GetTransform(), {0, 100, 0}, 1);
    bool completed = false;
    move.OnComplete([&] { completed = true; });
    engine.Step();
    // Only 0.1 s of the 1 s move has run, and three more steps cannot finish it: it ends because
    // its target went, without the completion callback.
    Destroy(&object);
    engine.Step(3);
    EXPECT_FALSE(move.IsPlaying());
    EXPECT_FALSE(completed);
}

TEST_F(MotionTest, AnimationStatesPlayFromTheRestPoseAndRebindRestoresIt) {
    GameObject& object = CreateGameObject("score");
    object.GetTransform().SetLocalScale({2, 2, 1});
    object.AddComponent<Text>();
    AnimationPlayer& player = object.AddComponent<AnimationPlayer>();
    player.states.push_back(
        {"show", 0.4f, false, {{"scale", {{0, 1}, {0.2f, 1.5f}, {0.4f, 1}}}, {"alpha", {{0, 0}, {0.2f, 1}}}}});
    EXPECT_FALSE(player.Play("missing"));
    ASSERT_TRUE(player.Play("show"));
    // Play applies the keys at time 0 at once, before a frame has passed.
    EXPECT_FLOAT_EQ(object.GetComponent<Text>()->color.a, 0);
    engine.Step(2);
    EXPECT_NEAR(object.GetTransform().GetLocalScale().x, 3, 1e-4f);  // 1.5 x the rest scale
    EXPECT_TRUE(player.IsPlaying());
    // This reaches 0.5 s, past the state's 0.4 s, so the scale rests on the last key: 1 x the rest
    // scale 2.
    engine.Step(3);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_NEAR(object.GetTransform().GetLocalScale().x, 2, 1e-4f);
    player.Play("show");
    engine.Step();
    player.Rebind();
    EXPECT_FLOAT_EQ(object.GetTransform().GetLocalScale().x, 2);
    EXPECT_FLOAT_EQ(object.GetComponent<Text>()->color.a, 1);
}

TEST_F(MotionTest, ParticlesPlayStopAndDieOut) {
    GameObject& object = CreateGameObject("boom");
    ParticleSystem& fx = object.AddComponent<ParticleSystem>();  // plays on creation
    EXPECT_TRUE(fx.IsPlaying());
    EXPECT_EQ(fx.ParticleCount(), fx.burst);
    engine.Step(11);  // past its 1 s of emission
    EXPECT_FALSE(fx.IsPlaying());
    engine.Step(10);  // every particle lives at most 0.8 s
    EXPECT_FALSE(fx.IsAlive());
    fx.rate = 50;
    fx.loop = true;
    fx.Play();
    // Two seconds is twice the emission time, so still playing proves the loop.
    engine.Step(20);
    EXPECT_TRUE(fx.IsPlaying());
    EXPECT_LE(fx.ParticleCount(), fx.maxParticles);
    fx.Stop(true);
    EXPECT_FALSE(fx.IsAlive());
}

// A stopped effect is still a live component: handles and lookups find it.
TEST_F(MotionTest, AStoppedEffectIsStillFoundByHandlesAndLookups) {
    GameObject& object = CreateGameObject("fx");
    ParticleSystem& fx = object.AddComponent<ParticleSystem>();
    fx.Stop(true);
    // IsAlive speaks of the effect's particles, not of the component's own life.
    ASSERT_FALSE(fx.IsAlive());
    EXPECT_EQ(object.GetComponent<ParticleSystem>(), &fx);
    Ref<ParticleSystem> handle(&fx);
    EXPECT_EQ(handle.Get(), &fx);
    std::vector<ParticleSystem*> all;
    object.GetComponentsInChildren<ParticleSystem>(all);
    EXPECT_EQ(all.size(), 1u);
}
