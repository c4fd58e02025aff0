/*
 * Binds the SDL_mixer functions by name into a table of pointers, using the runtime loader.
 * Whichever public function is called first runs Load() through the static in Once(), and the
 * result is kept either way, so a failed load is not tried again.
 */
#include "audio/mixer_library.h"

#include <engine/shared_library.h>

namespace Engine::detail {
namespace {

// The soname of the SDL_mixer whose headers we build against.
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

struct Loaded {
    MixerLibrary library;
    bool ok = false;
    std::string error;
};

Loaded Load() {
    Loaded loaded;
    SharedLibrary so(kMixerLibrary);
    MixerLibrary& m = loaded.library;
    // The && chain stops at the first name that does not bind, leaving the entries after it null.
    // Mixer() therefore returns the table only when all twelve names were bound.
    loaded.ok = so.Bind("Mix_OpenAudio", m.OpenAudio) && so.Bind("Mix_CloseAudio", m.CloseAudio) &&
                so.Bind("Mix_AllocateChannels", m.AllocateChannels) && so.Bind("Mix_MasterVolume", m.MasterVolume) &&
                so.Bind("Mix_QuerySpec", m.QuerySpec) && so.Bind("Mix_LoadWAV_RW", m.LoadWAV_RW) &&
                so.Bind("Mix_FreeChunk", m.FreeChunk) && so.Bind("Mix_PlayChannelTimed", m.PlayChannelTimed) &&
                so.Bind("Mix_HaltChannel", m.HaltChannel) && so.Bind("Mix_Pause", m.Pause) &&
                so.Bind("Mix_Resume", m.Resume) && so.Bind("Mix_Volume", m.Volume);
    loaded.error = so.Error();
    return loaded;
}

const Loaded& Once() {
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const MixerLibrary* Mixer() {
    const Loaded& loaded = Once();
    return loaded.ok ? &loaded.library : nullptr;
}

const std::string& MixerLoadError() { return Once().error; }

}  // namespace Engine::detail
