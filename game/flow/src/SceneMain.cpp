/*
 * Runs the game from the home screen through levels, deaths, revives and adverts, with one
 * controller per world that static functions look up through the world's Slot. LogicUpdate drives
 * each frame: it releases a stuck ad, carries out queued revives and kills, then moves the level
 * and the player. Level and actor nodes answer back through Host, which also holds the session.
 * Two pauses exist side by side: IsPause belongs to the flow (home, death), while GamePause
 * belongs to the panel and full-screen ads and stops the whole update. A death runs from
 * PlayerDead through a short beat to the revive screen, then from ReLife to DoRelife on a later
 * frame.
 */
#include "game/flow/SceneMain.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <corvantis/assets/PlayAudioManager.h>
#include <corvantis/core/DLog.h>
#include <corvantis/core/UpdateManagers.h>
#include <engine/audio.h>
#include <engine/display.h>
#include <engine/physics.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/resources.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <platform/ads.h>
#include <platform/native_bridge.h>

#include "game/actors/Friendly.h"
#include "game/actors/HitEffects.h"
#include "game/boot/AppSetting.h"
#include "game/boot/StartApp.h"
#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"
#include "game/data/Upgrades.h"
#include "game/flow/GamePause.h"
#include "game/level/Helper.h"
#include "game/services/SDKTool.h"
#include "game/services/TesselAdmobManager.h"
#include "game/ui/UIManager.h"

using ScriptProject::Config::LevelGroupConfig;
using SDKToolSpace::EventLevelType;

namespace {
// How long a shake lasts; it fades out over that time from 26 design points at strength 1.
constexpr float kShakeSeconds = 0.45f;
// The plane's explosion plays this long before the revive screen opens.
constexpr float kDeathBeatSeconds = 0.7f;
}  // namespace

// ---- NodeTable

bool NodeTable::Contains(Engine::InstanceId id) const {
    // Nodes are compared by instance id, so an entry can still be found or removed when its
    // reference no longer yields a node.
    return std::any_of(mEntries.begin(), mEntries.end(), [id](const auto& e) { return e.first == id; });
}

// Null and duplicates are ignored. Entries stay in the order they were added, and the kill loops
// walk that order backwards.
void NodeTable::Add(Node* node) {
    if (node && !Contains(node->GetInstanceId())) {
        mEntries.emplace_back(node->GetInstanceId(), Engine::Ref<Node>(node));
    }
}

// An absent id is no error, so callers remove without asking first.
bool NodeTable::Remove(Engine::InstanceId id) {
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [id](const auto& e) { return e.first == id; });
    if (it == mEntries.end()) {
        return false;
    }
    mEntries.erase(it);
    return true;
}

// ---- the host the level and actor nodes talk to

class SceneMain::Host final : public GameHost {
public:
    // The controller owns its host and drops it in Teardown, which is what keeps this reference
    // valid.
    explicit Host(SceneMain& main) : mMain(main) {}
    // These five go to static functions that find the controller of the current world and do
    // nothing when there is none.
    void AddWaitKill(Node* node) override { SceneMain::AddWaitKill(node); }
    void AddToInSceneList(Node* node) override { SceneMain::AddToInSceneList(node); }
    void RemoveFromSceneList(Node* node) override { SceneMain::RemoveFromSceneList(node); }
    void LevelEnd() override { SceneMain::LevelEnd(); }
    void PlayerDead() override { SceneMain::PlayerDead(); }
    void ShowPowerAdd(int value) override {
        if (mMain.onShowPowerAdd) {
            mMain.onShowPowerAdd(value);
        }
    }
    void ShowSpeedAdd(int value) override {
        if (mMain.onShowSpeedAdd) {
            mMain.onShowSpeedAdd(value);
        }
    }
    void PowerUpTaken(int kind) override {
        if (mMain.onPowerUpTaken) {
            mMain.onPowerUpTaken(kind);
        }
    }
    void PlaySound(const std::string& clip, const std::string& group) override {
        // The listener is told before the clip is loaded, so it hears of a sound even when the
        // clip is missing. Group "hit" with clip "a" is reported as "hit:a"; without a group it is
        // just "a".
        if (mMain.onSoundPlayed) {
            mMain.onSoundPlayed(group.empty() ? clip : group + ":" + clip);
        }
        Engine::AudioClipRef loaded = Engine::AudioClip::Load(clip);
        if (!loaded) {
            return;
        }
        if (group.empty()) {
            Corvantis::PlayAudioManager::PlaySound(loaded);
        } else {
            Corvantis::PlayAudioManager::PlaySoundByGroup(group, loaded);
        }
    }
    void CoinCollected(Engine::Vec3 world) override {
        if (mMain.onCoinCollected) {
            mMain.onCoinCollected(world);
        }
    }
    // Restarts the time but keeps the greater strength: a 0.3 shake during a 1.0 shake stays at
    // 1.0. ApplyShake sets the strength back to 0 at the end.
    void ShakeScreen(float strength) override {
        mMain.mShakeTimer = kShakeSeconds;
        mMain.mShakeStrength = std::max(mMain.mShakeStrength, strength);
    }
    // Takes the camera's shake out of the result, so a finger held still does not seem to move.
    // With the rest position at x 0 and the camera shaken to 10, a converted x of 110 comes back
    // as 100.
    Engine::Vec3 ScreenToWorld(Engine::Vec2 screen) override {
        if (Engine::Camera* camera = SceneMain::MainCamera()) {
            Engine::Vec3 p = camera->ScreenToWorldPoint({screen.x, screen.y, 0});
            return {p.x - (camera->GetTransform().GetPosition().x - mMain.mCameraRest.x),
                    p.y - (camera->GetTransform().GetPosition().y - mMain.mCameraRest.y), 0};
        }
        return GameHost::ScreenToWorld(screen);
    }

private:
    SceneMain& mMain;
};

