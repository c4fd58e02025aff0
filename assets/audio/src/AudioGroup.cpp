/*
 * Plays clips through a fixed set of audio sources on one game object, taking them in turn so that
 * several sounds can overlap. The constructor creates the voices; Play moves Index round the list
 * and hands back the voice it started. The other playback methods act on all voices at once.
 * AudioList holds references that can go empty, so the result of Get() is tested before use.
 */
#include <algorithm>

#include <corvantis/assets/AudioGroup.h>
#include <corvantis/assets/PlayAudioManager.h>

namespace Corvantis {

AudioGroup::AudioGroup(Engine::GameObject& _object, int _count, bool _useMixer)
    : gameObject(&_object), useMixer(_useMixer) {
    for (int i = 0; i < _count; ++i) {
        AudioList.emplace_back(&_object.AddComponent<Engine::AudioSource>());
    }
}

Engine::AudioSource* AudioGroup::Play(const Engine::AudioClipRef& _clip) {
    if (!_clip || AudioList.empty()) {
        return nullptr;
    }
    // Index can equal the list size after the previous call, so it is wrapped before use: three
    // voices are taken as 0, 1, 2, 0.
    if (Index >= static_cast<int>(AudioList.size()) || Index < 0) {
        Index = 0;
    }
    Engine::AudioSource* voice = AudioList[static_cast<std::size_t>(Index)].Get();
    // Advanced before the null test, so a destroyed voice costs one call and the next call tries
    // the voice after it.
    ++Index;
    if (!voice) {
        return nullptr;  // its object was destroyed
    }
    // The voice whose turn it is may still be playing an earlier clip, which is cut off here.
    voice->Stop();
    if (useMixer) {
        PlayAudioManager::MixerGroupRef mixer = PlayAudioManager::SoundMixer();
        if (voice->GetOutputAudioMixerGroup() != mixer) {
            voice->SetOutputAudioMixerGroup(mixer);
        }
    }
    voice->SetClip(_clip);
    voice->SetLoop(false);
    voice->Play();
    return voice;
}

void AudioGroup::SetVolume(float volume) {
    _Volume = std::clamp(volume, 0.0f, 1.0f);
    for (const auto& ref : AudioList) {
        if (Engine::AudioSource* voice = ref.Get()) {
            voice->SetVolume(_Volume);
        }
    }
}

void AudioGroup::Pause() {
    for (const auto& ref : AudioList) {
        if (Engine::AudioSource* voice = ref.Get()) {
            voice->Pause();
        }
    }
}

void AudioGroup::UnPause() {
    for (const auto& ref : AudioList) {
        if (Engine::AudioSource* voice = ref.Get()) {
            voice->UnPause();
        }
    }
}

void AudioGroup::Stop() {
    for (const auto& ref : AudioList) {
        if (Engine::AudioSource* voice = ref.Get()) {
            voice->Stop();
        }
    }
}

void AudioGroup::Clear() {
    for (const auto& ref : AudioList) {
        if (Engine::AudioSource* voice = ref.Get()) {
            voice->Stop();
            voice->SetClip(nullptr);
        }
    }
}

bool AudioGroup::Contains(const Engine::AudioSource* _audio) const {
    return _audio && std::any_of(AudioList.begin(), AudioList.end(),
                                 [&](const Engine::Ref<Engine::AudioSource>& ref) { return ref.SameAs(_audio); });
}

}  // namespace Corvantis
