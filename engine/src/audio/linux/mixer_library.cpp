#include "audio/mixer_library.h"

#include <dlfcn.h>

namespace Engine::detail {
namespace {

// The soname of the SDL_mixer whose headers we build against.
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

struct Loaded {
    MixerLibrary library;
    bool ok = false;
    std::string error;
};

template <class Fn>
bool Bind(void* handle, const char* name, Fn& out, std::string& error) {
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        error = std::string("SDL_mixer has no ") + name;
        return false;
    }
    out = reinterpret_cast<Fn>(symbol);
    return true;
}

Loaded Load() {
    Loaded loaded;
    void* handle = dlopen(kMixerLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loaded.error = std::string("Cannot load ") + kMixerLibrary + (why ? std::string(": ") + why : std::string());
        return loaded;
    }
    MixerLibrary& m = loaded.library;
    std::string& e = loaded.error;
    loaded.ok = Bind(handle, "Mix_OpenAudio", m.OpenAudio, e) && Bind(handle, "Mix_CloseAudio", m.CloseAudio, e) &&
                Bind(handle, "Mix_AllocateChannels", m.AllocateChannels, e) &&
                Bind(handle, "Mix_MasterVolume", m.MasterVolume, e) && Bind(handle, "Mix_QuerySpec", m.QuerySpec, e) &&
                Bind(handle, "Mix_LoadWAV_RW", m.LoadWAV_RW, e) && Bind(handle, "Mix_FreeChunk", m.FreeChunk, e) &&
                Bind(handle, "Mix_PlayChannelTimed", m.PlayChannelTimed, e) &&
                Bind(handle, "Mix_HaltChannel", m.HaltChannel, e) && Bind(handle, "Mix_Pause", m.Pause, e) &&
                Bind(handle, "Mix_Resume", m.Resume, e) && Bind(handle, "Mix_Volume", m.Volume, e);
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