// What the world keeps of its controller.
struct SceneMain::Slot {
    Slot() = default;
    // The controller keeps the address of this object, and the destructor writes through the
    // pointer below; a copy would break that pairing.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    // Slot and controller point at each other, and whichever goes first clears the other's
    // pointer. Here the world goes first, so a later Teardown must not write into the freed slot.
    ~Slot() {
        if (main) {
            main->mSlot = nullptr;
        }
    }
    SceneMain* main = nullptr;
};

namespace {

// Past its own time an ad gets this long to close before the game goes on without it.
constexpr double kAdCloseGrace = 2.0;

// How long a full-screen ad of a kind may cover the game before its close counts as lost.
double AdAllowedSeconds(Platform::Ads::AdKind kind) {
    // The duration of the ad now showing wins; the kind matters just for the fallback to the
    // settings. An ad of 5 seconds is allowed 7.
    Platform::Ads::ShowingAd showing;
    double allowed = 0;
    if (Platform::Ads::Simulator::GetShowing(showing)) {
        allowed = showing.duration;
    } else {
        Platform::Ads::SimulatorSettings settings = Platform::Ads::Simulator::Settings();
        allowed = kind == Platform::Ads::AdKind::RewardedVideo ? settings.videoSeconds : settings.interstitialSeconds;
    }
    return allowed + kAdCloseGrace;
}

void ShowScreen(const char* name, bool addStack = false) { UIManager::Show(name, addStack); }

// The music voice's loops and the flow's cues (clips under Sounds/, made by the content's
// synthesiser). The audio manager's volume, which the sound switch sets, covers them.
constexpr const char* kHomeMusic = "Sounds/music_home";
constexpr const char* kLevelMusic = "Sounds/music_level";
constexpr const char* kLevelClearCue = "Sounds/fanfare";
constexpr const char* kShotDownCue = "Sounds/sting";

void PlayMusic(const char* clip) {
    // When the clip cannot be loaded, the manager is not called and the music stays as it was.
    if (Engine::AudioClipRef loaded = Engine::AudioClip::Load(clip)) {
        Corvantis::PlayAudioManager::PlayMusic(loaded);
    }
}

// Goes through the host so that onSoundPlayed hears cues too.
void PlayCue(const char* clip) {
    if (GameHost* host = GameContext::Host()) {
        host->PlaySound(clip, "");
    }
}

// Counts an event of the controller's run; nothing without a controller.
void CountIn(int SceneMainCounters::*field) {
    if (SceneMain* main = SceneMain::Main()) {
        ++(main->counters.*field);
    }
}

}  // namespace

// Null before a controller exists and after its Teardown, so callers must test the result. The
// answer depends on which world is current.
SceneMain* SceneMain::Main() {
    Slot* slot = Engine::World::Current().FindOwned<Slot>();
    return slot ? slot->main : nullptr;
}

Engine::Camera* SceneMain::MainCamera() {
    SceneMain* main = Main();
    return main ? main->mCamera.Get() : nullptr;
}

double SceneMain::LastAdTime() {
    SceneMain* main = Main();
    return main ? main->mLastAdTime : 0;
}

double SceneMain::LastMaxVideoTime() {
    SceneMain* main = Main();
    return main ? main->mLastMaxVideoTime : 0;
}

// ---- creation

SceneMain::SceneMain(Engine::World& world, Size /*devSize*/) : mWorld(world) {
    // Own gives the world's slot, which may still be there from an earlier controller; Teardown
    // emptied it for this one.
    Slot& slot = world.Own<Slot>();
    // A second controller stays a shell without host, slot or frame callback. The destructor knows
    // it by the missing host and leaves the first controller's state alone.
    if (slot.main) {
        DLog::LogError("SceneMain 只可创建一次。请使用 SceneMain.Main获取。");
        return;
    }
    // Set before the start-up runs, because the level it creates calls ShowAD, which finds the
    // controller through Main. The host must exist by then as well, since Session lives in it.
    slot.main = this;
    mSlot = &slot;
    mHost = std::make_unique<Host>(*this);
    // The controller's world is current while it starts: the nodes it makes reach it.
    Engine::World::Scope scope(world);
    GameContext::Install(mHost.get());
    try {
        InitMain();
        InitScene();
    } catch (...) {
        // No destructor runs for a constructor that throws: whatever the start-up left
        // behind (the frame callback on this object, the game root, the shared pointers)
        // must go now, or the next frame reaches freed memory.
        Teardown(true);
        throw;
    }
    // The frame callback holds this object, so it is registered only once the object is whole.
    updateObject = std::make_shared<Corvantis::UpdateSpace::UpdateObject>("SceneMain", [this] { LogicUpdate(); });
    updateObject->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegUpdate(updateObject);
    // The first level is already built but stands still behind the home screen until StartLevel
    // lifts this.
    PauseUpdate(true);
    ShowScreen("UIMain", true);
    PlayMusic(kHomeMusic);
}

