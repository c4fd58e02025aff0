#pragma once
// The game's pause. While any reason holds, game time stands still (time scale 0) and the
// controller skips its logic update, so the level, the plane, bullets, the level's tweens
// and the physics steps stop where they are and go on from there once the last reason
// ends. Screens run on real time and stay alive.
//
// Reasons: the pause panel (opened by a key, the pause button or the application losing
// the screen) and a full-screen ad (an interstitial or a rewarded video), which takes the
// screen from the game as it does on a phone.
//
// The reasons are the current world's: a new world starts unpaused.

enum class PauseReason : unsigned { Panel = 1u << 0, FullScreenAd = 1u << 1 };

namespace GamePause {

void Hold(PauseReason reason, bool on);
bool IsHeld(PauseReason reason);
bool IsPaused();

// True while a level is being played: the controller exists and is not waiting on the
// home screen, a result or a revive.
bool InPlay();

// The player asks for the pause panel (Escape, P, a controller's start button, the pause
// button). Only in play; returns whether the panel is up.
bool OpenPanel();
// The panel's resume: closes it and lets time run again (an ad whose close was lost
// no longer holds it).
void ClosePanel();

// A pause key (Escape, P, a controller's start or back button): opens the panel in play,
// closes it while it is up. Two screens may see the same key press; only the first call
// of a frame counts.
void OnPauseKey();

// The application lost (true) or got back (false) the screen: the window lost its focus
// or was minimised. In play the pause panel opens and stays up until the player resumes.
void OnApplicationPause(bool paused);

// Drops every reason and restores the time scale.
void Reset();

}  // namespace GamePause
