#pragma once
// The level structure: the root the controller creates for every level, the scrolling
// level group with its end marker, endless background layers, groups of actors, and
// one-shot effects.

#include <string>
#include <vector>

#include <engine/fwd.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/statics.h>

#include "game/level/Node.h"

namespace Engine {
class ParticleSystem;
}

class LevelGroup;
class EffectObject;

class LevelNode : public Node {};
class LayerGroup : public Node {};

class LevelRoot : public Node {
public:
    float LevelMoveSpeed = 0;
    Engine::Ref<LevelGroup> lifeLevel;
    Engine::Ref<Engine::GameObject> EffectNode;
    std::vector<Engine::Ref<EffectObject>> WaitEffectList;
    float moveSpeedTimer = 0;

    void InitSelf() override;
    // Builds the level from the current group's table record: from its bundle through the
    // loader when the manifest lists one (a pack in the persistent folder wins over the
    // shipped bundles), else from the loose template.
    virtual void InitLevel();
    void AddSceneEffect(EffectObject* effect);
    void AddLevelMoveSpeed(float data, float time);
    void UpdateNode(float dt) override;
    // The level's bundle reference is given back with the level.
    void OnDestroyed() override;

    // Whether levels come from bundles (the default) or always from loose files.
    static void SetContentFromBundles(bool bundles) { sContentFromBundles = bundles; }
    static bool ContentFromBundles() { return sContentFromBundles; }
    // The bundle name of a level's resource path when the manifest lists it, else "".
    static std::string LevelBundleName(const std::string& resname);
    // Why a built level could never end (no LevelGroup, nothing that scrolls, a course
    // that does not scroll down), or "" for one that ends.
    static std::string WhyLevelCannotEnd(const Engine::GameObject& level);

private:
    std::string mLevelBundle;  // the bundle this level holds a reference to, or ""
    static inline bool sContentFromBundles = true;
    // Back to bundles with the other process-wide settings, wherever it is used.
    static inline const Engine::Statics::ResetHook sResetHook{"LevelRoot content", Engine::Statics::ResetRank::Settings,
                                                              [] { sContentFromBundles = true; }};
};

class LevelGroup : public Node {
public:
    Engine::Vec3 moveSpeed{0, -360, 0};
    Engine::Ref<Engine::GameObject> start;
    Engine::Ref<Engine::GameObject> end;
    Engine::Ref<Engine::GameObject> moveNode;
    Engine::Ref<Engine::GameObject> staticNode;
    Engine::Ref<Engine::GameObject> useEnd;
    float magnitude = 0;
    float nowMove = 0;

    // Scrolled fraction of the course in 0..1; 0 for a course of length 0.
    float levelProgress() const;
    void InitSelf() override;
    void UpdateNode(float dt) override;
};

class SceneLayer : public Node {
public:
    Engine::Vec3 moveSpeed{0, -360, 0};
    float magnitude = 0;
    Engine::TemplateRef temp;
    bool followLevelSpeed = false;
    int maxCount = 2;
    std::vector<Engine::Ref<Engine::GameObject>> objects;

    void InitSelf() override;
    void UpdateNode(float dt) override;
};

enum class NpcEvent : int { run = 1, kill = 2, life = 3 };

class NpcGroup : public Node {
public:
    Engine::Vec3 selfMoveSpeed;
    bool isStartMove = false;

    void RunGroup(NpcEvent event);
    void UpdateNode(float dt) override;
};

class EffectObject : public Node {
public:
    bool isWaitingDestoryed = false;
    Engine::Ref<Engine::ParticleSystem> effect;
    bool isPlaying = false;

    bool isCanDestory() const;
    void InitSelf() override;
    void AddToNode();
    void Stop();
    void Play(Engine::Vec3 position);
    void Kill() override;
};

// Registers the level node types with the template registry ("Node", "LevelNode",
// "LayerGroup", "LevelGroup", "SceneLayer", "NpcGroup", "EffectObject").
void RegisterLevelComponents(Engine::ComponentRegistry& registry);