SceneMain::~SceneMain() {
    if (mHost) {
        Teardown(false);
    }
}

// The order matters: first the frame callback, so no further update reaches this object, then the
// scene, which is found through the session, then the host that owns the session, and last the
// slot. A normal destruction passes false and leaves the level and root in place.
void SceneMain::Teardown(bool destroyScene) {
    if (updateObject) {
        updateObject->Dispose();
        updateObject.reset();
    }
    if (destroyScene) {
        ClearLevel();
        // Null when the start-up failed before the root was made.
        if (Engine::GameObject* root = Session().gameRoot.Get()) {
            root->GetScene().Destroy(root);
        }
        Session().gameRoot.Reset();
        mCamera.Reset();
    }
    // The host leaves its world with it; the slot is left for the next controller.
    mHost.reset();
    // From here on Main returns null, so an ad event that still arrives finds no controller to act
    // on.
    if (mSlot) {
        mSlot->main = nullptr;
        mSlot = nullptr;
    }
}

// The full-screen ad covering the game: when it opened and how long it may stay. A close
// that never comes must not keep the game paused for ever.
void SceneMain::CoverByAd(double allowed) {
    // Uses the real clock: the hold below sets the time scale to 0, so on game time the allowed
    // seconds would never pass.
    if (SceneMain* main = Main()) {
        main->mAdCover = AdCover{Engine::Time::RealTimeSinceStartup(main->mWorld), allowed};
    }
    GamePause::Hold(PauseReason::FullScreenAd, true);
}

// May run twice for one ad, once from ReleaseStuckAd and once from a late close; the second call
// finds nothing to clear, and the time scale is not touched again.
void SceneMain::UncoverByAd() {
    if (SceneMain* main = Main()) {
        main->mAdCover.reset();
    }
    GamePause::Hold(PauseReason::FullScreenAd, false);
}

// An ad whose close event is lost: once its time is up the game resumes, and says so.
void SceneMain::ReleaseStuckAd() {
    // Both tests are needed: closing the pause panel drops the ad's hold without clearing
    // mAdCover, and such a leftover has nothing to release.
    if (!mAdCover || !GamePause::IsHeld(PauseReason::FullScreenAd)) {
        return;
    }
    // For an ad opened at 100 with 7 seconds allowed, the first frame at 107 or later lets the
    // game go on.
    double held = Engine::Time::RealTimeSinceStartup(mWorld) - mAdCover->openedAt;
    if (held < mAdCover->allowed) {
        return;
    }
    const double allowed = mAdCover->allowed;
    // Straight to the platform log: the game's own log keeps only errors by default.
    Engine::PlatformLog::Write(Engine::LogCategory::Warning, "SceneMain: the full-screen ad did not close within " +
                                                                 std::to_string(static_cast<int>(allowed)) +
                                                                 " s; the game goes on without its close");
    UncoverByAd();
}

// Needs a host, so it must not be called on a rejected second controller or after Teardown.
GameSession& SceneMain::Session() { return mHost->Session(); }

