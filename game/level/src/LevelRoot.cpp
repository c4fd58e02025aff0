/*
 * Runs a course from picking a level to reporting its end. LevelRoot picks a random level of the
 * current group, instantiates it from a bundle or a loose file, and adds its LevelGroup as a
 * child, which the node tree then initialises and updates. LevelGroup scrolls the moving node
 * until the end marker leaves the screen, while SceneLayer loops background tiles and NpcGroup
 * moves its own children. Groups and layers read the speed bonus from the session's current
 * LevelRoot, and effects register there to be destroyed once they have played out.
 */
#include "game/level/LevelRoot.h"

#include <algorithm>
#include <string>

#include <corvantis/assets/LoaderManager.h>
#include <corvantis/core/DLog.h>
#include <engine/particles.h>
#include <engine/resources.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/transform.h>

#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"
#include "game/level/GameContext.h"

using Engine::Vec3;
using ScriptProject::Config::LevelConfig;
using ScriptProject::Config::LevelGroupConfig;

namespace {
constexpr Vec3 kParked{9999, 9999, 9999};

// Callers scale by this plus one, so 0 means normal speed and 0.5 means one and a half times.
// Without a current level there is no bonus.
float LevelSpeedBonus() {
    LevelRoot* level = GameContext::Session().curLevel.Get();
    return level ? level->LevelMoveSpeed : 0.0f;
}
}  // namespace

// ---- LevelRoot

void LevelRoot::InitSelf() {
    Engine::GameObject& node = GetGameObject().GetScene().CreateGameObject("EffectNode", &GetTransform());
    EffectNode = Engine::Ref<Engine::GameObject>(&node);
    WaitEffectList.clear();
    InitLevel();
}

void LevelRoot::InitLevel() {
    GetGameObject().SetName("LevelRoot");
    const auto* groups = ConfigManager::Get<LevelGroupConfig>();
    const auto* levels = ConfigManager::Get<LevelConfig>();
    if (!groups || !levels) {
        DLog::LogError("LevelRoot: the level tables are missing");
        return;
    }
    auto records = groups->Values();
    // This is a position in the table's value list, not a record id, hence the range check.
    int index = PlayerInfo::curLevelGroupId;
    if (index < 0 || index >= static_cast<int>(records.size())) {
        DLog::LogError("LevelRoot: no level group at position " + std::to_string(index));
        return;
    }
    const auto& ids = records[static_cast<std::size_t>(index)]->levels;
    if (ids.empty()) {
        DLog::LogError("LevelRoot: level group " + std::to_string(records[static_cast<std::size_t>(index)]->id) +
                       " lists no level");
        return;
    }
    // RandomRange includes both ends, so three ids give a pick from 0 to 2. The empty check above
    // keeps the upper end from becoming -1.
    int pick = GameContext::RandomRange(0, static_cast<int>(ids.size()) - 1);
    const auto* level = levels->Item(ids[static_cast<std::size_t>(pick)]);
    if (!level) {
        DLog::LogError("LevelRoot: no level record " + std::to_string(ids[static_cast<std::size_t>(pick)]));
        return;
    }
    Engine::GameObject* instance = nullptr;
    // The bundle is tried first. An empty name, or a bundle that fails below, leaves instance
    // null, and the loose file is loaded instead.
    if (std::string bundle = LevelBundleName(level->resname); !bundle.empty()) {
        Corvantis::LoaderManager::AssetPtr asset = Corvantis::LoaderManager::LoadAsset(bundle);
        if (asset && asset->GetTemplate()) {
            instance = &asset->GetTemplate()->Instantiate();
            if (std::string why = WhyLevelCannotEnd(*instance); !why.empty()) {
                DLog::LogError("LevelRoot: the level in the bundle " + bundle + " can never end (" + why +
                               "); the loose file stands in");
                instance->GetScene().Destroy(instance);
                instance = nullptr;
                // The rejected level gives its bundle back here, because mLevelBundle is not set
                // and OnDestroyed would not release it.
                Corvantis::LoaderManager::ReleaseAsset(bundle);
            } else {
                // Remembered for as long as the level lives; OnDestroyed releases it.
                mLevelBundle = bundle;
            }
        } else {
            DLog::LogError("LevelRoot: the bundle " + bundle + " holds no level template; the loose file stands in");
            if (asset) {
                // The asset was loaded even though it has no template, so the load still has to be
                // paired with a release. A null asset has nothing to give back.
                Corvantis::LoaderManager::ReleaseAsset(bundle);
            }
        }
    }
    if (!instance) {
        instance = Engine::Resources::Instantiate(GetGameObject().GetWorld(), level->resname);
    }
    // A level that is not there, or that can never end, would leave the player on an
    // empty playfield for ever: the game stops with an error instead.
    std::string why = instance ? WhyLevelCannotEnd(*instance) : "there is no level template at " + level->resname;
    if (!why.empty()) {
        DLog::LogError("LevelRoot: level " + std::to_string(level->id) + " cannot be played: " + why +
                       "; the game cannot go on");
        if (instance) {
            instance->GetScene().Destroy(instance);
        }
        if (Engine::Runtime* runtime = GetGameObject().GetWorld().GetRuntime()) {
            runtime->RequestQuit(1);
        }
        return;
    }
    instance->GetTransform().SetParent(&GetTransform(), true);
    LevelGroup* group = instance->GetComponent<LevelGroup>();
    lifeLevel = Engine::Ref<LevelGroup>(group);
    // Node::Init runs InitChildren after InitSelf, so a group added here is initialised in the
    // same pass.
    AddChild(group);
}

