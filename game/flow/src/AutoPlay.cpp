#include "game/flow/AutoPlay.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <corvantis/core/UpdateManagers.h>
#include <engine/input.h>
#include <engine/runtime.h>
#include <engine/world.h>

#include "game/actors/Enemy.h"
#include "game/actors/Friendly.h"
#include "game/boot/AppSetting.h"
#include "game/data/PlayerInfo.h"
#include "game/data/Upgrades.h"
#include "game/flow/SceneMain.h"
#include "game/level/LevelRoot.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"

namespace {

// Install replaces the whole object. Uninstall drops only the update, so the record and the done
// flag can still be read until the next Install.
struct State {
    AutoPlayOptions options;
    std::shared_ptr<Corvantis::UpdateSpace::UpdateObject> update;
    std::int64_t frames = 0;
    std::int64_t levelFrames = 0;
    int levelsDone = 0;
    int killsAtLevelStart = 0;
    int revivesThisRun = 0;
    bool done = false;
    bool started = false;
    // Recording and replaying.
    Replay::Run record;
    // Index of the next frame to hand out. `current` points into the replay's frame list in the
    // options, so that list must not change during the run.
    std::size_t replayFrame = 0;
    const Replay::Frame* current = nullptr;  // the replay's frame being run
    // What a watched player did: the controller's counters as last seen.
    int lastRestarts = 0;
    int lastRevives = 0;
    bool onResult = false;
    // The balance figures of the level being played.
    Engine::InstanceId hpLevel{};
    // Cleared by LevelLine, so that the level's hit points are taken again at the next start.
    bool hpTaken = false;
    std::int64_t levelHp = 0;
    double dpsSum = 0;
    std::int64_t dpsFrames = 0;
    bool wasDead = false;
    std::string deathFrames;
    bool pricesPrinted = false;
    // The pilot's reaction: a lane once chosen is held for a few frames, and the finger
    // lands a little off its centre; both drawn from the seed, apart from the game's
    // generator.
    std::uint32_t aim = 0;
    int holdFrames = 0;
    float heldX = 0;
};

// The autopilot of a run belongs to the world it plays in: a new world has none.
State& S() { return Engine::World::Current().Own<State>(); }

void Print(const std::string& line) {
    if (S().options.print) {
        S().options.print(line);
    } else {
        std::printf("%s\n", line.c_str());
        // Flushed per line, so lines already printed are not lost in the buffer if the process
        // ends abruptly.
        std::fflush(stdout);
    }
}

void Mix(std::uint64_t& h, const void* data, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        // Every caller hashes whole initialized values (ints, Vec3); the analyzer does not follow
        // the byte reads of a wider value.
        // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign)
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
}

// The plane's damage per second with the power-ups it has now.
float PlaneDps() {
    PlayerObject* player = GameContext::Session().player;
    // Shots per second are held between 1 and 30: an interval of 0.05 gives 20 shots, so power 10
    // makes 200 damage per second, while an interval of 0.01 counts as 30 shots, not 100.
    return player ? static_cast<float>(player->FinalPower()) *
                        std::clamp(1.0f / MuzzleBase::FireInterval(player->FinalSpeed()), 1.0f, 30.0f)
                  : 0.0f;
}

// The finger's target: the best lane ahead of the plane.
float ChooseLane(PlayerControl& plane, LevelRoot& level) {
    const Engine::Rect& screen = GameContext::Session().ScreenRect;
    Engine::Vec3 p = plane.MeshTransform().GetPosition();
    const float dps = PlaneDps();
    std::vector<EnemyBase*> enemies;
    level.GetGameObject().GetComponentsInChildren<EnemyBase>(enemies, false);
    std::vector<FriendlyNpcObject*> carriers;
    level.GetGameObject().GetComponentsInChildren<FriendlyNpcObject>(carriers, false);
    // Used below as units per second: a LevelMoveSpeed of 0.5 gives 540.
    const float speed = 360.0f * (1.0f + level.LevelMoveSpeed);
    // The plane's own x is the answer if the screen is too narrow for a single lane.
    float bestX = p.x;
    float bestScore = -1e30f;
    // The lanes, 24 apart, are what the pinned autoplay run follows; they stay as they are.
    // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
    for (float x = screen.XMin() + 40; x <= screen.XMax() - 40; x += 24) {
        float score = -std::fabs(x - p.x) * 0.02f;  // stay put when lanes are equal
        float firstBlockY = 1e9f;
        float firstBlockHp = 0;
        float firstBlockSpeed = speed;
        for (EnemyBase* e : enemies) {
            if (e->IsDead()) {
                continue;
            }
            Engine::Vec3 ep = e->RenderTransform().GetPosition();
            // Looks from 40 below the plane to 1100 above it, and at most 100 to each side of the
            // lane.
            if (ep.y < p.y - 40 || ep.y > p.y + 1100 || std::fabs(ep.x - x) > 100) {
                continue;
            }
            const bool block = e->GetGameObject().GetLayer() == kBlockLayer;
            // Keeps only the lowest block touching the lane, since that is the one the plane meets
            // first.
            if (block && std::fabs(ep.x - x) < 60 + 40 && ep.y < firstBlockY) {
                firstBlockY = ep.y;
                firstBlockHp = static_cast<float>(CurrentHp(*e));
                // A group on the move comes at the plane faster than the scroll.
                firstBlockSpeed = speed;
                if (const Engine::Transform* parent = e->GetTransform().GetParent()) {
                    const NpcGroup* group = parent->GetGameObject().GetComponent<NpcGroup>();
                    if (group && group->isStartMove && group->selfMoveSpeed.y < 0) {
                        // A negative y speed is downwards, so its size is added: 360 with a group
                        // at -200 closes at 560.
                        firstBlockSpeed += -group->selfMoveSpeed.y;
                    }
                }
            }
            if (!block && std::fabs(ep.x - x) < 50) {
                // Each coin in the lane adds its own 30, so a row of them outweighs the small cost
                // of moving (2 points per 100 units).
                score += 30;  // a coin
            }
        }
        for (FriendlyNpcObject* c : carriers) {
            Engine::Vec3 cp = c->GetTransform().GetPosition();
            if (!c->IsDead() && cp.y > p.y && cp.y < p.y + 900 && std::fabs(cp.x - x) < 50) {
                // A carrier is worth more than two coins.
                score += 80;
            }
        }
        // The starting value 1e9 means that no block was found in this lane.
        if (firstBlockY < 1e9f) {
            // With a block 700 above the plane and a speed of 360, the 100 units of clearance
            // leave 600 to cover, about 1.67 seconds. At 200 damage per second that is 333 damage,
            // of which 85 percent, 283, is counted on. A block with 300 hit points is therefore
            // taken as unbreakable and costs the lane 1300.
            float seconds = std::max(firstBlockY - p.y - 100, 0.0f) / firstBlockSpeed;
            float canDeal = dps * seconds;
            if (firstBlockHp > canDeal * 0.85f) {
                // The hit points are added so that, when every lane is blocked, the weakest block
                // is chosen.
                score -= 1000 + firstBlockHp;  // cannot break it in time
            } else {
                score -= firstBlockHp * 0.05f;  // weak blocks first
            }
        }
        // Strictly greater, so of equal lanes the leftmost wins.
        if (score > bestScore) {
            bestScore = score;
            bestX = x;
        }
    }
    return bestX;
}

// What a player does with gold between runs: the cheapest next upgrade level it can pay
// while keeping the price of a gold revive in hand (the first of equal prices in the
// hangar's order), or none.
std::optional<UpgradeKind> UpgradeToBuy() {
    std::optional<UpgradeKind> best;
    std::int32_t bestPrice = 0;
    for (UpgradeKind kind : Upgrades::kAll) {
        std::optional<std::int32_t> price = Upgrades::Price(kind);
        if (!price || static_cast<std::int64_t>(*price) + AppSetting::minRevGold > PlayerInfo::gold) {
            continue;
        }
        if (!best || *price < bestPrice) {
            best = kind;
            bestPrice = *price;
        }
    }
    return best;
}

// The maximum hit points of every block of the level.
std::int64_t BlockHp(LevelRoot& level) {
    std::vector<EnemyBase*> enemies;
    level.GetGameObject().GetComponentsInChildren<EnemyBase>(enemies, true);
    std::int64_t hp = 0;
    for (EnemyBase* e : enemies) {
        if (e->GetGameObject().GetLayer() == kBlockLayer) {
            // Counts maximum hit points, so damage already done does not lower the figure.
            hp += MaxHp(*e);
        }
    }
    return hp;
}

// Balance figures, taken each frame while a level is played.
void BalanceFrame(SceneMain& main, PlayerControl& plane, LevelRoot& level) {
    State& s = S();
    if (!s.pricesPrinted) {
        s.pricesPrinted = true;
        char line[160];
        std::snprintf(line, sizeof line, "prices lottery %d revive %d gold-revives %d", AppSetting::minGetSkinGold,
                      AppSetting::minRevGold, AppSetting::maxGoldRevCount);
        Print(line);
    }
    const bool playing = !main.IsPause && !main.isDead && plane.State == NodeState::normal;
    // Taken on the first playing frame after a level line, and again if the level object has
    // changed.
    if (playing && (!s.hpTaken || level.GetGameObject().GetInstanceId() != s.hpLevel)) {
        s.hpTaken = true;
        s.hpLevel = level.GetGameObject().GetInstanceId();
        s.levelHp = BlockHp(level);
    }
    if (playing) {
        // Paused and dead frames are left out, so the mean covers only time in play.
        s.dpsSum += PlaneDps();
        ++s.dpsFrames;
    }
    // Notes the frame on which the plane goes from alive to dead, not each frame it stays dead.
    // wasDead is therefore updated at the end of every call.
    if (main.isDead && !s.wasDead) {
        s.deathFrames += (s.deathFrames.empty() ? "" : ",") + std::to_string(s.levelFrames);
    }
    s.wasDead = main.isDead;
}

void LevelLine(const char* how) {
    State& s = S();
    char line[512];
    int n = std::snprintf(line, sizeof line, "level %d group %d score %d gold %d kills %d revives %d frames %" PRId64,
                          PlayerInfo::curLevel, PlayerInfo::curLevelGroupId, PlayerInfo::curSor, PlayerInfo::gold,
                          SceneMain::Main()->counters.kills - s.killsAtLevelStart, s.revivesThisRun, s.levelFrames);
    // snprintf returns the length it wanted, which can exceed the buffer, or a negative value on
    // failure. Appending without this check could start past the end and wrap the remaining size.
    if (s.options.balance && n > 0 && n < static_cast<int>(sizeof line)) {
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), " hp %" PRId64 " dps %.1f deaths %s",
                           s.levelHp, s.dpsFrames > 0 ? s.dpsSum / static_cast<double>(s.dpsFrames) : 0.0,
                           s.deathFrames.empty() ? "-" : s.deathFrames.c_str());
    }
    if (n > 0 && n < static_cast<int>(sizeof line)) {
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%s", how);
    }
    Print(line);
    // The figures restart after each line, including the one for a death, so a line covers one
    // attempt: 40 kills at its start and 55 now print as 15. The revive count is not cleared here;
    // callers do that on a restart.
    s.killsAtLevelStart = SceneMain::Main()->counters.kills;
    s.levelFrames = 0;
    s.hpTaken = false;
    s.dpsSum = 0;
    s.dpsFrames = 0;
    s.deathFrames.clear();
}

