/*
 * Drives EventHelperMono through UI event bindings and direct calls, and reads the result from a
 * particle system and from the number of playing audio voices. The helper sits on one object and
 * the particle system on a child named Sparks, so a binding reaches its effect by a name looked up
 * below the helper. A name that is not found is expected in the log.
 */
#include <engine/audio.h>
#include <engine/game_object.h>
#include <engine/particles.h>
#include <engine/scene.h>
#include <engine/ui.h>

#include <gtest/gtest.h>

#include "game/anim/EventHelperMono.h"

#include "test_support.h"

namespace {

class EventHelperTest : public ::testing::Test {
protected:
    EventHelperTest() {
        helper = &fx.AddComponent<EventHelperMono>();
        Engine::GameObject& child = Engine::CreateGameObject("Sparks", &fx.GetTransform());
        sparks = &child.AddComponent<Engine::ParticleSystem>();
        // Stopped first, so that playing later can come only from the binding under test.
        sparks->Stop(true);
    }
    // Delivers a template-style binding from the helper's object.
    void Invoke(const std::string& method, const std::string& arg) {
        Engine::UIEventBinding binding{method, arg, "", Engine::Ref<Engine::GameObject>(&fx)};
        Engine::InvokeBindings({binding}, fx);
    }

    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
    Engine::GameObject& fx = Engine::CreateGameObject("Fx");
    EventHelperMono* helper = nullptr;
    Engine::ParticleSystem* sparks = nullptr;
};

TEST_F(EventHelperTest, BindingsStartAndStopAnEffectBelowTheHelper) {
    Invoke("PlayParticle", "Sparks");
    EXPECT_TRUE(sparks->IsPlaying());
    Invoke("StopParticle", "Sparks");
    EXPECT_FALSE(sparks->IsPlaying());
    EXPECT_FALSE(helper->OnUIEvent("Explode", "", fx));

    Invoke("PlayParticle", "Nowhere");  // reported, nothing else happens
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_NE(log.Entries().back().text.find("Nowhere"), std::string::npos);
    // No expectation follows: a null effect merely has to be tolerated.
    helper->PlayParticle(nullptr);
    helper->StopParticle(nullptr);
}

TEST_F(EventHelperTest, PlayAudioPlaysTheClipOnce) {
    int before = Engine::Audio::PlayingVoiceCount();
    helper->PlayAudio(Engine::AudioClip::Silent("beep", 1));
    EXPECT_EQ(Engine::Audio::PlayingVoiceCount(), before + 1);
    // The count stays at before + 1, so a null clip neither adds a voice nor cuts off the one
    // playing.
    helper->PlayAudio(nullptr);
    EXPECT_EQ(Engine::Audio::PlayingVoiceCount(), before + 1);
    engine.Step(2 * 60);  // the clip ends by itself
    EXPECT_EQ(Engine::Audio::PlayingVoiceCount(), before);
}

}  // namespace
