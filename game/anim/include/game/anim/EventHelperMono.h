#pragma once
// A small component whose operations templates bind to play a sound or to start and stop
// a particle effect. From a template, a UI binding reaches it by method name:
//
//   { "method": "PlayAudio",    "arg": "Sounds/coin",  "target": "Helper" }
//   { "method": "PlayParticle", "arg": "Fx/Sparks",    "target": "Helper" }
//   { "method": "StopParticle", "arg": "",             "target": "Helper" }
//
// The particle argument is the path of the effect's object below the helper's object
// ("" for the helper's own object); the sound argument is a sound resource path.

#include <string>

#include <engine/audio.h>
#include <engine/component.h>
#include <engine/particles.h>
#include <engine/ui.h>

class EventHelperMono : public Engine::Component, public Engine::UIEventReceiver {
public:
    // Plays the clip once through the audio manager; no clip, no sound.
    void PlayAudio(const Engine::AudioClipRef& clip);
    // No effect (or a destroyed one) does nothing.
    void PlayParticle(Engine::ParticleSystem* particle);
    void StopParticle(Engine::ParticleSystem* particle);

    bool OnUIEvent(const std::string& method, const std::string& arg, Engine::GameObject& sender) override;

private:
    Engine::ParticleSystem* FindParticle(const std::string& path) const;
};