// Whether the run takes `choice` now. The autopilot decides (`live`) and, when recording,
// notes it; a replay takes what was noted at this frame; a watched player's choices are
// not the autopilot's to take.
bool Choose(Replay::Choice choice, bool live) {
    State& s = S();
    switch (s.options.mode) {
        case AutoPlayMode::Drive:
            // The choice belongs to the frame InputFrame has just added; back() needs that frame
            // to exist.
            if (live && s.options.record && !s.record.frames.empty()) {
                s.record.frames.back().choices.push_back(choice);
            }
            return live;
        case AutoPlayMode::Replay:
            // A replay ignores `live`, so it follows the record even where the autopilot would
            // decide otherwise. Without a current frame it chooses nothing.
            return s.current &&
                   std::find(s.current->choices.begin(), s.current->choices.end(), choice) != s.current->choices.end();
        case AutoPlayMode::Observe: return false;
    }
    return false;
}

void Finish() {
    State& s = S();
    s.done = true;
    char line[256];
    // A run can end before the game controller exists (a few frames, a signal at start-up):
    // its counters are then all zero.
    SceneMainCounters none{};
    const SceneMainCounters& counters = SceneMain::Main() ? SceneMain::Main()->counters : none;
    std::snprintf(line, sizeof line,
                  "summary levels %d score %d best %d gold %d kills %d deaths %d revives %d restarts %d frames %" PRId64
                  " checksum %016" PRIx64,
                  s.levelsDone, PlayerInfo::curSor, PlayerInfo::maxSor, PlayerInfo::gold, counters.kills,
                  counters.deaths, counters.revives, counters.restarts, s.frames, AutoPlay::Checksum());
    Print(line);
    Engine::Input::ReleaseFinger(Engine::World::Current(), 0);
    if (s.options.quitWhenDone) {
        if (Engine::Runtime* runtime = s.options.runtime) {
            runtime->RequestQuit(0);
        }
    }
}

