#pragma once
// SceneMain: the game controller for the life of the application. It builds the game
// root with its camera, creates the plane and the levels, and drives a level from one
// per-frame callback, LogicUpdate: a pending revive first, then the queued kills, then
// (unless paused) the level tree and the plane. It owns the level flow (start, end, next
// level, restart), the node tables, death and revive, and the advert pacing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <corvantis/core/UpdateObjects.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/world.h>

#include "game/actors/Player.h"
#include "game/data/Upgrades.h"
#include "game/level/GameContext.h"
#include "game/level/LevelRoot.h"
#include "game/level/Node.h"

namespace Engine {
class Camera;
class GameObject;
}  // namespace Engine
class TesselAdmobManager;

enum class RevType : int { free = 1, gold = 2 };

// A table from node identity to node that keeps its insertion order.
class NodeTable {
public:
    bool Contains(Engine::InstanceId id) const;
    void Add(Node* node);
    bool Remove(Engine::InstanceId id);
    void Clear() { mEntries.clear(); }
    bool Empty() const { return mEntries.empty(); }
    std::size_t Count() const { return mEntries.size(); }
    // The nodes, oldest first (handles: destroyed ones read as empty).
    std::vector<std::pair<Engine::InstanceId, Engine::Ref<Node>>> Snapshot() const { return mEntries; }

private:
    std::vector<std::pair<Engine::InstanceId, Engine::Ref<Node>>> mEntries;
};

struct SceneMainSize {
    int x = 720;
    int y = 1280;
};

// Counts of the controller's run, for tests and the headless run.
struct SceneMainCounters {
    int levelsStarted = 0;
    int levelsEnded = 0;
    int deaths = 0;
    int revives = 0;
    int restarts = 0;
    int kills = 0;
    int adsShown = 0;
};

class SceneMain {
public:
    using Size = SceneMainSize;
    using Counters = SceneMainCounters;
    static constexpr const char* bulletHitGroup = "bulletHit";
    static constexpr const char* playerHit = "playerHit";

    // Runs in `world` (the runtime's, when it has one, steps its physics).
    explicit SceneMain(Engine::World& world, Size devSize = Size{});
    ~SceneMain();
    SceneMain(const SceneMain&) = delete;
    SceneMain& operator=(const SceneMain&) = delete;

    // Statics shared with the rest of the game: the controller of the current world (one
    // world has at most one; it goes with the controller or with the world), or nullptr.
    static SceneMain* Main();
    static Engine::GameObject* GameRoot() { return GameContext::Session().gameRoot.Get(); }
    // The session of the controller's run (the level, the plane, the game root, randomness).
    GameSession& Session();
    static Engine::Camera* MainCamera();
    static LevelRoot* curLevel() { return GameContext::Session().curLevel.Get(); }
    static PlayerObject* player() { return GameContext::Session().player; }
    static const Engine::Rect& ScreenRect() { return GameContext::Session().ScreenRect; }
    static Engine::Vec3 PlayerStartPostion() { return GameContext::Session().PlayerStartPostion; }
    // When the last interstitial and the last rewarded video were shown (real seconds):
    // the current controller's, 0 with none.
    static double LastAdTime();
    static double LastMaxVideoTime();

    bool IsPause = false;
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> updateObject;
    NodeTable InSceneNpcs;
    bool isWaitRelife = false;
    NodeTable WaitKillNode;
    // The plane was destroyed and no revive or restart has followed yet.
    bool isDead = false;
    // The level's gold: held at its start, spent on gold revives in it, and at its end
    // what it brought and the coin value upgrade's share on top (the result screen's).
    std::int64_t levelGoldStart = 0;
    std::int64_t levelGoldSpent = 0;
    std::int64_t levelGoldEarned = 0;
    std::int32_t levelGoldBonus = 0;

    void InitMain();
    void InitScene();
    // Adds the hangar's fire power and fire rate upgrades to the plane (a run's start).
    void ApplyUpgrades();
    // A level of an upgrade was bought on the home screen: the plane gets it at once.
    static void UpgradeBought(UpgradeKind kind);
    static void PauseUpdate(bool pause);

    void CreatLevel(bool autoStart);
    void ClearLevel();
    static void LoadLevel(bool showMain);
    static void ReloadLevel();
    static void GoToNextLevel(bool showMain);
    static void StartLevel();
    static void LevelEnd();

    void LogicUpdate();
    void WaitOrder();

    static void AddWaitKill(Node* node);
    static void AddToInSceneList(Node* node);
    static void RemoveFromSceneList(Node* node);
    static void KillInSceneNpc();

    // Death and revive.
    static void PlayerDead();
    // Requests a revive; accepted (true) only while the plane is dead with none pending,
    // so a late reward after a restart, or a second request, changes nothing. Callers
    // charge the price only for an accepted revive.
    static bool ReLife(RevType retype);
    static void Relife();
    static void DoRelife();
    static void PlayerRelife();

    // Adverts.
    void InitADSDK();
    void InitADEvent();
    static bool IsVideoReady();
    static bool IsAdReady();
    static bool ShowAD();
    static bool ShowVideo();

    // What the in-game screen shows of a bonus ("Power +", "Speed +"); the screens set
    // these when they exist.
    std::function<void(int)> onShowPowerAdd;
    std::function<void(int)> onShowSpeedAdd;
    // A power-up carrier of a kind taken (FriendType's numbers).
    std::function<void(int)> onPowerUpTaken;
    // A coin taken at a world point.
    std::function<void(Engine::Vec3)> onCoinCollected;
    // Told of every sound the level asks for ("group:clip", or the clip alone); a seam for
    // tests, empty in the game.
    std::function<void(const std::string&)> onSoundPlayed;

    Counters counters;

private:
    class Host;
    struct Slot;
    void ApplyShake(float dt);
    // Opens the revive screen once the death's beat has passed.
    void EndDeathBeat(float dt);
    // Unregisters what the controller registered; with destroyScene also its scene objects
    // (a start-up that failed half-way).
    void Teardown(bool destroyScene);
    // A full-screen ad opened (it may stay `allowed` real seconds) or closed; one whose
    // close was lost is let go once its time is up.
    static void CoverByAd(double allowed);
    static void UncoverByAd();
    void ReleaseStuckAd();

    Engine::World& mWorld;
    // The world's slot naming this controller: cleared from either side, by the controller
    // going or by the world dropping the slot.
    Slot* mSlot = nullptr;
    std::unique_ptr<PlayerObject> mPlayer;
    std::unique_ptr<Host> mHost;
    // The run's view and adverts: the game camera, the ad manager the events came from,
    // the full-screen ad covering the game, and when the last ads were shown.
    Engine::Ref<Engine::Camera> mCamera;
    Engine::Ref<TesselAdmobManager> mAdManager;
    struct AdCover {
        double openedAt = 0;  // real seconds
        double allowed = 0;   // how long it may stay
    };
    std::optional<AdCover> mAdCover;
    double mLastAdTime = 0;
    double mLastMaxVideoTime = 0;
    float mShakeTimer = 0;
    float mShakeStrength = 0;
    float mDeathBeat = 0;  // seconds left before the revive screen
    Engine::Vec3 mCameraRest;
    std::vector<std::uint64_t> mAdTokens;
};

// Makes StartApp build this controller when consent is given.
void InstallGameController();
