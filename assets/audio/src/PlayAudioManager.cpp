/*
 * Keeps one music voice and several pools of sound voices under a single manager object, which
 * static calls reach through Instance(). Its callback runs Init, which builds the voices. Each
 * pool picks the voice for a new sound, while audioSources is the flat list of sound voices, from
 * pools and from outside, that stopping, pausing and volume changes walk; a voice has to be in it
 * to be reached. The volume a voice gets is the master factor times the music or sound factor.
 */
#include <algorithm>

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/transform.h>

namespace Corvantis {

PlayAudioManager& PlayAudioManager::Instance() {
    return ManagerSingleton<PlayAudioManager>::Instance("PlayAudioManager", [](PlayAudioManager& m) { m.Init(); });
}

void PlayAudioManager::Init() {
    if (isInit) {
        return;
    }
    // Set before anything is built, so a further Init returns at once and does not add the voices
    // twice.
    isInit = true;
    Engine::GameObject& self = GetGameObject();
    mBackMusic = Engine::Ref<AudioSource>(&self.AddComponent<AudioSource>());
    Engine::Transform* parent = &self.GetTransform();
    mixerSoundsObject = Engine::Ref<Engine::GameObject>(&Engine::CreateGameObject("mixerSoundsObject", parent));
    soundsObject = Engine::Ref<Engine::GameObject>(&Engine::CreateGameObject("soundsObject", parent));
    groupAudioSoundObject = Engine::Ref<Engine::GameObject>(&Engine::CreateGameObject("groupAudioSoundObject", parent));
    // The holder objects have to exist first, because AudioGroup adds its sources to the object it
    // is given.
    mAudioMixerSounds = std::make_unique<AudioGroup>(*mixerSoundsObject, mMaxSoundCount, true);
    mAudioSounds = std::make_unique<AudioGroup>(*soundsObject, mMaxSoundCount, false);
    // audioSources refers to the same voices as the pools, so volume and stop calls reach them
    // without going through a pool.
    for (const auto& voice : mAudioMixerSounds->AudioList) {
        audioSources.push_back(voice);
    }
    for (const auto& voice : mAudioSounds->AudioList) {
        audioSources.push_back(voice);
    }
}

void PlayAudioManager::OnDestroyed() {
    // After this the two pool pointers are null, which PlaySound and PlayMixerSound test before
    // they play.
    audioSources.clear();
    audioGroup.clear();
    mAudioMixerSounds.reset();
    mAudioSounds.reset();
}

// The result is owned by audioGroup and is valid until RemoveSoundGroup or OnDestroyed drops the
// entry.
AudioGroup* PlayAudioManager::FindGroup(const std::string& key) const {
    auto it = audioGroup.find(key);
    return it == audioGroup.end() ? nullptr : it->second.get();
}

// ---- Sounds

Engine::AudioSource* PlayAudioManager::PlaySound(const AudioClipRef& _clip) {
    PlayAudioManager& m = Instance();
    return m.mAudioSounds ? m.mAudioSounds->Play(_clip) : nullptr;
}

Engine::AudioSource* PlayAudioManager::PlayMixerSound(const AudioClipRef& _clip) {
    PlayAudioManager& m = Instance();
    return m.mAudioMixerSounds ? m.mAudioMixerSounds->Play(_clip) : nullptr;
}

Engine::AudioSource* PlayAudioManager::PlaySoundByGroup(const std::string& _key, const AudioClipRef& _clip) {
    AudioGroup* group = Instance().FindGroup(_key);
    return group ? group->Play(_clip) : nullptr;
}

void PlayAudioManager::AddAudioSoundGroup(const std::string& _key, bool _useMixer) {
    PlayAudioManager& m = Instance();
    // A key already in use keeps its group and that group's mixer setting; the new _useMixer value
    // is ignored.
    if (m.audioGroup.count(_key) != 0) {
        return;
    }
    // Each group has its own holder object, which lets RemoveSoundGroup destroy the group's
    // sources by destroying one object.
    Engine::GameObject& holder = Engine::CreateGameObject(_key + "-Object", &m.groupAudioSoundObject->GetTransform());
    auto group = std::make_unique<AudioGroup>(holder, m.mMaxSoundCount, _useMixer);
    // A new group gets the volume the other sound voices have (master x sound), so that
    // with sound switched off it starts silent too.
    group->SetVolume(mSoundRealVolume);
    for (const auto& voice : group->AudioList) {
        m.audioSources.push_back(voice);
    }
    m.audioGroup.emplace(_key, std::move(group));
}

void PlayAudioManager::RemoveSoundGroup(const std::string& _key) {
    PlayAudioManager& m = Instance();
    auto it = m.audioGroup.find(_key);
    if (it == m.audioGroup.end()) {
        return;
    }
    // This refers into the map entry, so the entry is erased last: the steps before it still read
    // the group's AudioList and gameObject.
    AudioGroup& group = *it->second;
    std::erase_if(m.audioSources, [&](const Engine::Ref<AudioSource>& ref) {
        return std::find(group.AudioList.begin(), group.AudioList.end(), ref) != group.AudioList.end();
    });
    if (Engine::GameObject* holder = group.gameObject.Get()) {
        Engine::Destroy(holder);
    }
    m.audioGroup.erase(it);
}

void PlayAudioManager::ClearDestoryedSound() {
    auto& list = Instance().audioSources;
    // Runs from the back so that an erase shifts only entries already looked at. With a, empty,
    // empty, b, the indexes 2 and 1 are erased in turn and neither is skipped.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i].IsEmpty()) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void PlayAudioManager::AddOutSideAudioSource(AudioSource* _audioSource) {
    if (!_audioSource) {
        return;
    }
    PlayAudioManager& m = Instance();
    Engine::Ref<AudioSource> ref(_audioSource);
    // A voice already listed, a pool's voice included, is not added twice, and its volume is then
    // left alone.
    if (std::find(m.audioSources.begin(), m.audioSources.end(), ref) != m.audioSources.end()) {
        return;
    }
    m.audioSources.push_back(ref);
    // Like the manager's own voices: master x sound, not the sound setting alone.
    _audioSource->SetVolume(mSoundRealVolume);
}

void PlayAudioManager::RemoveOutSideAudioSource(AudioSource* _audioSource) {
    if (!_audioSource) {
        return;
    }
    // Takes the voice off the list without stopping it; it keeps its current volume and no longer
    // follows later volume changes.
    std::erase(Instance().audioSources, Engine::Ref<AudioSource>(_audioSource));
}

// True for the music voice and for any voice in audioSources. The two ExceptSound methods use it
// to pass over the manager's own voices when they walk the scene.
bool PlayAudioManager::IsChild(const AudioSource* targetAudio) {
    if (!targetAudio) {
        return false;
    }
    PlayAudioManager& m = Instance();
    if (m.mBackMusic.SameAs(targetAudio)) {
        return true;
    }
    return std::any_of(m.audioSources.begin(), m.audioSources.end(),
                       [&](const Engine::Ref<AudioSource>& ref) { return ref.SameAs(targetAudio); });
}

void PlayAudioManager::StopSound() {
    // A copy is walked, here and in the two pause methods below, so the loop stays valid if
    // audioSources changes during the calls.
    auto list = Instance().audioSources;
    for (const auto& ref : list) {
        if (AudioSource* voice = ref.Get()) {
            voice->Stop();
        }
    }
}

void PlayAudioManager::PauseSound() {
    auto list = Instance().audioSources;
    for (const auto& ref : list) {
        if (AudioSource* voice = ref.Get()) {
            voice->Pause();
        }
    }
}

void PlayAudioManager::UnPauseSound() {
    auto list = Instance().audioSources;
    for (const auto& ref : list) {
        if (AudioSource* voice = ref.Get()) {
            voice->UnPause();
        }
    }
}

// ---- Music

void PlayAudioManager::PlayMusic(const AudioClipRef& _clip) {
    AudioSource* music = Instance().mBackMusic.Get();
    if (!music) {
        return;
    }
    // A null _clip never matches, since the voice must hold a clip for this test to pass. It goes
    // on to stop the music and take the clip off the voice.
    if (music->GetClip() && music->GetClip() == _clip) {
        return;
    }
    music->Stop();
    music->SetClip(_clip);
    music->SetLoop(true);
    music->Play();
}

void PlayAudioManager::StopMusic() {
    if (AudioSource* music = Instance().mBackMusic.Get()) {
        music->Stop();
    }
}

void PlayAudioManager::PauseMusic() {
    if (AudioSource* music = Instance().mBackMusic.Get()) {
        music->Pause();
    }
}

void PlayAudioManager::UnPauseMusic() {
    if (AudioSource* music = Instance().mBackMusic.Get()) {
        music->UnPause();
    }
}

namespace {
std::vector<Engine::AudioSource*> SceneVoices(const Engine::Scene& scene) {
    std::vector<Engine::AudioSource*> voices;
    for (Engine::GameObject* root : scene.Roots()) {
        root->GetComponentsInChildren<Engine::AudioSource>(voices);
    }
    return voices;
}
}  // namespace

void PlayAudioManager::PauseAllAudioExceptSound() {
    for (AudioSource* voice : SceneVoices(Instance().GetGameObject().GetScene())) {
        if (!IsChild(voice)) {
            voice->Pause();
        }
    }
    // IsChild passes over the music voice too, so music needs its own call. The voices in
    // audioSources are left playing.
    PauseMusic();
}

void PlayAudioManager::UnPauseAllAudioExceptSound() {
    for (AudioSource* voice : SceneVoices(Instance().GetGameObject().GetScene())) {
        if (!IsChild(voice)) {
            voice->UnPause();
        }
    }
    UnPauseMusic();
}

void PlayAudioManager::Clear() {
    // Stops playback and drops the clips, but keeps the voices, groups, volumes and audioSources,
    // so new clips can be played straight afterwards.
    PlayAudioManager& m = Instance();
    if (AudioSource* music = m.mBackMusic.Get()) {
        music->Stop();
        music->SetClip(nullptr);
    }
    auto list = m.audioSources;
    for (const auto& ref : list) {
        if (AudioSource* voice = ref.Get()) {
            voice->Stop();
            voice->SetClip(nullptr);
        }
    }
}

// ---- Volumes

void PlayAudioManager::SetVolume(float value) {
    // Both setters run again with their stored factors to rebuild the products. With a sound
    // factor of 0.8, a master of 0.5 gives 0.4, and a master of 1 later gives 0.8 again, as the
    // factor itself is unchanged.
    mVolume = value;
    SetMusicVolume(mMusicVolume);
    SetSoundVolume(mSoundVolume);
}

void PlayAudioManager::SetMusicVolume(float value) {
    mMusicVolume = std::clamp(value, 0.0f, 1.0f);
    mMusicRealVolume = mMusicVolume * mVolume;
    if (AudioSource* music = Instance().mBackMusic.Get()) {
        music->SetVolume(mMusicRealVolume);
    }
}

void PlayAudioManager::SetSoundVolume(float value) {
    mSoundVolume = std::clamp(value, 0.0f, 1.0f);
    mSoundRealVolume = mVolume * mSoundVolume;
    Instance().ApplySoundVolume();
}

// Pushes the stored product to the voices listed now. Voices that join later take the same product
// in AddAudioSoundGroup or AddOutSideAudioSource.
void PlayAudioManager::ApplySoundVolume() {
    for (const auto& ref : audioSources) {
        if (AudioSource* voice = ref.Get()) {
            voice->SetVolume(mSoundRealVolume);
        }
    }
}

PlayAudioManager::MixerGroupRef PlayAudioManager::BackMusicMixer() { return Instance()._BackMusicMixer; }

void PlayAudioManager::SetBackMusicMixer(MixerGroupRef group) {
    PlayAudioManager& m = Instance();
    // Copied rather than moved, because the music voice below still needs the argument.
    m._BackMusicMixer = group;
    if (AudioSource* music = m.mBackMusic.Get()) {
        music->SetOutputAudioMixerGroup(std::move(group));
    }
}

PlayAudioManager::MixerGroupRef PlayAudioManager::SoundMixer() { return Instance()._SoundMixer; }

// Nothing is applied to the voices here. AudioGroup::Play reads this value when a mixer pool
// plays, so a sounding voice keeps its old group until its next turn.
void PlayAudioManager::SetSoundMixer(MixerGroupRef group) { Instance()._SoundMixer = std::move(group); }

}  // namespace Corvantis
