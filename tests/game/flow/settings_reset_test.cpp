// The settings the game changes for a run (where levels come from, the sound volumes, the
// revive's invincibility, the vibrator) go back to their start-up values with the registered resets: a
// run or a test that changed one leaves nothing behind for the next.

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/statics.h>

#include <gtest/gtest.h>

#include "game/actors/Player.h"
#include "game/level/Helper.h"
#include "game/level/LevelRoot.h"

namespace {

using Corvantis::PlayAudioManager;

TEST(GameSettingsReset, EverySettingTheGameChangesComesBack) {
    LevelRoot::SetContentFromBundles(false);
    PlayerObject::relifeInvincibleTime = 3;
    int calls = 0;
    DeviceTool::SetVibrator([&calls](int) { ++calls; });
    DeviceTool::Vibrate(10, 255);
    PlayAudioManager::SetVolume(0.25f);
    PlayAudioManager::SetMusicVolume(0.5f);
    PlayAudioManager::SetSoundVolume(0);
    Engine::Statics::ResetAll();
    EXPECT_TRUE(LevelRoot::ContentFromBundles());
    EXPECT_EQ(PlayerObject::relifeInvincibleTime, 1.0f);
    // The vibrator a run installed is not called after the reset: the count only.
    EXPECT_EQ(DeviceTool::VibrateCount(), 0);
    DeviceTool::Vibrate(10, 255);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(DeviceTool::VibrateCount(), 1);
    EXPECT_EQ(PlayAudioManager::Volume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::MusicVolume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::SoundVolume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::MusicRealVolume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::SoundRealVolume(), 1.0f);
}

}  // namespace
