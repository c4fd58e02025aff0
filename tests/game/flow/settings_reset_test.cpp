// The settings the game changes for a run (where levels come from, the sound volumes, the
// revive's invincibility) go back to their start-up values with the registered resets: a
// run or a test that changed one leaves nothing behind for the next.

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/statics.h>
#include <gtest/gtest.h>

#include "game/actors/Player.h"
#include "game/level/LevelRoot.h"

namespace {

using Corvantis::PlayAudioManager;

TEST(GameSettingsReset, EverySettingTheGameChangesComesBack) {
    LevelRoot::SetContentFromBundles(false);
    PlayerObject::relifeInvincibleTime = 3;
    PlayAudioManager::SetVolume(0.25f);
    PlayAudioManager::SetMusicVolume(0.5f);
    PlayAudioManager::SetSoundVolume(0);
    Engine::Statics::ResetAll();
    EXPECT_TRUE(LevelRoot::ContentFromBundles());
    EXPECT_EQ(PlayerObject::relifeInvincibleTime, 1.0f);
    EXPECT_EQ(PlayAudioManager::Volume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::MusicVolume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::SoundVolume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::MusicRealVolume(), 1.0f);
    EXPECT_EQ(PlayAudioManager::SoundRealVolume(), 1.0f);
}

}  // namespace