void SceneMain::InitMain() {
    // Several later steps read what earlier ones set: the start position uses ScreenRect, the
    // invincible time comes from AppSetting after its Init, and InitScene adds the upgrades loaded
    // here.
    RegisterGameComponents(mWorld.GetRegistry());
    // One physics step per 60 Hz frame, so contacts line up with logic updates.
    Engine::Time::SetFixedDeltaTime(mWorld, 1.0f / 60.0f);
    if (Engine::Runtime* runtime = mWorld.GetRuntime()) {
        Engine::Physics2D::Install(*runtime);
    }
    // Blocks, bullets, carriers and event points never need to meet their own kind.
    Engine::Physics2D::ResetLayerCollisions(mWorld);
    using L = CollisionLayer;
    // Of these pairs, bullet with bullet is the one the next loop does not cover. Pairs that none
    // of the three loops name keep what the reset gave them.
    for (L layer : {L::block, L::coin, L::bullet, L::carrier, L::eventPoint}) {
        Engine::Physics2D::SetLayerCollision(mWorld, LayerIndex(layer), LayerIndex(layer), false);
    }
    // Nor do the things the level scrolls meet each other.
    for (L a : {L::block, L::coin, L::carrier, L::eventPoint}) {
        for (L b : {L::block, L::coin, L::carrier, L::eventPoint}) {
            Engine::Physics2D::SetLayerCollision(mWorld, LayerIndex(a), LayerIndex(b), false);
        }
    }
    // Bullets meet blocks and coins only.
    for (L other : {L::carrier, L::eventPoint}) {
        Engine::Physics2D::SetLayerCollision(mWorld, LayerIndex(L::bullet), LayerIndex(other), false);
    }
    // The function captures nothing, so it does not depend on this controller staying alive.
    DeviceTool::SetVibrator([](int ms) {
        Platform::NativeBridge::CurrentActivity().Call("SetVibrator", {Platform::Boxed(std::int32_t(ms))});
    });

    mPlayer = std::make_unique<PlayerObject>();
    // The session gets a plain pointer; mPlayer remains the owner.
    Session().player = mPlayer.get();
    Engine::GameObject* root = Engine::Resources::Instantiate(mWorld, "GameRoot");
    if (!root) {
        DLog::LogError("SceneMain: no GameRoot template");
        // The substitute is an empty object without a Camera child, so mCamera stays empty and the
        // fixed ScreenRect below applies.
        root = &mWorld.GetScene().CreateGameObject("GameRoot");
    }
    root->SetName("GameRoot");
    mWorld.GetScene().SurviveSceneChange(*root);
    Session().gameRoot = Engine::Ref<Engine::GameObject>(root);
    mCamera.Reset();
    if (Engine::Transform* cameraObject = root->GetTransform().Find("Camera")) {
        if (auto* camera = cameraObject->GetGameObject().GetComponent<Engine::Camera>()) {
            mCamera = Engine::Ref<Engine::Camera>(camera);
            // Read once. ApplyShake places the camera relative to this point and
            // Host::ScreenToWorld measures the shake against it, so code that moves the camera for
            // good has to update it too.
            mCameraRest = cameraObject->GetPosition();
        }
    }
    if (Engine::Camera* camera = mCamera.Get()) {
        const auto& display = Engine::Display::Current();
        Engine::Vec3 p0 = camera->ScreenToWorldPoint({0, 0, 0});
        Engine::Vec3 p1 =
            camera->ScreenToWorldPoint({static_cast<float>(display.width), static_cast<float>(display.height) + 2, 0});
        // Position and size in world units, from two opposite corners of the display; the top
        // corner lies 2 pixels beyond the display's height.
        Session().ScreenRect = {p0.x, p0.y, p1.x - p0.x, p1.y - p0.y};
    } else {
        DLog::LogError("SceneMain: the game root has no Camera");
        Session().ScreenRect = {-360, -640, 720, 1282};
    }
    // Centred, 200 above the lower edge: with the fallback rectangle that is -640 + 200 = -440.
    Session().PlayerStartPostion = {0, Session().ScreenRect.YMin() + 200, 0};
    InitADSDK();
    AppSetting::Init();
    PlayerObject::relifeInvincibleTime = AppSetting::relifeInvincibleTime;
    PlayerInfo::Load();
    Upgrades::Load();
    Corvantis::PlayAudioManager::AddAudioSoundGroup(bulletHitGroup, false);
    Corvantis::PlayAudioManager::AddAudioSoundGroup(playerHit, false);
}

void SceneMain::InitScene() {
    // The plane comes before the upgrades because they are added on top of its figures.
    mPlayer->LoadPlane();
    ApplyUpgrades();
    CreatLevel(false);
    mPlayer->Run();
}

// Adds and does not set, so it must run exactly once after each fresh start of the figures: after
// LoadPlane here and after RestPlayer in ReloadLevel. A second call would count the bonuses twice.
void SceneMain::ApplyUpgrades() {
    // A run starts from the plane's own figures plus what the hangar's upgrades add.
    mPlayer->AddAttackPower(Upgrades::PowerBonus());
    mPlayer->AddAttackSpeed(Upgrades::RateBonus());
}

// Adds the step of the one level just bought, as ApplyUpgrades has already added the earlier ones.
// Other kinds change nothing on the plane; the coin bonus, for example, is worked out in LevelEnd.
void SceneMain::UpgradeBought(UpgradeKind kind) {
    SceneMain* const main = Main();
    if (!main) {
        return;
    }
    if (kind == UpgradeKind::firePower) {
        main->mPlayer->AddAttackPower(Upgrades::kPowerPerLevel);
    } else if (kind == UpgradeKind::fireRate) {
        main->mPlayer->AddAttackSpeed(Upgrades::kRatePerLevel);
    }
}

// Sets the flow's own flag and leaves the time scale alone, which is why the shake and the death
// beat still play while it is on.
void SceneMain::PauseUpdate(bool pause) {
    if (SceneMain* main = Main()) {
        main->IsPause = pause;
    }
}

// ---- level flow

void SceneMain::ClearLevel() {
    if (LevelRoot* level = Session().curLevel.Get()) {
        mWorld.GetScene().Destroy(&level->GetGameObject());
    }
    Session().curLevel.Reset();
}

