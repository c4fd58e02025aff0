#pragma once
// The audio manager: one music voice and sound voices in groups of three played in
// rotation (a plain group, a group routed to the sound mixer group, and named groups),
// plus voices of other objects registered so that the volume settings reach them.
//
// Volumes: a master volume and the music and sound settings, each in [0, 1] (the master
// is stored as given). Voices get the real volumes, master x music and master x sound;
// the engine keeps a voice's own volume within [0, 1].

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <corvantis/assets/AudioGroup.h>
#include <corvantis/core/MonoManagerBase.h>
#include <engine/audio.h>
#include <engine/object.h>
#include <engine/statics.h>

namespace Corvantis {

class PlayAudioManager : public MonoManagerBase {
public:
    using AudioSource = Engine::AudioSource;
    using AudioClipRef = Engine::AudioClipRef;
    using MixerGroupRef = Engine::AudioMixerGroupRef;

    // The manager, made on first use on a scene object "PlayAudioManager" that survives
    // scene changes.
    static PlayAudioManager& Instance();
    static PlayAudioManager* Existing() { return ManagerSingleton<PlayAudioManager>::Existing(); }

    void Init();

    static AudioSource* PlaySound(const AudioClipRef& _clip);
    static AudioSource* PlayMixerSound(const AudioClipRef& _clip);
    // nullptr, with no message, when there is no group of that name.
    static AudioSource* PlaySoundByGroup(const std::string& _key, const AudioClipRef& _clip);
    static void AddAudioSoundGroup(const std::string& _key, bool _useMixer);
    static void RemoveSoundGroup(const std::string& _key);
    static void ClearDestoryedSound();
    static void AddOutSideAudioSource(AudioSource* _audioSource);
    static void RemoveOutSideAudioSource(AudioSource* _audioSource);
    static bool IsChild(const AudioSource* targetAudio);

    static void PlayMusic(const AudioClipRef& _clip);
    static void StopMusic();
    static void PauseMusic();
    static void UnPauseMusic();
    static void StopSound();
    static void PauseSound();
    static void UnPauseSound();
    static void PauseAllAudioExceptSound();
    static void UnPauseAllAudioExceptSound();
    static void Clear();

    static float Volume() { return mVolume; }
    static void SetVolume(float value);
    static float MusicVolume() { return mMusicVolume; }
    static void SetMusicVolume(float value);
    static float SoundVolume() { return mSoundVolume; }
    static void SetSoundVolume(float value);
    static float MusicRealVolume() { return mMusicRealVolume; }
    static float SoundRealVolume() { return mSoundRealVolume; }
    static MixerGroupRef BackMusicMixer();
    static void SetBackMusicMixer(MixerGroupRef group);
    static MixerGroupRef SoundMixer();
    static void SetSoundMixer(MixerGroupRef group);

    void OnDestroyed() override;

    // Read access for tools and tests.
    AudioSource* BackMusic() const { return mBackMusic.Get(); }
    AudioGroup* MixerSounds() const { return mAudioMixerSounds.get(); }
    AudioGroup* Sounds() const { return mAudioSounds.get(); }
    AudioGroup* FindGroup(const std::string& key) const;
    const std::vector<Engine::Ref<AudioSource>>& AudioSources() const { return audioSources; }

    MixerGroupRef _BackMusicMixer;
    MixerGroupRef _SoundMixer;
    int mMaxSoundCount = 3;

private:
    void ApplySoundVolume();

    Engine::Ref<AudioSource> mBackMusic;
    std::unique_ptr<AudioGroup> mAudioMixerSounds;
    std::unique_ptr<AudioGroup> mAudioSounds;
    std::map<std::string, std::unique_ptr<AudioGroup>> audioGroup;
    Engine::Ref<Engine::GameObject> mixerSoundsObject;
    Engine::Ref<Engine::GameObject> soundsObject;
    Engine::Ref<Engine::GameObject> groupAudioSoundObject;
    std::vector<Engine::Ref<AudioSource>> audioSources;
    bool isInit = false;

    static inline float mVolume = 1.0f;
    static inline float mMusicVolume = 1.0f;
    static inline float mSoundVolume = 1.0f;
    static inline float mMusicRealVolume = 1.0f;
    static inline float mSoundRealVolume = 1.0f;
    // The volumes back to full with the other process-wide settings, wherever they are used.
    static inline const Engine::Statics::ResetHook sResetHook{"Corvantis::PlayAudioManager volumes",
                                                              Engine::Statics::ResetRank::Settings, [] {
                                                                  mVolume = mMusicVolume = mSoundVolume = 1.0f;
                                                                  mMusicRealVolume = mSoundRealVolume = 1.0f;
                                                              }};
};

}  // namespace Corvantis