// Returns the reason as text, or an empty string when the level can end. It reads just the
// template data, so it works on an instance whose nodes are not initialised yet.
std::string LevelRoot::WhyLevelCannotEnd(const Engine::GameObject& level) {
    const LevelGroup* group = level.GetComponent<LevelGroup>();
    if (!group) {
        return "its template has no LevelGroup";
    }
    // The level ends when its end marker, carried by the moving node, scrolls off the bottom.
    if (!group->moveNode) {
        return "its LevelGroup has no moveNode to scroll";
    }
    // Written as a negation so that a NaN speed is refused along with zero and upward speeds.
    if (!(group->moveSpeed.y < 0)) {
        return "its LevelGroup does not scroll down (moveSpeed y " + std::to_string(group->moveSpeed.y) + ")";
    }
    return {};
}

std::string LevelRoot::LevelBundleName(const std::string& resname) {
    if (!sContentFromBundles || resname.empty()) {
        return {};
    }
    // The lower-cased name is looked up with the bundle suffix added, but returned without it. No
    // bundle list, or no match, gives an empty name.
    std::string bundle = Engine::ToLowerAscii(resname);
    auto all = Corvantis::LoaderManager::GetAllAssetBundles();
    if (!all || std::find(all->begin(), all->end(), Corvantis::BundleSuffix::CombineSuffixName(bundle)) == all->end()) {
        return {};
    }
    return bundle;
}

void LevelRoot::OnDestroyed() {
    Node::OnDestroyed();
    if (!mLevelBundle.empty()) {
        Corvantis::LoaderManager::ReleaseAsset(mLevelBundle);
        // Cleared so that a second call cannot release the bundle twice.
        mLevelBundle.clear();
    }
}

void LevelRoot::AddSceneEffect(EffectObject* effect) {
    if (!effect) {
        return;
    }
    Engine::Ref<EffectObject> ref(effect);
    // An effect is listed once however often it is played, so it is not killed once per entry.
    if (std::find(WaitEffectList.begin(), WaitEffectList.end(), ref) == WaitEffectList.end()) {
        WaitEffectList.push_back(ref);
    }
}

void LevelRoot::AddLevelMoveSpeed(float data, float time) {
    // A new bonus replaces the running one; neither the speed nor the time adds up.
    LevelMoveSpeed = data;
    moveSpeedTimer = time;
}