// The session knows the level before Init runs, so code called from Init can already find it
// there. Every level built is also a chance for an interstitial, which IsAdReady grants or
// refuses.
void SceneMain::CreatLevel(bool /*autoStart*/) {
    ClearLevel();
    Engine::Transform* root = Session().gameRoot ? &Session().gameRoot->GetTransform() : nullptr;
    Engine::GameObject& object = mWorld.GetScene().CreateGameObject("", root);
    object.GetTransform().SetAsFirstSibling();
    LevelRoot& level = object.AddComponent<LevelRoot>();
    Session().curLevel = Engine::Ref<LevelRoot>(&level);
    level.Init();
    ShowAD();
}

void SceneMain::LoadLevel(bool /*showMain*/) {
    SceneMain* const main = Main();
    if (!main) {
        return;
    }
    // Both tables are emptied before the old level goes, so none of its nodes is killed or counted
    // in the new one.
    main->WaitKillNode.Clear();
    main->InSceneNpcs.Clear();
    main->CreatLevel(false);
}

void SceneMain::StartLevel() {
    SceneMain* const main = Main();
    SDKTool::EventLevel(PlayerInfo::curLevel, EventLevelType::enter,
                        "enter=" + std::to_string(static_cast<int>(EventLevelType::enter)));
    CountIn(&Counters::levelsStarted);
    if (main) {
        // The mark from which LevelEnd measures what the level earned.
        main->levelGoldStart = PlayerInfo::gold;
    }
    PlayMusic(kLevelMusic);
    PauseUpdate(false);
}

void SceneMain::LevelEnd() {
    SceneMain* const main = Main();
    if (!main) {
        return;
    }
    PlayerInfo::maxSor = std::max(PlayerInfo::maxSor, PlayerInfo::curSor);
    PlayerInfo::winCount += 1;
    // The gold the level brought (gold revives paid in it count as earned), and the coin
    // value upgrade's share of it on top.
    main->levelGoldEarned = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(PlayerInfo::gold) - main->levelGoldStart + main->levelGoldSpent);
    // With 100 gold at the start, 150 now and 30 spent on revives, the level earned 150 - 100 + 30
    // = 80, and the bonus is worked out from 80. A negative result counts as 0.
    main->levelGoldBonus = Upgrades::CoinBonus(main->levelGoldEarned);
    // Added in 64 bits and capped at INT32_MAX, as the sum could overflow the 32-bit gold. Save
    // comes later, so the bonus is stored with it.
    PlayerInfo::gold = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(PlayerInfo::gold) + main->levelGoldBonus, INT32_MAX));
    main->levelGoldSpent = 0;
    PlayerInfo::ChoseAchievement();
    PlayerInfo::Save();
    UIManager::HideAll("");
    ShowScreen("UIContinue");
    PlayCue(kLevelClearCue);
    // The plane is told to wait, but IsPause is not set, so LogicUpdate keeps updating level and
    // player behind the result screen.
    if (PlayerControl* ctl = main->mPlayer->playerctl.Get()) {
        ctl->Wait();
    }
    SDKTool::EventLevel(PlayerInfo::curLevel, EventLevelType::finish,
                        "enter=" + std::to_string(static_cast<int>(EventLevelType::finish)));
    CountIn(&Counters::levelsEnded);
}

void SceneMain::GoToNextLevel(bool /*showMain*/) {
    SceneMain* const main = Main();
    if (!main) {
        return;
    }
    PlayerInfo::curLevelGroupId += 1;
    PlayerInfo::curLevel += 1;
    PlayerInfo::curLine += 1;
    const auto* groups = ConfigManager::Get<LevelGroupConfig>();
    const int count = groups ? groups->Count() : 0;
    // Past the last group the game goes back into the list while curLevel keeps rising. With 50
    // groups, id 50 becomes NewPlayerLevel, or 25 if that setting is 50 or more; with no groups it
    // becomes 0.
    if (PlayerInfo::curLevelGroupId >= count) {
        PlayerInfo::curLevelGroupId = AppSetting::NewPlayerLevel < count ? AppSetting::NewPlayerLevel : count / 2;
    }
    if (PlayerInfo::curLine > 3) {
        PlayerInfo::curLine = 3;
    }
    LoadLevel(false);
    UIManager::HideAll("");
    ShowScreen("UIIngame");
    if (PlayerControl* ctl = main->mPlayer->playerctl.Get()) {
        ctl->Run();
    }
    // Comes last: it reports the level number raised above, takes the gold mark and lets the
    // update run on the finished level.
    StartLevel();
}

void SceneMain::ReloadLevel() {
    SceneMain* const main = Main();
    if (!main) {
        return;
    }
    // The score is taken over before the run's data is reset and saved, so the stored best
    // includes this run.
    PlayerInfo::maxSor = std::max(PlayerInfo::maxSor, PlayerInfo::curSor);
    PlayerInfo::RestNoSaveData();
    PlayerInfo::Save();
    // A revive still pending would otherwise be carried out in the new run, and a death beat still
    // running could open the revive screen over the home screen.
    main->isWaitRelife = false;
    main->isDead = false;
    main->mDeathBeat = 0;
    main->levelGoldSpent = 0;
    main->mPlayer->RestPlayer();
    main->ApplyUpgrades();
    LoadLevel(false);
    PauseUpdate(true);
    UIManager::HideAll("");
    ShowScreen("UIMain");
    PlayMusic(kHomeMusic);
    main->mPlayer->Run();
    CountIn(&Counters::restarts);
}

