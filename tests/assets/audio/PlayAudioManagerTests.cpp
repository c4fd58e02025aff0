// The audio manager's rules with real engine voices, silent (no sound device is opened in
// headless runs).

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/audio.h>
#include <engine/game_object.h>
#include <engine/scene.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

using Corvantis::AudioGroup;
using Corvantis::PlayAudioManager;
using Engine::AudioClip;
using Engine::AudioSource;
using Engine::GameObject;

namespace {

// Members are built top to bottom and destroyed in reverse, so the statics are reset before the
// engine starts and are still there when it shuts down. The clips come last because they are made
// with the engine already running.
class AudioTest : public ::testing::Test {
protected:
    TestSupport::FreshStatics statics;  // the volumes at full, before and after
    // Voices run on real time: frames of 0.1 s.
    TestSupport::HeadlessEngine engine{0.1f};
    // At 0.1 s a frame this clip lasts five frames, so a test can run past its end in a few steps.
    // The 10 s song outlasts each test that plays it.
    Engine::AudioClipRef shot = AudioClip::Silent("shot", 0.5f);
    Engine::AudioClipRef song = AudioClip::Silent("song", 10);
};

}  // namespace

// The manager is created by the first call of Instance, with one child object for the
// music-independent sound groups' parents in a fixed order. The ASSERT lines stop the test before
// an index could run past the end.
TEST_F(AudioTest, InstanceBuildsTheVoiceTree) {
    PlayAudioManager& m = PlayAudioManager::Instance();
    EXPECT_EQ(m.GetGameObject().GetName(), "PlayAudioManager");
    EXPECT_TRUE(m.GetGameObject().SurvivesSceneChange());
    Engine::Transform& t = m.GetTransform();
    ASSERT_EQ(t.ChildCount(), 3);
    EXPECT_EQ(t.GetChild(0)->GetGameObject().GetName(), "mixerSoundsObject");
    EXPECT_EQ(t.GetChild(1)->GetGameObject().GetName(), "soundsObject");
    EXPECT_EQ(t.GetChild(2)->GetGameObject().GetName(), "groupAudioSoundObject");
    // Two groups of three voices: entries 0 to 2 belong to the mixer group and 3 to 5 to the plain
    // one. The music voice is not in this list.
    ASSERT_EQ(m.AudioSources().size(), 6u);  // the mixer group's voices, then the plain group's
    EXPECT_TRUE(m.MixerSounds()->Contains(m.AudioSources()[0].Get()));
    EXPECT_TRUE(m.Sounds()->Contains(m.AudioSources()[3].Get()));
    EXPECT_EQ(&PlayAudioManager::Instance(), &m);
}

// Each play takes the voice at the group's Index and moves on, wrapping after three. Four plays
// therefore use voices 0, 1, 2 and 0 again, and leave Index at 1.
TEST_F(AudioTest, SoundsRotateOverThreeVoicesAndTheFourthCutsTheFirst) {
    AudioGroup* group = PlayAudioManager::Instance().Sounds();
    std::vector<AudioSource*> used;
    for (int i = 0; i < 4; ++i) {
        used.push_back(PlayAudioManager::PlaySound(shot));
        engine.Step();
    }
    EXPECT_EQ(used[0], group->AudioList[0].Get());
    EXPECT_EQ(used[1], group->AudioList[1].Get());
    EXPECT_EQ(used[2], group->AudioList[2].Get());
    EXPECT_EQ(used[3], used[0]);
    // The fourth play started voice 0 from the beginning and one frame followed it, hence 0.1 s.
    // Voice 1 has had three frames, 0.3 s of its 0.5 s, and is still playing.
    EXPECT_NEAR(used[3]->Time(), 0.1f, 1e-3f);  // restarted, not 0.4 s in
    EXPECT_TRUE(used[1]->IsPlaying());
    EXPECT_FALSE(used[3]->GetLoop());
    EXPECT_EQ(PlayAudioManager::PlaySound(nullptr), nullptr);
    EXPECT_EQ(group->Index, 1);  // a missing clip changes nothing
}

