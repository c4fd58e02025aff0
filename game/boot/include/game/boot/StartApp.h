#pragma once
// StartApp: the first component of the game, on the boot scene's start-up object. It asks
// for data-protection consent and, once given, brings the application up: log capture,
// screen and frame settings, crash reporting, the analytics and ads facade, the save-data
// version check and finally the game controller. A refusal quits 0.1 s later with the
// status kConsentRefusedExit. Afterwards it only forwards the application's pause,
// resume and quit notifications.
//
// Every start-up service step is guarded: a failing one is reported with DLog and the
// start-up goes on, so the version check and the game controller always come. A game
// controller that fails to start is reported and quits the run with status 1.

#include <cstdint>
#include <functional>
#include <memory>

#include <engine/component.h>
#include <engine/routine.h>
#include <engine/world.h>
#include <platform/signal.h>

class StartApp : public Engine::Component {
public:
    static constexpr const char* gameTable = "VersionTable";
    static constexpr const char* kObjectName = "StartApp";
    // The exit status of a run that ends because consent was refused.
    static constexpr int kConsentRefusedExit = 3;

    struct Size {
        int x = 720;
        int y = 1280;
    };

    int DataVersion = 1;
    int ScriptVersion = 1;
    int CoreVersion = 1;
    int ResVersion = 2;
    Size DevSize;
    // The game controller, owned here for the life of the application.
    std::shared_ptr<void> mScriptMain;
    bool isInit = false;

    // How InitGame builds the game controller: given the design size, it returns the
    // controller for StartApp to keep. The controller's library installs it in the current
    // world (see InstallGameController in main); without one InitGame logs an error.
    using GameControllerFactory = std::function<std::shared_ptr<void>(Engine::World& world, Size devSize)>;
    static void SetGameControllerFactory(GameControllerFactory factory);

    // Creates the boot scene's start-up object with this component.
    static StartApp& Boot();

    void onGDPRAgree(bool isAgreed);
    void InitApp();
    bool CheckVersion();
    void InitGame();
    Engine::Routine WaitInitApp();
    Engine::Routine WaitQuit();
    void UpdateGame() {}

    // The application's notifications (the engine raises them from the window's focus
    // and minimise events and when the program quits); forwarded only once InitApp has
    // run: to the SDK facade, then to the game's pause handling.
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    // What the game does when the application pauses or resumes; none by default. The
    // game flow installs it.
    using GamePauseHandler = std::function<void(bool paused)>;
    void SetGamePauseHandler(GamePauseHandler handler) { mGamePause = std::move(handler); }

    void OnCreated() override;
    void OnDestroyed() override;

private:
    // Saves what changed of the profile, when the controller loaded it (on pause and quit).
    void SaveOnLeaving();
    void InitBuglySDK();
    Platform::Signal<bool>::Token mConsentToken = 0;
    GamePauseHandler mGamePause;
};
