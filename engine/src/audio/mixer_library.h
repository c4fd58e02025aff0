#pragma once
// SDL_mixer, opened when the sound device first opens rather than by the program loader:
// a run without sound (headless runs, tests, tools) never maps it nor the seventy
// libraries its decoders bring. Only the mixer's headers are used at build time; every
// call goes through the table below. (The web build has no loader: there the mixer is
// linked in and the table points at it, src/audio/web/.) This file and audio.cpp are the
// whole of the sound's tie to the mixer.

#include <string>

#include <SDL_mixer.h>

namespace Engine::detail {

struct MixerLibrary {
    decltype(&::Mix_OpenAudio) OpenAudio = nullptr;
    decltype(&::Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&::Mix_MasterVolume) MasterVolume = nullptr;
    decltype(&::Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&::Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
    decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&::Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
    decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&::Mix_Pause) Pause = nullptr;
    decltype(&::Mix_Resume) Resume = nullptr;
    decltype(&::Mix_Volume) Volume = nullptr;
};

// The mixer, opened on the first call; nullptr when it cannot be opened or lacks an entry
// point, and then MixerLoadError() says why. Main thread only, as the sound is.
const MixerLibrary* Mixer();
const std::string& MixerLoadError();

}  // namespace Engine::detail