// Time advances while the voice plays, not while it is paused: 0.2 s before the pause, the same
// 0.2 s after ten paused frames, then 0.4 s and still playing.
TEST_F(AudioTest, AVoiceStopsAtTheEndOfItsClipAndResumesWhereItPaused) {
    AudioSource* voice = PlayAudioManager::PlaySound(shot);
    engine.Step(2);
    voice->Pause();
    engine.Step(10);
    EXPECT_FALSE(voice->IsPlaying());
    EXPECT_TRUE(voice->IsPaused());
    voice->UnPause();
    EXPECT_NEAR(voice->Time(), 0.2f, 1e-3f);
    engine.Step(2);
    EXPECT_TRUE(voice->IsPlaying());
    // Two more frames reach 0.6 s, a whole frame beyond the end, so the check does not hang on
    // rounding at exactly 0.5 s.
    engine.Step(2);
    EXPECT_FALSE(voice->IsPlaying());  // 0.5 s of clip have passed
}

// The mixer is set before the first sound is played. A voice of the mixer group then reports it as
// its output, while a voice of the plain group keeps no output mixer.
TEST_F(AudioTest, MixerGroupSoundsAreRoutedToTheSoundMixer) {
    auto mixer = Engine::AudioMixerGroup::Get("Sound");
    PlayAudioManager::SetSoundMixer(mixer);
    AudioSource* mixed = PlayAudioManager::PlayMixerSound(shot);
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->GetOutputAudioMixerGroup(), mixer);
    AudioSource* plain = PlayAudioManager::PlaySound(shot);
    EXPECT_EQ(plain->GetOutputAudioMixerGroup(), nullptr);
    PlayAudioManager::SetSoundMixer(nullptr);
    EXPECT_EQ(PlayAudioManager::BackMusicMixer(), nullptr);
}

TEST_F(AudioTest, NamedGroups) {
    // An unknown group name gives null; playing does not create the group.
    EXPECT_EQ(PlayAudioManager::PlaySoundByGroup("bulletHit", shot), nullptr);
    PlayAudioManager::AddAudioSoundGroup("bulletHit", false);
    // The second call neither changes the mixer flag, which stays false from the first, nor adds
    // voices: 6 built-in plus 3 for one group makes 9.
    PlayAudioManager::AddAudioSoundGroup("bulletHit", true);  // the same name: one group
    PlayAudioManager& m = PlayAudioManager::Instance();
    AudioGroup* group = m.FindGroup("bulletHit");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->useMixer);
    EXPECT_EQ(group->gameObject->GetName(), "bulletHit-Object");
    EXPECT_EQ(m.AudioSources().size(), 9u);
    AudioSource* voice = PlayAudioManager::PlaySoundByGroup("bulletHit", shot);
    EXPECT_TRUE(group->Contains(voice));
    EXPECT_TRUE(PlayAudioManager::IsChild(voice));
    // Removing a group takes its three voices off the list at once, without waiting for a frame,
    // and removing it again does nothing. The group pointer must not be used from here on.
    PlayAudioManager::RemoveSoundGroup("bulletHit");
    PlayAudioManager::RemoveSoundGroup("bulletHit");
    EXPECT_EQ(m.FindGroup("bulletHit"), nullptr);
    EXPECT_EQ(m.AudioSources().size(), 6u);
    // A frame passes so that work put off to the next frame has run before the name is tried
    // again.
    engine.Step();
    EXPECT_EQ(PlayAudioManager::PlaySoundByGroup("bulletHit", shot), nullptr);
}

// PlayMusic compares the wanted clip with the current one and leaves the voice alone when they
// match. After five frames the position is still 0.5 s, where a restart would have put it back to
// 0.
TEST_F(AudioTest, MusicIsNotRestartedByTheSameClip) {
    PlayAudioManager::PlayMusic(song);
    AudioSource* music = PlayAudioManager::Instance().BackMusic();
    EXPECT_TRUE(music->GetLoop());
    engine.Step(5);
    PlayAudioManager::PlayMusic(song);
    EXPECT_NEAR(music->Time(), 0.5f, 1e-3f);
    PlayAudioManager::StopMusic();
    // The match is on the clip, not on whether it is playing, so after StopMusic the same song
    // does not start again. A different clip does.
    PlayAudioManager::PlayMusic(song);
    EXPECT_FALSE(music->IsPlaying());  // stays silent
    PlayAudioManager::PlayMusic(shot);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_FALSE(PlayAudioManager::IsChild(nullptr));
    // The music voice counts as the manager's own although it is missing from AudioSources.
    EXPECT_TRUE(PlayAudioManager::IsChild(music));
}

