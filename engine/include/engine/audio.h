#pragma once
// Audio voices on scene objects. A voice (AudioSource) holds one clip, a loop flag, a
// volume in [0, 1] and an optional output mixer group, and can play, stop, pause and
// resume. Voices keep their own state and play position, advanced by real time, so a
// voice behaves the same whether a sound device is open or not: headless, and on
// machines without a device, voices run silently. With a device, SDL2_mixer plays them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <engine/component.h>
#include <engine/templates.h>

namespace Engine {

// A loaded sound (WAV or OGG from the built-in resources: "Sounds/shot").
class AudioClip {
public:
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return mName; }
    float Length() const { return mLength; }  // seconds

    // The cached clip of a resource path; nullptr (and an error in the platform log) when
    // it is missing or unreadable.
    static std::shared_ptr<const AudioClip> Load(std::string_view path);
    // A silent clip of a given length, for tests.
    static std::shared_ptr<const AudioClip> Silent(std::string name, float seconds);
    // A clip from the bytes of a sound file (WAV, or OGG with a device open), named after
    // the last part of `path`; nullptr (and an error in the platform log) when unreadable.
    static std::shared_ptr<const AudioClip> FromBytes(std::string_view path, const std::uint8_t* data,
                                                      std::size_t size);
    static void ClearCache();
    // Drops the cached clips that the mounted bundle `mountId` provided.
    static void EvictMount(std::uint64_t mountId);

    // The mixer's sample data (a Mix_Chunk) when a device is open; nullptr otherwise.
    void* NativeChunk() const { return mChunk; }

    AudioClip(std::string name, float length, void* chunk) : mName(std::move(name)), mLength(length), mChunk(chunk) {}

private:
    std::string mName;
    float mLength = 0;
    void* mChunk = nullptr;
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

// A named output group; its volume multiplies the volume of the voices routed to it.
class AudioMixerGroup {
public:
    explicit AudioMixerGroup(std::string name) : mName(std::move(name)) {}
    const std::string& Name() const { return mName; }
    float Volume() const { return mVolume; }
    void SetVolume(float volume);

    // The current world's group of that name, made on first use.
    static std::shared_ptr<AudioMixerGroup> Get(const std::string& name);

private:
    std::string mName;
    float mVolume = 1;
};

using AudioMixerGroupRef = std::shared_ptr<AudioMixerGroup>;

template <>
struct FieldCodec<AudioClipRef> {
    static void Read(const Json& j, AudioClipRef& out, BuildContext& ctx);
};
template <>
struct FieldCodec<AudioMixerGroupRef> {
    static void Read(const Json& j, AudioMixerGroupRef& out, BuildContext& ctx);
};

class AudioSource : public Component {
public:
    ~AudioSource() override;

    // Template fields: "clip", "loop", "volume", "outputAudioMixerGroup", "playOnAwake".
    AudioClipRef clip;
    bool loop = false;
    bool playOnAwake = false;

    const AudioClipRef& GetClip() const { return clip; }
    void SetClip(AudioClipRef newClip);
    bool GetLoop() const { return loop; }
    void SetLoop(bool on) { loop = on; }
    float GetVolume() const { return mVolume; }
    // Kept within [0, 1].
    void SetVolume(float volume);
    const AudioMixerGroupRef& GetOutputAudioMixerGroup() const { return mGroup; }
    void SetOutputAudioMixerGroup(AudioMixerGroupRef group);

    // Plays the clip from its start (a voice without clip does nothing). When the clip is
    // already playing on Audio::kMaxVoicesPerClip voices, the oldest of them stops.
    void Play();
    void Stop();
    void Pause();
    // Resumes a paused voice where it was.
    void UnPause();
    // Playing and not paused; a clip that is not looped stops by itself at its end.
    bool IsPlaying() const;
    bool IsPaused() const;
    // Seconds into the clip.
    float Time() const;

    void OnCreated() override;
    void OnDestroyed() override;

private:
    friend struct AudioSourceAccess;
    void ApplyVolume();
    double Now() const;

    AudioMixerGroupRef mGroup;
    float mVolume = 1;
    enum class State { Stopped, Playing, Paused } mState = State::Stopped;
    double mStartedAt = 0;  // real time of the (virtual) start of the clip
    double mPausedAt = 0;
    int mChannel = -1;  // the mixer channel while playing with a device
    unsigned mPlayId = 0;
};

namespace Audio {
// Many hits at once must not pile up past full scale: a clip plays on at most this many
// voices (a new play stops the clip's oldest voice), and the mix runs at this fraction
// of full scale.
inline constexpr int kMaxVoicesPerClip = 3;
inline constexpr float kMasterVolume = 0.4f;

// Opens the sound device (the window does). Without one, with SDL_AUDIODRIVER=dummy, and
// in headless runs, which never call this, the voices run silently with the same
// behaviour. Returns true when a device is open.
bool OpenDevice();
void CloseDevice();
bool HasDevice();
// How many voices are playing now (for tests and tools).
int PlayingVoiceCount();
}  // namespace Audio

}  // namespace Engine
