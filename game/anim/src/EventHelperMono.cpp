#include "game/anim/EventHelperMono.h"

#include <corvantis/assets/PlayAudioManager.h>
#include <corvantis/core/DLog.h>
#include <engine/game_object.h>
#include <engine/transform.h>

namespace {

// ParticleSystem has an IsAlive of its own (still emitting or showing particles); what
// matters here is that the component has not been destroyed.
bool Exists(const Engine::ParticleSystem* particle) { return particle && particle->Engine::Object::IsAlive(); }

}  // namespace

void EventHelperMono::PlayAudio(const Engine::AudioClipRef& clip) {
    if (clip) {
        Corvantis::PlayAudioManager::PlaySound(clip);
    }
}

void EventHelperMono::PlayParticle(Engine::ParticleSystem* particle) {
    if (Exists(particle)) {
        particle->Play();
    }
}

void EventHelperMono::StopParticle(Engine::ParticleSystem* particle) {
    if (Exists(particle)) {
        particle->Stop();
    }
}

Engine::ParticleSystem* EventHelperMono::FindParticle(const std::string& path) const {
    Engine::Transform* at = path.empty() ? &GetTransform() : GetTransform().Find(path);
    Engine::ParticleSystem* particle = nullptr;
    if (at) {
        // Not GetComponent: it would take a stopped effect without particles for a
        // destroyed one (see Exists).
        for (const auto& component : at->GetGameObject().Components()) {
            auto* candidate = dynamic_cast<Engine::ParticleSystem*>(component.get());
            if (Exists(candidate)) {
                particle = candidate;
                break;
            }
        }
    }
    if (!particle) {
        DLog::LogErrorFormat("No particle effect at '{0}' below '{1}'", path, GetGameObject().GetName());
    }
    return particle;
}

bool EventHelperMono::OnUIEvent(const std::string& method, const std::string& arg, Engine::GameObject& /*sender*/) {
    if (method == "PlayAudio") {
        PlayAudio(Engine::AudioClip::Load(arg));  // a missing clip is reported by the loader
        return true;
    }
    if (method == "PlayParticle") {
        PlayParticle(FindParticle(arg));
        return true;
    }
    if (method == "StopParticle") {
        StopParticle(FindParticle(arg));
        return true;
    }
    return false;
}
