// Voice limits: a clip plays on a few voices at most, the oldest giving way; other clips
// are not touched. Silent voices (no device) follow the same rules as heard ones.

#include <vector>

#include <engine/audio.h>
#include <engine/game_object.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::AudioClip;
using Engine::AudioSource;

TEST(AudioVoiceTest, AClipPlaysOnAFewVoicesAndTheOldestGivesWay) {
    TestSupport::HeadlessEngine engine{0.01f};
    Engine::AudioClipRef hit = AudioClip::Silent("hit", 5);
    Engine::AudioClipRef coin = AudioClip::Silent("coin", 5);
    std::vector<AudioSource*> voices;
    for (int i = 0; i < Engine::Audio::kMaxVoicesPerClip + 2; ++i) {
        AudioSource& voice = Engine::CreateGameObject("voice").AddComponent<AudioSource>();
        voice.SetClip(hit);
        voices.push_back(&voice);
    }
    AudioSource& other = Engine::CreateGameObject("other").AddComponent<AudioSource>();
    other.SetClip(coin);
    other.Play();
    for (AudioSource* voice : voices) {
        engine.Step();  // each starts a little later than the one before
        voice->Play();
    }
    const int limit = Engine::Audio::kMaxVoicesPerClip;
    for (int i = 0; i < static_cast<int>(voices.size()); ++i) {
        EXPECT_EQ(voices[static_cast<std::size_t>(i)]->IsPlaying(), i >= static_cast<int>(voices.size()) - limit)
            << "voice " << i;
    }
    EXPECT_TRUE(other.IsPlaying());
    EXPECT_EQ(Engine::Audio::PlayingVoiceCount(), limit + 1);
    // Playing a voice again restarts it; it does not count against itself.
    voices.back()->Play();
    EXPECT_EQ(Engine::Audio::PlayingVoiceCount(), limit + 1);
    EXPECT_TRUE(voices[voices.size() - 2]->IsPlaying());
}

}  // namespace
