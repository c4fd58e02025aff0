#include "audio/mixer_library.h"

// The web build has no program loader to open the mixer with: the mixer is linked in
// (WAV only), and the table points at it.

namespace Engine::detail {

const MixerLibrary* Mixer() {
    static const MixerLibrary library{&::Mix_OpenAudio,    &::Mix_CloseAudio,       &::Mix_AllocateChannels,
                                      &::Mix_MasterVolume, &::Mix_QuerySpec,        &::Mix_LoadWAV_RW,
                                      &::Mix_FreeChunk,    &::Mix_PlayChannelTimed, &::Mix_HaltChannel,
                                      &::Mix_Pause,        &::Mix_Resume,           &::Mix_Volume};
    return &library;
}

const std::string& MixerLoadError() {
    static const std::string none;
    return none;
}

}  // namespace Engine::detail
