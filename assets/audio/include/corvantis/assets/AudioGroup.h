#pragma once
// A group of sound voices on one scene object, played in rotation: each Play takes the
// next voice and cuts off whatever it was playing, so at most `count` sounds of a group
// overlap and the next one replaces the oldest.

#include <vector>

#include <engine/audio.h>
#include <engine/game_object.h>
#include <engine/object.h>

namespace Corvantis {

class AudioGroup {
public:
    AudioGroup(Engine::GameObject& _object, int _count, bool _useMixer);

    // Plays the clip once on the next voice; nullptr (nothing changes) for no clip.
    Engine::AudioSource* Play(const Engine::AudioClipRef& _clip);

    float Volume() const { return _Volume; }
    // Kept within [0, 1], given to every voice of the group.
    void SetVolume(float volume);

    void Pause();
    void UnPause();
    void Stop();
    // Stops every voice and takes its clip away.
    void Clear();
    bool Contains(const Engine::AudioSource* _audio) const;

    std::vector<Engine::Ref<Engine::AudioSource>> AudioList;
    Engine::Ref<Engine::GameObject> gameObject;
    int Index = 0;
    bool useMixer = false;

private:
    float _Volume = 1.0f;
};

}  // namespace Corvantis