// A voice's volume is the master volume times its kind's volume. Master 0 silences the sounds
// while their own setting of 0.5 is kept, and it comes back when the master returns to 1.
TEST_F(AudioTest, VolumeArithmetic) {
    PlayAudioManager& m = PlayAudioManager::Instance();
    PlayAudioManager::SetVolume(0);
    PlayAudioManager::SetSoundVolume(0.5f);
    EXPECT_FLOAT_EQ(PlayAudioManager::SoundVolume(), 0.5f);
    for (const auto& voice : m.AudioSources()) {
        EXPECT_FLOAT_EQ(voice->GetVolume(), 0);
    }
    PlayAudioManager::SetVolume(1);
    for (const auto& voice : m.AudioSources()) {
        EXPECT_FLOAT_EQ(voice->GetVolume(), 0.5f);
    }
    // The music setting is capped at 1, but the master is not: 1.7 is stored as it is, giving 0.4
    // x 1.7 = 0.68 for music and 0.5 x 1.7 = 0.85 for sounds.
    PlayAudioManager::SetMusicVolume(1.7f);
    EXPECT_FLOAT_EQ(PlayAudioManager::MusicVolume(), 1);
    PlayAudioManager::SetMusicVolume(0.4f);
    EXPECT_FLOAT_EQ(m.BackMusic()->GetVolume(), 0.4f);
    PlayAudioManager::SetVolume(1.7f);
    EXPECT_FLOAT_EQ(PlayAudioManager::Volume(), 1.7f);
    EXPECT_FLOAT_EQ(PlayAudioManager::MusicRealVolume(), 0.4f * 1.7f);
    EXPECT_FLOAT_EQ(m.BackMusic()->GetVolume(), 0.4f * 1.7f);
    EXPECT_FLOAT_EQ(PlayAudioManager::SoundRealVolume(), 0.85f);
    // The product is now 1 x 1.7 = 1.7, which the voice cuts to 1.
    PlayAudioManager::SetSoundVolume(1);
    EXPECT_FLOAT_EQ(m.AudioSources()[0]->GetVolume(), 1);  // the voice's own limit
}

// New voices get the real sound volume (master x sound): with sound switched off they
// start silent, the plane's gun voice and new named groups alike.
TEST_F(AudioTest, VoicesAddedWhileSoundIsOffStartSilent) {
    GameObject& plane = Engine::CreateGameObject("Plane");
    AudioSource& gun = plane.AddComponent<AudioSource>();
    PlayAudioManager::SetVolume(0);
    // Adding a voice applies the current volume straight away, so the gun is silent before any
    // later volume change.
    PlayAudioManager::AddOutSideAudioSource(&gun);
    EXPECT_FLOAT_EQ(gun.GetVolume(), 0);
    PlayAudioManager::AddAudioSoundGroup("playerHit", false);
    AudioGroup* group = PlayAudioManager::Instance().FindGroup("playerHit");
    for (const auto& voice : group->AudioList) {
        EXPECT_FLOAT_EQ(voice->GetVolume(), 0);
    }
    PlayAudioManager::SetMusicVolume(1);  // music does not touch sound voices
    EXPECT_FLOAT_EQ(gun.GetVolume(), 0);
    // The sound setting is still at its full 1, so the master alone brings the gun back to 1.
    // Later changes reach outside voices and named groups through the same list.
    PlayAudioManager::SetVolume(1);
    EXPECT_FLOAT_EQ(gun.GetVolume(), 1);
    PlayAudioManager::SetSoundVolume(0.3f);
    EXPECT_FLOAT_EQ(gun.GetVolume(), 0.3f);
    EXPECT_FLOAT_EQ(group->AudioList[0]->GetVolume(), 0.3f);
    EXPECT_FLOAT_EQ(group->Volume(), 0);  // the group's own field is not updated
}