// ---- per frame

void SceneMain::LogicUpdate() {
    // Must come before the pause test: the ad's own hold makes IsPaused true, so after the test a
    // stuck ad would never be released.
    ReleaseStuckAd();
    // Paused (the panel, a full-screen ad): nothing of the level moves, not even the queues.
    if (GamePause::IsPaused()) {
        return;
    }
    // Runs before the IsPause test because a revive is asked for while the player is dead and
    // IsPause is set.
    WaitOrder();
    const float dt = Engine::Time::DeltaTime(mWorld);
    // The shake of a death plays out while the game waits on the revive screen.
    ApplyShake(dt);
    EndDeathBeat(dt);
    if (IsPause) {
        return;
    }
    if (LevelRoot* level = Session().curLevel.Get()) {
        level->UpdateNode(dt);
    }
    mPlayer->Update(dt);
}

void SceneMain::WaitOrder() {
    if (isWaitRelife) {
        DoRelife();
    }
    if (WaitKillNode.Empty()) {
        return;
    }
    // Works on a copy, since Kill may reach AddWaitKill or the other table functions and change
    // the table during the loop.
    auto queued = WaitKillNode.Snapshot();
    for (std::size_t i = queued.size(); i-- > 0;) {
        if (Node* node = queued[i].second.Get()) {
            // Taken out before Kill, so the node no longer counts as waiting while its own code
            // runs.
            WaitKillNode.Remove(queued[i].first);
            ++counters.kills;
            node->Kill();
        }
    }
    // Drops the entries whose node no longer exists, which the loop skipped.
    WaitKillNode.Clear();
}

void SceneMain::ApplyShake(float dt) {
    Engine::Camera* camera = mCamera.Get();
    if (!camera || mShakeTimer <= 0) {
        return;
    }
    mShakeTimer -= dt;
    Engine::Vec3 offset;
    if (mShakeTimer > 0) {
        // A fixed pattern, not random: the shake must not disturb a seeded run.
        float phase = mShakeTimer * 90.0f;
        // Fades in a straight line with the time left: at strength 1 with 0.225 of 0.45 seconds to
        // go, the amount is 13.
        float amount = 26.0f * mShakeStrength * (mShakeTimer / kShakeSeconds);
        offset = {amount * std::sin(phase), amount * std::cos(phase * 1.3f), 0};
    } else {
        mShakeStrength = 0;
    }
    // On the last step no offset has been set, which puts the camera back on its rest position.
    camera->GetTransform().SetPosition(mCameraRest + offset);
}

// ---- node tables

void SceneMain::AddWaitKill(Node* node) {
    SceneMain* const main = Main();
    if (!node || !main) {
        return;
    }
    // Moves the node from one table to the other, and AddToInSceneList refuses nodes that wait
    // here, so a node sits in at most one of them. The kill itself follows in WaitOrder on a frame
    // that is not held by GamePause.
    main->WaitKillNode.Add(node);
    main->InSceneNpcs.Remove(node->GetInstanceId());
}

void SceneMain::AddToInSceneList(Node* node) {
    SceneMain* const main = Main();
    if (!node || !main) {
        return;
    }
    const auto id = node->GetInstanceId();
    if (!main->WaitKillNode.Contains(id) && !main->InSceneNpcs.Contains(id)) {
        main->InSceneNpcs.Add(node);
    }
}

void SceneMain::RemoveFromSceneList(Node* node) {
    if (SceneMain* main = Main(); node && main) {
        main->InSceneNpcs.Remove(node->GetInstanceId());
    }
}

void SceneMain::KillInSceneNpc() {
    SceneMain* const main = Main();
    if (!main || main->InSceneNpcs.Empty()) {
        return;
    }
    // A copy again, because Kill may change the table. Nodes already dead are skipped and not
    // counted.
    auto onScreen = main->InSceneNpcs.Snapshot();
    for (std::size_t i = onScreen.size(); i-- > 0;) {
        Node* node = onScreen[i].second.Get();
        if (node && !node->IsDead()) {
            CountIn(&Counters::kills);
            node->Kill();
        }
    }
    main->InSceneNpcs.Clear();
}

// ---- death and revive