// A player's run: the lines follow what the controller did (a level cleared, a revive,
// a restart after a death).
void Watch(PlayerControl& plane) {
    State& s = S();
    SceneMain* main = SceneMain::Main();
    if (!main) {
        return;
    }
    const SceneMainCounters& counters = main->counters;
    // Counted before the restart check, so a revive seen in the same frame still appears in the
    // line for the death.
    if (counters.revives > s.lastRevives) {
        ++s.revivesThisRun;
    }
    if (counters.restarts > s.lastRestarts) {
        LevelLine(" died");
        s.revivesThisRun = 0;
    }
    s.lastRevives = counters.revives;
    s.lastRestarts = counters.restarts;
    // The wait state lasts for many frames; only the change into it counts as a cleared level.
    bool onResult = plane.State == NodeState::wait;
    if (onResult && !s.onResult) {
        ++s.levelsDone;
        LevelLine("");
    }
    s.onResult = onResult;
}

}  // namespace

void AutoPlay::Install(AutoPlayOptions options) {
    // Disposes of the update of an earlier run before the state that holds it is overwritten.
    Uninstall();
    State& s = S();
    s = State{};
    s.options = std::move(options);
    if (s.options.mode == AutoPlayMode::Replay) {
        s.options.seed = s.options.replay.seed;
        s.options.levels = static_cast<int>(s.options.replay.levels);
        // A player's run is watched again as it was watched when recorded.
        s.replayFrame = 0;
    }
    s.record.seed = s.options.seed;
    // Only a driven run stores its level count. The 0 stored otherwise is what makes Frame treat a
    // replay as a watched run.
    s.record.levels = s.options.mode == AutoPlayMode::Drive ? static_cast<std::uint32_t>(s.options.levels) : 0;
    s.record.contentVersion = Replay::ContentVersion();
    s.record.save = s.options.startingSave;
    GameContext::Seed(s.options.seed);
    // Unsigned arithmetic wraps modulo 2^32, so every seed is usable: seed 7 starts the pilot at
    // 1401193488. Its draws take nothing from the game's generator.
    s.aim = s.options.seed * 2654435761u + 12345u;
    s.update = std::make_shared<Corvantis::UpdateSpace::UpdateObject>("AutoPlay", [] { Frame(); });
    s.update->SetMaxTime(0);
    Corvantis::GameUpdateManager::RegUpdate(s.update);
}