void LevelRoot::UpdateNode(float dt) {
    Node::UpdateNode(dt);
    // With a time of 0.5 and steps of 0.2 the timer goes 0.3, 0.1, -0.1, and the fourth update
    // zeroes the bonus. The children were already driven above, so they still move with the old
    // value in that update.
    if (moveSpeedTimer > 0) {
        moveSpeedTimer -= dt;
    } else {
        LevelMoveSpeed = 0;
    }
    // Walking backwards lets an entry be erased without shifting those still to visit. The index
    // is checked again because a Kill may shorten the list.
    for (std::size_t i = WaitEffectList.size(); i-- > 0;) {
        if (i >= WaitEffectList.size()) {
            continue;
        }
        EffectObject* effect = WaitEffectList[i].Get();
        if (!effect) {
            WaitEffectList.erase(WaitEffectList.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (effect->isCanDestory()) {
            // The entry goes before Kill, which has the object destroyed at the end of the frame.
            WaitEffectList.erase(WaitEffectList.begin() + static_cast<std::ptrdiff_t>(i));
            effect->Kill();
        }
    }
}

// ---- LevelGroup

float LevelGroup::levelProgress() const {
    if (!(magnitude > 0)) {
        return 0;  // no course: no meaningful progress
    }
    // Distance moved over course length: 5 of 20 gives 0.25. The clamp holds it at 1 when
    // scrolling runs past the end.
    return std::clamp(nowMove / magnitude, 0.0f, 1.0f);
}

void LevelGroup::InitSelf() {
    Engine::Transform* moving = moveNode ? &moveNode->GetTransform() : &GetTransform();
    Engine::GameObject& marker = GetGameObject().GetScene().CreateGameObject("useEnd");
    // The marker hangs on the moving node, so it travels with the course and its height tells when
    // the course is over.
    marker.GetTransform().SetParent(moving, true);
    useEnd = Engine::Ref<Engine::GameObject>(&marker);
    if (start && end) {
        // Set after the parent, so the marker ends up exactly at the end object's position.
        // Without both start and end, magnitude keeps its value and the marker is not moved there.
        marker.GetTransform().SetPosition(end->GetTransform().GetPosition());
        magnitude = (end->GetTransform().GetPosition() - start->GetTransform().GetPosition()).Length();
    }
}

void LevelGroup::UpdateNode(float dt) {
    Node::UpdateNode(dt);
    // A speed of -2 with a bonus of 0.5 and dt 0.1 gives a step of -0.3.
    Vec3 step = moveSpeed * ((LevelSpeedBonus() + 1) * dt);
    if (Engine::GameObject* moving = moveNode.Get()) {
        Engine::Transform& t = moving->GetTransform();
        t.SetLocalPosition(t.GetLocalPosition() + step);
    }
    // The length has no sign, so scrolling down still raises the progress.
    nowMove += step.Length();
    if (useEnd && useEnd->GetTransform().GetPosition().y < GameContext::Session().ScreenRect.YMin()) {
        // Leaving the parent first takes the group out of the parent's update walk, so the next
        // frame does not report the end again. The object itself is kept.
        RemoveFormParent(false);
        if (GameHost* host = GameContext::Host()) {
            host->LevelEnd();
        }
    }
}

// ---- SceneLayer

void SceneLayer::InitSelf() {
    objects.clear();
    if (temp.IsEmpty()) {
        return;
    }
    auto tile = Engine::Resources::LoadTemplate(GetGameObject().GetWorld(), temp.path);
    if (!tile) {
        DLog::LogError("SceneLayer: no tile template at " + temp.path);
        return;
    }
    for (int i = 0; i < maxCount; ++i) {
        Engine::GameObject& object = tile->Instantiate();
        object.GetTransform().SetParent(&GetTransform(), true);
        object.SetName(std::to_string(i));
        // The first tile's centre sits half a tile above the bottom edge and each further one a
        // tile higher. With a bottom of -5 and a magnitude of 4 the centres are -3, 1 and 5.
        Vec3 pos = i == 0 ? Vec3{0, GameContext::Session().ScreenRect.YMin() + magnitude * 0.5f, 0}
                          : objects.back()->GetTransform().GetPosition() + Vec3{0, magnitude, 0};
        object.GetTransform().SetPosition(pos);
        objects.emplace_back(&object);
    }
}

void SceneLayer::UpdateNode(float dt) {
    Node::UpdateNode(dt);
    // Walk what exists: a layer without tiles has nothing to move.
    const std::size_t count = objects.size();
    if (count == 0) {
        return;
    }
    Vec3 step = followLevelSpeed ? moveSpeed * ((LevelSpeedBonus() + 1) * dt) : moveSpeed * dt;
    // Half a tile below the bottom edge: with a bottom of -5 and a magnitude of 4, a centre under
    // -7 is out of view.
    const float limit = GameContext::Session().ScreenRect.YMin() - magnitude * 0.5f;
    std::size_t recycled = count;
    for (std::size_t i = count; i-- > 0;) {
        Engine::GameObject* tile = objects[i].Get();
        if (!tile) {
            continue;
        }
        Engine::Transform& t = tile->GetTransform();
        Vec3 p = t.GetPosition() + step;
        t.SetPosition(p);
        if (p.y < limit) {
            // The walk runs down to 0, so the lowest index wins and at most one tile is recycled
            // per update.
            recycled = i;
        }
    }
    if (recycled < count) {
        // The tiles form a ring in which the one before the lowest is the topmost. Of three, tile
        // 0 goes on top of tile 2, and later tile 1 on top of tile 0. This waits until after the
        // walk, when the neighbour has already made this frame's step.
        std::size_t before = recycled == 0 ? count - 1 : recycled - 1;
        Engine::GameObject* prev = objects[before].Get();
        Engine::GameObject* tile = objects[recycled].Get();
        if (prev && tile) {
            tile->GetTransform().SetPosition(prev->GetTransform().GetPosition() + Vec3{0, magnitude, 0});
        }
    }
}

// ---- NpcGroup

void NpcGroup::RunGroup(NpcEvent event) {
    switch (event) {
        case NpcEvent::kill: Kill(); break;
        // Only sets the flag; UpdateNode does the moving from then on.
        case NpcEvent::run: isStartMove = true; break;
        case NpcEvent::life: break;
    }
}

void NpcGroup::UpdateNode(float dt) {
    Node::UpdateNode(dt);
    if (ChildList.empty()) {
        // An empty group leaves the tree, but its object is not destroyed here.
        RemoveFormParent(false);
    }
    if (isStartMove) {
        Engine::Transform& t = GetTransform();
        t.SetLocalPosition(t.GetLocalPosition() + selfMoveSpeed * dt);
    }
}

// ---- EffectObject

bool EffectObject::isCanDestory() const {
    if (!isWaitingDestoryed) {
        return false;
    }
    Engine::ParticleSystem* system = effect.Get();
    // An effect without a particle system has nothing to wait for and can go at once.
    return !system || !system->IsAlive();
}

void EffectObject::InitSelf() {
    if (auto* system = GetGameObject().GetComponent<Engine::ParticleSystem>()) {
        effect = Engine::Ref<Engine::ParticleSystem>(system);
    }
}

void EffectObject::AddToNode() {
    LevelRoot* level = GameContext::Session().curLevel.Get();
    if (level && level->EffectNode) {
        GetTransform().SetParent(&level->EffectNode->GetTransform(), true);
    }
}

void EffectObject::Stop() {
    if (Engine::ParticleSystem* system = effect.Get()) {
        system->Stop(true);
    }
    // isWaitingDestoryed stays set, so a stopped effect still on the level's list is collected
    // once its particles are gone.
    GetTransform().SetPosition(kParked);
    if (GetGameObject().ActiveSelf()) {
        GetGameObject().SetActive(false);
    }
    isPlaying = false;
}

void EffectObject::Play(Vec3 position) {
    // A playing effect ignores further calls; Stop has to clear the flag before it can be placed
    // anew.
    if (isPlaying) {
        return;
    }
    // Lets isCanDestory report true later; until the first Play the effect is never collected.
    isWaitingDestoryed = true;
    GetTransform().SetPosition(position);
    if (!GetGameObject().ActiveSelf()) {
        GetGameObject().SetActive(true);
    }
    if (Engine::ParticleSystem* system = effect.Get()) {
        system->Play();
    }
    if (LevelRoot* level = GameContext::Session().curLevel.Get()) {
        level->AddSceneEffect(this);
    }
    isPlaying = true;
}

void EffectObject::Kill() {
    Node::Kill();
    // Besides leaving the parent, this queues the object for destruction at the end of the frame,
    // which Node::Kill alone does not do.
    RemoveFormParent(true);
}