TEST_F(AudioTest, OutsideVoicesAreListedOnceAndForgottenWhenDestroyed) {
    PlayAudioManager& m = PlayAudioManager::Instance();
    GameObject& plane = Engine::CreateGameObject("Plane");
    AudioSource& gun = plane.AddComponent<AudioSource>();
    // A null voice is ignored and a repeated one is not listed twice, so the count goes from 6 to
    // 7.
    PlayAudioManager::AddOutSideAudioSource(nullptr);
    PlayAudioManager::AddOutSideAudioSource(&gun);
    PlayAudioManager::AddOutSideAudioSource(&gun);
    EXPECT_EQ(m.AudioSources().size(), 7u);
    EXPECT_TRUE(PlayAudioManager::IsChild(&gun));
    // The gun reference must not be used after this. The manager's entry for it stays until
    // ClearDestoryedSound drops it, so StopSound has to cope with it first.
    Engine::Destroy(&plane);
    PlayAudioManager::StopSound();  // skips the destroyed voice
    PlayAudioManager::ClearDestoryedSound();
    EXPECT_EQ(m.AudioSources().size(), 6u);
    GameObject& other = Engine::CreateGameObject("Other");
    AudioSource& voice = other.AddComponent<AudioSource>();
    PlayAudioManager::AddOutSideAudioSource(&voice);
    PlayAudioManager::RemoveOutSideAudioSource(&voice);
    PlayAudioManager::RemoveOutSideAudioSource(nullptr);
    EXPECT_FALSE(PlayAudioManager::IsChild(&voice));
}

// The ambience voice was never handed to the manager, yet it is paused along with the music: the
// call reaches voices outside the manager and spares its sounds. The sound plays the long song, so
// it cannot end by itself here.
TEST_F(AudioTest, PausingEverythingButTheSounds) {
    GameObject& other = Engine::CreateGameObject("Ambience");
    AudioSource& ambience = other.AddComponent<AudioSource>();
    ambience.SetClip(song);
    ambience.Play();
    PlayAudioManager::PlayMusic(song);
    AudioSource* sound = PlayAudioManager::PlaySound(song);
    PlayAudioManager::PauseAllAudioExceptSound();
    EXPECT_TRUE(ambience.IsPaused());
    EXPECT_TRUE(PlayAudioManager::Instance().BackMusic()->IsPaused());
    EXPECT_TRUE(sound->IsPlaying());
    PlayAudioManager::UnPauseAllAudioExceptSound();
    EXPECT_TRUE(ambience.IsPlaying());
    EXPECT_TRUE(PlayAudioManager::Instance().BackMusic()->IsPlaying());
    // PauseSound is the counterpart that does act on the manager's sounds.
    PlayAudioManager::PauseSound();
    EXPECT_TRUE(sound->IsPaused());
    PlayAudioManager::UnPauseSound();
    EXPECT_TRUE(sound->IsPlaying());
    // Clear goes further than stopping: the sound and music voices also let go of their clips.
    PlayAudioManager::Clear();
    EXPECT_EQ(sound->GetClip(), nullptr);
    EXPECT_EQ(PlayAudioManager::Instance().BackMusic()->GetClip(), nullptr);
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(AudioTest, SynthesisedClipsLoadWithTheirLength) {
    Engine::AudioClipRef clip = AudioClip::Load("Sounds/explosion");
    ASSERT_NE(clip, nullptr);
    EXPECT_NEAR(clip->Length(), 0.55f, 0.01f);
    EXPECT_EQ(clip->Name(), "explosion");
    // A second load of the same path gives the same clip, not a new copy.
    EXPECT_EQ(AudioClip::Load("Sounds/explosion"), clip);
    // The capture starts after the successful loads, so the one entry comes from the missing clip.
    TestSupport::LogCapture log;
    EXPECT_EQ(AudioClip::Load("Sounds/none"), nullptr);
    EXPECT_EQ(log.Entries().size(), 1u);
}