void AutoPlay::Uninstall() {
    State& s = S();
    // The check allows a call with nothing installed, as on the first Install.
    if (s.update) {
        s.update->Dispose();
        s.update.reset();
    }
}

bool AutoPlay::Done() { return S().done; }

void AutoPlay::InputFrame() {
    State& s = S();
    if (s.options.mode == AutoPlayMode::Replay) {
        const std::vector<Replay::Frame>& frames = s.options.replay.frames;
        if (s.replayFrame >= frames.size()) {
            s.current = nullptr;
            FinishNow();
            return;
        }
        s.current = &frames[s.replayFrame++];
        Engine::Input::SetPendingInput(Engine::World::Current(), s.current->input);
        return;
    }
    if (s.options.record && !s.done) {
        float step = s.options.runtime ? s.options.runtime->Options().frameTime : 1.0f / 60.0f;
        s.record.frames.push_back({step, Engine::Input::PendingInput(Engine::World::Current()), {}});
    }
}

const Replay::Run& AutoPlay::Recorded() { return S().record; }

void AutoPlay::FinishNow() {
    if (!S().done) {
        Finish();
    }
}

std::uint64_t AutoPlay::Checksum() {
    std::uint64_t h = 1469598103934665603ull;
    std::int32_t values[] = {PlayerInfo::curSor, PlayerInfo::gold, PlayerInfo::curLevel, PlayerInfo::curLevelGroupId};
    Mix(h, values, sizeof values);
    // The plane and the level's moving node are mixed in only while they exist, so two checksums
    // match only if both runs are at the same stage.
    if (PlayerObject* player = GameContext::Session().player; player && player->playerctl) {
        Engine::Vec3 p = player->playerctl->MeshTransform().GetPosition();
        Mix(h, &p, sizeof p);
    }
    if (LevelRoot* level = GameContext::Session().curLevel.Get();
        level && level->lifeLevel && level->lifeLevel->moveNode) {
        Engine::Vec3 m = level->lifeLevel->moveNode->GetTransform().GetPosition();
        Mix(h, &m, sizeof m);
    }
    return h;
}

