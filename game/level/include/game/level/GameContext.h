#pragma once
// What level and actor nodes need of the game controller, without depending on it: the
// controller (SceneMain) installs itself as the host of its world and keeps the shared
// state here up to date; tests install a host of their own. The installed host, the seed
// and the stand-in session belong to the world (a slot it owns): a new world starts with
// none, and nothing installed in a world is reached after it went. Main thread only.

#include <cstdint>
#include <random>
#include <string>

#include <engine/game_object.h>
#include <engine/math.h>
#include <engine/object.h>

class Node;
class LevelRoot;
class PlayerObject;

// The state of one run of the game that level and actor nodes share: the world rectangle,
// the plane, the current level, the game root and the one generator behind all game
// randomness. Each host owns one; the controller's lives and goes with the controller.
struct GameSession {
    explicit GameSession(std::uint32_t seed) : random(seed) {}
    // The world rectangle the camera shows; yMin is the bottom edge.
    Engine::Rect ScreenRect{-360, -640, 720, 1282};
    Engine::Vec3 PlayerStartPostion{0, -440, 0};
    Engine::Ref<LevelRoot> curLevel;
    PlayerObject* player = nullptr;
    Engine::Ref<Engine::GameObject> gameRoot;
    std::mt19937 random;
};

struct GameContextSlot;

class GameHost {
public:
    virtual ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;
    // The node tables of the controller.
    virtual void AddWaitKill(Node* node) = 0;
    virtual void AddToInSceneList(Node* node) = 0;
    virtual void RemoveFromSceneList(Node* node) = 0;
    // The level group's end marker passed the bottom of the screen.
    virtual void LevelEnd() = 0;
    // An enemy hit the plane while it was not invincible.
    virtual void PlayerDead() = 0;
    // Tips of the in-game screen.
    virtual void ShowPowerAdd(int /*value*/) {}
    virtual void ShowSpeedAdd(int /*value*/) {}
    // A power-up carrier was taken (its kind: 1 power, 2 speed, 3 lines, 4 scroll, 5 shield).
    virtual void PowerUpTaken(int /*kind*/) {}
    // Plays a sound clip, in a sound group when `group` is not empty.
    virtual void PlaySound(const std::string& /*clip*/, const std::string& /*group*/) {}
    // The world point under a point of the 720 x 1280 design screen (the game camera's
    // conversion); by default a linear map onto ScreenRect.
    virtual Engine::Vec3 ScreenToWorld(Engine::Vec2 screen);
    // A short shake of the camera (strength 0..1): big kills and the plane's death.
    virtual void ShakeScreen(float /*strength*/) {}
    // A coin at this world point was taken (the display flies it to the gold count).
    virtual void CoinCollected(Engine::Vec3 /*world*/) {}

    GameSession& Session() { return mSession; }

protected:
    GameHost();

private:
    friend class GameContext;
    friend struct GameContextSlot;
    GameSession mSession;
    // The slot of the world this host is installed in: cleared from either side, by the
    // host going or by the world dropping its slot, so neither outlives the other's link.
    GameContextSlot* mInstalledIn = nullptr;
};

// The one place level and actor nodes reach the game through: the host installed in the
// current world and its session. With no host installed (a node on its own in a test), a
// detached session of the world stands in.
class GameContext {
public:
    // The host installed in the current world, or nullptr.
    static GameHost* Host();
    // Installs `host` in the current world in place of the one before (nullptr: none). A
    // host installed elsewhere leaves that world; a host that goes leaves its world.
    static void Install(GameHost* host);

    static GameSession& Session();
    // The generator of the current session, so a seed repeats a run.
    static std::mt19937& Random() { return Session().random; }
    // Seeds the current session and every session the current world makes after it.
    static void Seed(std::uint32_t seed);
    // The seed a new session of the current world starts with (7 in a new world).
    static std::uint32_t NextSeed();
    // A uniform integer in [lo, hi]; lo when the range is empty. The mapping from the
    // generator's words is the game's own (the standard distributions differ between
    // standard libraries), so a seed gives the same run on every toolchain.
    static int RandomRange(int lo, int hi);
};

inline Engine::Vec3 GameHost::ScreenToWorld(Engine::Vec2 screen) {
    const Engine::Rect& r = mSession.ScreenRect;
    return {r.XMin() + screen.x / 720.0f * r.width, r.YMin() + screen.y / 1280.0f * r.height, 0};
}
