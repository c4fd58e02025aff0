/*
 * Sounds play through one process-wide mixer device, while each voice keeps its own state from the
 * real-time clock. Whether a voice is playing, and where it stands, never depends on the mixer, so
 * the same calls work without a device, only silently. Clips come from a shared cache and carry a
 * length plus, when a device was open at loading, decoded samples. Voices register in one list,
 * through which group volumes, the limit per clip and the closing of the device reach them. A
 * mixer channel is touched only while its owner entry still matches the voice's play id.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <engine/audio.h>
#include <engine/files.h>
#include <engine/platform_log.h>
#include <engine/resources.h>
#include <engine/statics.h>
#include <engine/template_binder.h>
#include <engine/time.h>

#include <SDL.h>

#include "../mounted_cache.h"
#include "../world_parts.h"
#include "mixer_library.h"

namespace Engine {
namespace {

// The process's one sound device, shared by every world's voices.
struct Device {
    // While this is false, voices touch neither the mixer nor the owner table.
    bool open = false;
    int channels = 0;
    // Which voice (by play id) owns each mixer channel.
    std::vector<unsigned> owner;
    // Play ids start over with the device: a closed device's channels have no owner.
    unsigned nextPlayId = 1;
};

Device& Dev() {
    static Device device;
    return device;
}

detail::MountedCache<AudioClip>& Clips() {
    static detail::MountedCache<AudioClip> clips{std::uint64_t{4} << 20};
    return clips;
}

// The voices of every world: they share the device's channels.
std::vector<AudioSource*>& Voices() {
    // Plain pointers that own nothing: OnCreated adds a voice, and both OnDestroyed and the
    // destructor take it out, so none is left dangling.
    static std::vector<AudioSource*> voices;
    return voices;
}

// The mixer's entry points while the device is open (it opened the mixer).
const detail::MixerLibrary& Mix() { return *detail::Mixer(); }

// The length of a WAV file from its header, without the sound system.
float WavLength(SDL_RWops* stream) {
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    // The argument 1 makes SDL close the stream, on failure too, so there is nothing to close
    // here.
    if (!stream || !SDL_LoadWAV_RW(stream, 1, &spec, &buffer, &length)) {
        // A negative length means "unknown", as for a file that is not WAV; MakeClip then tries to
        // measure the decoded samples.
        return -1;
    }
    SDL_FreeWAV(buffer);
    // 16-bit stereo gives 16 / 8 * 2 = 4 bytes a frame; 176402 bytes at 44100 Hz are then 44100
    // whole frames, or 1 second.
    int frameBytes = (SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
    if (frameBytes <= 0 || spec.freq <= 0) {
        return -1;
    }
    // Whole frames: a partial frame at the end is no sample.
    // NOLINTNEXTLINE(bugprone-integer-division)
    return static_cast<float>(length / static_cast<Uint32>(frameBytes)) / static_cast<float>(spec.freq);
}

}  // namespace

// Gives AudioMixerGroup::SetVolume a way to a voice's ApplyVolume.
struct AudioSourceAccess {
    static void Apply(AudioSource& source) { source.ApplyVolume(); }
};

// ---- Clips

AudioClip::~AudioClip() {
    // A clip may outlive the device (a caller still holds it when the device closes): its
    // samples are freed all the same. The mixer is loaded, since it made them.
    if (mChunk) {
        Mix().FreeChunk(static_cast<Mix_Chunk*>(mChunk));
    }
}

namespace {

// A clip from a file or memory stream opener (each call gives a fresh stream).
template <class OpenStream>
AudioClipRef MakeClip(std::string_view path, const std::string& what, OpenStream open) {
    // Each loader uses up and closes its stream, hence a second open() for the mixer below.
    float length = WavLength(open());
    Mix_Chunk* chunk = nullptr;
    if (Dev().open) {
        chunk = Mix().LoadWAV_RW(open(), 1);
        if (chunk && length < 0) {
            int freq = 0, channels = 0;
            Uint16 format = 0;
            // The mixer converts samples to its output format when loading, so the divisor comes
            // from the device's format and not from the file's.
            Mix().QuerySpec(&freq, &format, &channels);
            int frameBytes = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
            if (frameBytes > 0 && freq > 0) {
                // Whole frames, as in the header's length above.
                // NOLINTNEXTLINE(bugprone-integer-division)
                length = static_cast<float>(chunk->alen / static_cast<Uint32>(frameBytes)) / static_cast<float>(freq);
            }
        }
    }
    // A known length without a chunk is no failure: such a clip is silent but still keeps time.
    // When the length stays unknown, no clip takes the chunk over, so it is freed here.
    if (length < 0) {
        PlatformLog::Write(LogCategory::Error, "Cannot read the sound '" + what + "'");
        if (chunk) {
            Mix().FreeChunk(chunk);
        }
        return nullptr;
    }
    // "Sounds/hit" gives the name "hit"; a path without a slash is the name itself.
    std::size_t slash = path.find_last_of('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    return std::make_shared<const AudioClip>(name, length, chunk);
}

}  // namespace

AudioClipRef AudioClip::FromBytes(std::string_view path, const std::uint8_t* data, std::size_t size) {
    // SDL takes the size as an int, so larger sizes are capped. The stream reads `data` in place,
    // and both loaders decode it before returning, so the bytes need to last only for this call.
    int length = static_cast<int>(std::min<std::size_t>(size, 0x7FFFFFFF));
    return MakeClip(path, std::string(path), [&] { return SDL_RWFromConstMem(data, length); });
}

AudioClipRef AudioClip::Load(std::string_view path) {
    return Clips().Get(
        path, {AssetKind::Sound},
        [path](const Resources::MountedAsset& mounted) -> AudioClipRef {
            auto bytes = mounted.bundle->ReadBytes(mounted.entry->name);
            return bytes ? FromBytes(path, bytes->data(), bytes->size()) : nullptr;
        },
        [path]() -> AudioClipRef {
            std::string file = Resources::Locate(path, {".wav", ".ogg", ""});
            if (file.empty()) {
                PlatformLog::Write(LogCategory::Error, "No sound at the resource path '" + std::string(path) + "'");
                return nullptr;
            }
            return MakeClip(path, file, [&] { return SDL_RWFromFile(file.c_str(), "rb"); });
        });
}

void AudioClip::EvictMount(std::uint64_t mountId) { Clips().EvictMount(mountId); }

// Without a chunk, Play takes no channel, yet the voice counts as playing for `seconds`.
AudioClipRef AudioClip::Silent(std::string name, float seconds) {
    return std::make_shared<const AudioClip>(std::move(name), seconds, nullptr);
}

void AudioClip::ClearCache() { Clips().Clear(); }

AudioClipRef detail::ClipOfEntry(const BundleEntry& entry, const std::function<AudioClipRef()>& make) {
    return Clips().OfEntry(entry, make);
}

void FieldCodec<AudioClipRef>::Read(const Json& j, AudioClipRef& out, BuildContext& ctx) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) {
        ctx.Fail("expected the resource path of a sound");
    }
    std::string path = j.get<std::string>();
    out = path.empty() ? nullptr : AudioClip::Load(path);
}

// ---- Mixer groups

void AudioMixerGroup::SetVolume(float volume) {
    mVolume = std::clamp(volume, 0.0f, 1.0f);
    // Voices read the group's volume only in ApplyVolume, so those already sounding must be told
    // of the change.
    for (AudioSource* voice : Voices()) {
        if (voice->GetOutputAudioMixerGroup().get() == this) {
            AudioSourceAccess::Apply(*voice);
        }
    }
}

AudioMixerGroupRef AudioMixerGroup::Get(const std::string& name) {
    // Groups are kept per world: within one world a name always gives the same group, made on
    // first request.
    auto& groups = CurrentWorld().GetParts().presentation.mixerGroups;
    auto it = groups.find(name);
    if (it == groups.end()) {
        it = groups.emplace(name, std::make_shared<AudioMixerGroup>(name)).first;
    }
    return it->second;
}

void FieldCodec<AudioMixerGroupRef>::Read(const Json& j, AudioMixerGroupRef& out, BuildContext& ctx) {
    if (j.is_null()) {
        out.reset();
        return;
    }
    if (!j.is_string()) {
        ctx.Fail("expected the name of a mixer group");
    }
    out = AudioMixerGroup::Get(j.get<std::string>());
}

// ---- Voices

AudioSource::~AudioSource() { std::erase(Voices(), this); }

void AudioSource::OnCreated() {
    Voices().push_back(this);
    if (playOnAwake) {
        Play();
    }
}

void AudioSource::OnDestroyed() {
    // Stopping comes first, or the channel would sound on with no voice left to halt it.
    Stop();
    std::erase(Voices(), this);
}

// Real time, so a time scale of 0 does not hold sounds up.
double AudioSource::Now() const { return Time::RealTimeSinceStartup(); }

void AudioSource::SetClip(AudioClipRef newClip) {
    // Setting the clip it already has lets the voice play on.
    if (newClip != clip) {
        Stop();
    }
    clip = std::move(newClip);
}

void AudioSource::SetVolume(float volume) {
    mVolume = std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume();
}

void AudioSource::SetOutputAudioMixerGroup(AudioMixerGroupRef group) {
    mGroup = std::move(group);
    ApplyVolume();
}

void AudioSource::ApplyVolume() {
    Device& dev = Dev();
    // mChannel can be out of date, since the mixer reuses a channel once its sound ends. If this
    // voice played as id 5 on channel 3 and id 9 has since taken that channel, owner[3] is 9 and
    // the newer sound is left alone.
    if (!dev.open || mChannel < 0 || dev.owner[static_cast<std::size_t>(mChannel)] != mPlayId) {
        return;
    }
    // Voice 0.5 in a group at 0.5 gives 0.25, which is 32 of the mixer's 128 steps.
    float v = mVolume * (mGroup ? mGroup->Volume() : 1.0f);
    Mix().Volume(mChannel, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

void AudioSource::Play() {
    Stop();
    if (!clip) {
        return;
    }
    // The clip's voices: the oldest gives way when there are too many.
    for (;;) {
        // Each pass counts the other voices playing this clip and stops the one that started
        // first, until there is room for this one. A stopped voice no longer counts, so the loop
        // ends. Paused voices are not counted.
        AudioSource* oldest = nullptr;
        int playing = 0;
        for (AudioSource* voice : Voices()) {
            if (voice != this && voice->clip == clip && voice->IsPlaying()) {
                ++playing;
                if (!oldest || voice->mStartedAt < oldest->mStartedAt) {
                    oldest = voice;
                }
            }
        }
        if (playing < Audio::kMaxVoicesPerClip || !oldest) {
            break;
        }
        oldest->Stop();
    }
    // State and start time are set whether or not a channel is found, so the voice runs its course
    // in silence too.
    mState = State::Playing;
    mStartedAt = Now();
    Device& dev = Dev();
    mPlayId = dev.nextPlayId++;
    if (dev.open && clip->NativeChunk()) {
        // Channel -1 asks for any free one, loops -1 repeats without end, and the last -1 sets no
        // time limit. The result is -1 when every channel is busy.
        int channel = Mix().PlayChannelTimed(-1, static_cast<Mix_Chunk*>(clip->NativeChunk()), loop ? -1 : 0, -1);
        if (channel >= 0 && channel < dev.channels) {
            mChannel = channel;
            dev.owner[static_cast<std::size_t>(channel)] = mPlayId;
            ApplyVolume();
        }
    }
}

void AudioSource::Stop() {
    Device& dev = Dev();
    if (dev.open && mChannel >= 0 && dev.owner[static_cast<std::size_t>(mChannel)] == mPlayId) {
        Mix().HaltChannel(mChannel);
        // 0 marks a channel without owner, as play ids start at 1.
        dev.owner[static_cast<std::size_t>(mChannel)] = 0;
    }
    mChannel = -1;
    mState = State::Stopped;
}

void AudioSource::Pause() {
    if (!IsPlaying()) {
        return;
    }
    mState = State::Paused;
    mPausedAt = Now();
    Device& dev = Dev();
    if (dev.open && mChannel >= 0 && dev.owner[static_cast<std::size_t>(mChannel)] == mPlayId) {
        Mix().Pause(mChannel);
    }
}

void AudioSource::UnPause() {
    if (mState != State::Paused) {
        return;
    }
    mState = State::Playing;
    // Moving the start by the length of the pause keeps the position: started at 10, paused at 12
    // and resumed at 15, the start becomes 13 and 2 seconds have been played.
    mStartedAt += Now() - mPausedAt;
    Device& dev = Dev();
    if (dev.open && mChannel >= 0 && dev.owner[static_cast<std::size_t>(mChannel)] == mPlayId) {
        Mix().Resume(mChannel);
    }
}

bool AudioSource::IsPlaying() const {
    if (mState != State::Playing || !clip) {
        return false;
    }
    // A one-shot that has run out keeps State::Playing; the clock alone tells that it is over.
    return loop || Now() - mStartedAt < static_cast<double>(clip->Length());
}

bool AudioSource::IsPaused() const { return mState == State::Paused; }

float AudioSource::Time() const {
    if (mState == State::Stopped || !clip) {
        return 0;
    }
    double t = (mState == State::Paused ? mPausedAt : Now()) - mStartedAt;
    double length = clip->Length();
    // With a length of 2, 5 seconds in gives position 1. A length of 0 skips fmod, which would
    // give NaN.
    if (loop && length > 0) {
        return static_cast<float>(std::fmod(t, length));
    }
    // A finished one-shot reports its full length until it is stopped or played again.
    return static_cast<float>(std::min(t, length));
}

namespace Audio {

bool OpenDevice() {
    Device& dev = Dev();
    if (dev.open) {
        return true;
    }
    // The dummy driver asks for no sound: the voices' own silent path serves, without
    // loading the mixer's decoders.
    if (const char* driver = SDL_getenv("SDL_AUDIODRIVER"); driver && SDL_strcmp(driver, "dummy") == 0) {
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        PlatformLog::Write(LogCategory::Warning, std::string("No sound: ") + SDL_GetError());
        return false;
    }
    // From here on, each failure must shut the audio subsystem again, since CloseDevice does
    // nothing while `open` is false.
    if (!detail::Mixer()) {
        PlatformLog::Write(LogCategory::Warning, "No sound: " + detail::MixerLoadError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (Mix().OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        PlatformLog::Write(LogCategory::Warning, std::string("No sound device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    dev.open = true;
    Mix().MasterVolume(static_cast<int>(std::lround(Audio::kMasterVolume * MIX_MAX_VOLUME)));
    dev.channels = Mix().AllocateChannels(48);
    // Sized by the count the mixer granted, because channel numbers index this table.
    dev.owner.assign(static_cast<std::size_t>(dev.channels), 0);
    // Clips loaded before the device opened have no sample data yet.
    Clips().Clear();
    return true;
}

void CloseDevice() {
    Device& dev = Dev();
    if (!dev.open) {
        return;
    }
    // Voices stop while the device still counts as open, so their channels are halted. Stop also
    // sets mChannel to -1, so an old play id cannot match once ids start over.
    for (AudioSource* voice : Voices()) {
        voice->Stop();
    }
    Clips().Clear();
    Mix().CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    dev = Device{};
}

bool HasDevice() { return Dev().open; }

int PlayingVoiceCount() {
    // Counts by the clock, so voices without a channel are included, while paused and finished
    // ones are not.
    return static_cast<int>(
        std::count_if(Voices().begin(), Voices().end(), [](AudioSource* v) { return v->IsPlaying(); }));
}

}  // namespace Audio
}  // namespace Engine

namespace {
// Back to the start-up state with every other process-wide holder (Engine::Statics).
const Engine::Statics::ResetHook kResetHook{"Engine::AudioClip cache", Engine::Statics::ResetRank::Settings,
                                            &Engine::AudioClip::ClearCache};
// The device closes with the other process-wide holders, its voices stopped.
const Engine::Statics::ResetHook kDeviceResetHook{"Engine::Audio device", Engine::Statics::ResetRank::Services,
                                                  &Engine::Audio::CloseDevice};
}  // namespace