void SceneMain::PlayerDead() {
    SceneMain* const main = Main();
    // Only while playing: not paused (home, already dead) and no revive pending.
    if (!main || main->IsPause || main->isDead || main->isWaitRelife) {
        return;
    }
    // Set at once, so a second hit in the same frame stops at the test above and is neither
    // counted nor played.
    main->isDead = true;
    CountIn(&Counters::deaths);
    PlayerInfo::maxSor = std::max(PlayerInfo::maxSor, PlayerInfo::curSor);
    PlayerInfo::Save();
    PauseUpdate(true);
    if (GameHost* host = GameContext::Host()) {
        host->ShakeScreen(1.0f);
    }
    PlayCue(kShotDownCue);
    // A beat for the explosion before the revive screen comes up over it.
    if (PlayerControl* ctl = main->mPlayer->playerctl.Get()) {
        HitEffects::Shatter(ctl->MeshTransform().GetPosition(), {1.0f, 0.55f, 0.2f, 1}, {110, 110});
    }
    // Counted down by EndDeathBeat, which LogicUpdate still calls while IsPause is set.
    main->mDeathBeat = kDeathBeatSeconds;
}

void SceneMain::EndDeathBeat(float dt) {
    if (mDeathBeat <= 0) {
        return;
    }
    mDeathBeat -= dt;
    // The timer crosses 0 once, so the screen opens once: 0.7 seconds is about 42 frames at 60 Hz.
    // ReloadLevel and DoRelife set the timer to 0 to cancel it.
    if (mDeathBeat <= 0 && isDead && !isWaitRelife) {
        UIManager::HideAll("");
        ShowScreen("UIRevive");
    }
}

// Records the request and counts it; DoRelife does the work from LogicUpdate. Because the pending
// flag refuses a second request, one death cannot be paid for twice. Callers should charge gold
// only when this returns true.
bool SceneMain::ReLife(RevType retype) {
    SceneMain* const main = Main();
    if (!main || !main->isDead || main->isWaitRelife) {
        DLog::LogWarning("SceneMain: a revive was asked for while none can be given");
        return false;
    }
    Relife();
    if (retype == RevType::gold) {
        // The price the caller charges next: not a loss of what the level earned.
        main->levelGoldSpent += static_cast<std::int64_t>(PlayerInfo::curGoldRev + 1) * AppSetting::minRevGold;
        // Raised after the price was computed, so the price grows by one step each time: with
        // minRevGold at 50 the first revive costs 50 and the second 100.
        PlayerInfo::curGoldRev += 1;
    } else {
        PlayerInfo::curFreeRev += 1;
    }
    return true;
}

void SceneMain::Relife() {
    if (SceneMain* main = Main()) {
        main->isWaitRelife = true;
    }
}

// Reached through WaitOrder, which LogicUpdate skips while GamePause holds. A revive won by a
// rewarded video therefore waits until the ad's hold is gone.
void SceneMain::DoRelife() {
    SceneMain* const main = Main();
    if (!main || !main->isWaitRelife) {
        return;
    }
    main->isWaitRelife = false;
    main->isDead = false;
    main->mDeathBeat = 0;
    PlayerInfo::curStackAttackPart += PlayerInfo::curReLifeAttackPart;
    float bonusValue = PlayerInfo::curReLifeAttackPart * static_cast<float>(main->mPlayer->FinalPower());
    // With a part of 0.5 and a final power of 40 the bonus is 20. Converting a float outside the
    // int range is undefined, so the value is clamped just inside it first, and NaN or infinity
    // gives 0.
    int bonus = std::isfinite(bonusValue) ? static_cast<int>(std::clamp(bonusValue, -2.0e9f, 2.0e9f)) : 0;
    main->mPlayer->AddAttackPower(bonus);
    UIManager::HideAll("");
    ShowScreen("UIIngame");
    if (main->onShowPowerAdd) {
        main->onShowPowerAdd(bonus);
    }
    main->mPlayer->ReLife();
    // Kills the nodes listed as in the scene, so the revived plane does not meet them again.
    KillInSceneNpc();
    CountIn(&Counters::revives);
    // Last, so the level moves again only after the plane and the screens are ready.
    PauseUpdate(false);
}

void SceneMain::PlayerRelife() {
    PauseUpdate(false);
    UIManager::HideAll("");
    ShowScreen("UIIngame");
}

// ---- adverts

void SceneMain::InitADSDK() {
    InitADEvent();
    // Both intervals count from the start-up, so the first interstitial and the first video have
    // to wait out their full time too.
    mLastMaxVideoTime = mLastAdTime = Engine::Time::RealTimeSinceStartup(mWorld);
    SDKTool::ShowBannerView();
}