// Presses a button of a screen that is up, as a finger would; false when the screen is
// not shown (a game without screens is driven through the controller directly).
static bool PressButton(const char* screen, const char* key, bool pressDown = false) {
    if (!UIManager::IsShow(screen)) {
        return false;
    }
    UIBase* ui = UIManager::Get<UIBase>(screen);
    if (!ui) {
        return false;
    }
    if (pressDown) {
        ui->BtnPressDown(key);
    } else {
        ui->BtnCall(key);
    }
    return true;
}

void AutoPlay::Frame() {
    State& s = S();
    SceneMain* main = SceneMain::Main();
    if (s.done || !main) {
        return;
    }
    ++s.frames;
    ++s.levelFrames;
    if (s.options.verbose && s.frames % 600 == 0) {
        char line[96];
        std::snprintf(line, sizeof line, "frame %" PRId64 " checksum %016" PRIx64, s.frames, Checksum());
        Print(line);
    }
    PlayerObject* player = GameContext::Session().player;
    PlayerControl* plane = player ? player->playerctl.Get() : nullptr;
    LevelRoot* level = GameContext::Session().curLevel.Get();
    if (!plane || !level) {
        return;
    }
    if (s.options.balance) {
        BalanceFrame(*main, *plane, *level);
    }
    if (s.options.mode == AutoPlayMode::Observe || (s.options.mode == AutoPlayMode::Replay && s.options.levels == 0)) {
        Watch(*plane);
        return;
    }
    if (main->isDead) {
        // A revive pending, or the explosion's beat before the revive screen: wait.
        if (main->isWaitRelife || !UIManager::IsShow("UIRevive")) {
            return;
        }
        // Revive with gold when the settings allow another and the gold is there; on the
        // revive screen that is its gold button, which may still refuse (its price rises).
        if (Choose(Replay::Choice::ReviveWithGold, PlayerInfo::curGoldRev < AppSetting::maxGoldRevCount &&
                                                       PlayerInfo::gold >= AppSetting::minRevGold)) {
            if (PressButton("UIRevive", "BtnGoldRevive")) {
                if (main->isWaitRelife) {
                    ++s.revivesThisRun;
                    return;
                }
            } else {
                PlayerInfo::curReLifeAttackPart = 0.2f;
                if (SceneMain::ReLife(RevType::gold)) {
                    PlayerInfo::gold -= AppSetting::minRevGold;
                    ++s.revivesThisRun;
                }
                return;
            }
        }
        if (!Choose(Replay::Choice::Restart, true)) {
            return;
        }
        LevelLine(" died");
        if (!PressButton("UIRevive", "PopBtnRestart")) {
            SceneMain::ReloadLevel();
        }
        s.revivesThisRun = 0;
        return;
    }
    if (main->IsPause) {
        // The home screen: first the upgrades a player would buy, one a frame.
        std::optional<UpgradeKind> upgrade = UpgradeToBuy();
        if (Choose(Replay::Choice::BuyUpgrade, upgrade.has_value())) {
            if (upgrade && Upgrades::Buy(*upgrade)) {
                SceneMain::UpgradeBought(*upgrade);
            }
            return;
        }
        // Then press start.
        if ((!s.started || plane->State == NodeState::normal) && Choose(Replay::Choice::Start, true)) {
            s.started = true;
            s.levelFrames = 0;
            if (!PressButton("UIMain", "BtnStart", true)) {
                SceneMain::StartLevel();
            }
        }
        return;
    }
    if (plane->State == NodeState::wait) {
        // The result screen: continue, or stop after the last level.
        if (s.levelsDone + 1 < s.options.levels && !Choose(Replay::Choice::Continue, true)) {
            return;
        }
        ++s.levelsDone;
        LevelLine("");
        if (s.levelsDone >= s.options.levels) {
            Finish();
            return;
        }
        if (!PressButton("UIContinue", "BtnContinue")) {
            SceneMain::GoToNextLevel(false);
        }
        return;
    }
    if (s.options.mode != AutoPlayMode::Drive) {
        return;  // the replay's fingers are already in place
    }
    auto draw = [&s](std::uint32_t range) {
        s.aim = s.aim * 1664525u + 1013904223u;
        return (s.aim >> 8) % range;
    };
    if (--s.holdFrames <= 0) {
        s.heldX = ChooseLane(*plane, *level) + static_cast<float>(draw(17)) - 8.0f;
        s.holdFrames = 1 + static_cast<int>(draw(3));
    }
    float x = s.heldX;
    const Engine::Rect& screen = GameContext::Session().ScreenRect;
    float screenX = (x - screen.XMin()) / screen.width * 720.0f;
    Engine::Input::PressFinger(Engine::World::Current(), 0, {screenX, 200});
}