void SceneMain::InitADEvent() {
    TesselAdmobManager* ads = TesselAdmobManager::Instance();
    mAdManager = Engine::Ref<TesselAdmobManager>(ads);
    if (!ads) {
        return;
    }
    // Builds a handler that keeps just the pointer to the name, so the name must outlive the
    // subscription; string literals do.
    auto event = [](const char* name) {
        return [name](TesselAdmobManager&, const AdEventArgs&) { SDKTool::Event(name, std::nullopt); };
    };
    auto nothing = [](TesselAdmobManager&, const AdEventArgs&) {};
    // A full-screen ad takes the screen from the game: game time stops until it closes.
    using Platform::Ads::AdKind;
    // None of these handlers captures the controller. They look it up when the event arrives, so
    // they hold no pointer that could go stale.
    auto uncover = [](TesselAdmobManager&, const AdEventArgs&) { UncoverByAd(); };
    ads->TesselAdmobInterstitialOnAdOpening.Subscribe(
        [](TesselAdmobManager&, const AdEventArgs&) { CoverByAd(AdAllowedSeconds(AdKind::Interstitial)); });
    ads->TesselAdmobInterstitialOnAdClosed.Subscribe(uncover);
    ads->TesselAdmobRewardVideoOnAdOpening.Subscribe(
        [](TesselAdmobManager&, const AdEventArgs&) { CoverByAd(AdAllowedSeconds(AdKind::RewardedVideo)); });
    ads->TesselAdmobRewardVideoOnAdClosed.Subscribe(uncover);
    ads->TesselAdmobInterstitialOnAdLoaded.Subscribe(event("AdLoaded"));
    ads->TesselAdmobInterstitialOnAdFailedToLoad.Subscribe(event("AdFailedToLoad"));
    // A second handler on the same event: the one above stops the game, this one reports the
    // event.
    ads->TesselAdmobInterstitialOnAdOpening.Subscribe(event("AdOpened"));
    ads->TesselAdmobInterstitialOnAdClosed.Subscribe(event("AdClosed"));
    ads->TesselAdmobInterstitialOnAdLeavingApplication.Subscribe(event("AdLeavingApplication"));
    ads->TesselAdmobRewardVideoOnAdLoaded.Subscribe(event("VideoLoaded"));
    ads->TesselAdmobRewardVideoOnAdFailedToLoad.Subscribe(event("VideoFailedToLoad"));
    ads->TesselAdmobRewardVideoOnAdOpening.Subscribe(event("VideoOpened"));
    ads->TesselAdmobRewardVideoOnAdStarted.Subscribe(event("VideoStarted"));
    ads->TesselAdmobRewardVideoOnAdClosed.Subscribe(event("VideoClosed"));
    ads->TesselAdmobRewardVideoOnAdRewarded.Subscribe([](TesselAdmobManager&, const AdEventArgs&) {
        SDKTool::Event("VideoRewarded", std::nullopt);
        // Refused with a warning when no player is dead or a revive is already pending; the reward
        // is then logged without any effect on the run.
        ReLife(RevType::free);
        Engine::PlatformLog::Write(Engine::LogCategory::Log, "VideoRewarded");
    });
    ads->TesselAdmobRewardVideoOnAdLeavingApplication.Subscribe(event("VideoLeftApplication"));
    ads->TesselAdmobBannerOnAdLoaded.Subscribe(nothing);
    ads->TesselAdmobBannerOnAdFailedToLoad.Subscribe(nothing);
    ads->TesselAdmobBannerOnAdOpening.Subscribe(nothing);
    ads->TesselAdmobBannerOnAdClosed.Subscribe(nothing);
    ads->TesselAdmobBannerOnAdLeavingApplication.Subscribe(nothing);
}

bool SceneMain::IsVideoReady() {
    bool loaded = SDKTool::IsRewardedVideoReady();
    DLog::Log(std::string("IsVideoReady=") + (loaded ? "True" : "False"));
    if (!loaded) {
        return false;
    }
    // Strictly more than the interval: with 30 seconds and a last video at 100, the answer turns
    // true after 130. IsAdReady already accepts the exact moment.
    return Engine::Time::RealTimeSinceStartup(Engine::World::Current()) - LastMaxVideoTime() > AppSetting::VideoMaxTime;
}

bool SceneMain::IsAdReady() {
    return SDKTool::IsInterstitialReady() && PlayerInfo::curLevel >= AppSetting::minCurLevel &&
           PlayerInfo::winCount >= AppSetting::minStackLevel &&
           Engine::Time::RealTimeSinceStartup(Engine::World::Current()) - LastAdTime() >= AppSetting::ADMaxTime;
}

bool SceneMain::ShowAD() {
    if (!IsAdReady()) {
        return false;
    }
    if (SceneMain* main = Main()) {
        // Stamped before the ad is asked for, so the interval runs from the request and not from
        // the opening. True means the ad was requested, not that it appeared.
        main->mLastAdTime = Engine::Time::RealTimeSinceStartup(main->mWorld);
    }
    SDKTool::ShowAd();
    CountIn(&Counters::adsShown);
    return true;
}

// The result says only that a video was requested; the revive comes from the rewarded event.
bool SceneMain::ShowVideo() {
    if (!IsVideoReady()) {
        return false;
    }
    if (SceneMain* main = Main()) {
        main->mLastMaxVideoTime = Engine::Time::RealTimeSinceStartup(main->mWorld);
    }
    SDKTool::ShowVideo();
    return true;
}

void InstallGameController() {
    // The pointer to void still destroys a SceneMain, as make_shared records the real type, so the
    // holder need not know the class.
    StartApp::SetGameControllerFactory([](Engine::World& world, StartApp::Size size) -> std::shared_ptr<void> {
        return std::make_shared<SceneMain>(world, SceneMain::Size{size.x, size.y});
    });
}
