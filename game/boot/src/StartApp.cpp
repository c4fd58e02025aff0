#include "game/boot/StartApp.h"

#include <string_view>

#include <corvantis/core/DLog.h>
#include <corvantis/core/LogToFile.h>
#include <corvantis/io/DataBase.h>
#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/world.h>
#include <platform/analytics.h>
#include <platform/consent.h>
#include <platform/device.h>

#include "game/data/PlayerInfo.h"
#include "game/data/ProfileCheck.h"
#include "game/services/SDKTool.h"
#include "game/services/ServiceSettings.h"

namespace {

// The factory installed in a world: a new world has none.
struct FactorySlot {
    StartApp::GameControllerFactory factory;
};

StartApp::GameControllerFactory& Factory(Engine::World& world) { return world.Own<FactorySlot>().factory; }

// Turns any exception from the step into a log entry, so the caller carries on with the next step.
template <class Step>
void Guarded(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        DLog::LogError(std::string("StartApp: ") + what + " failed: " + e.what());
    } catch (...) {
        DLog::LogError(std::string("StartApp: ") + what + " failed");
    }
}

}  // namespace

void StartApp::SetGameControllerFactory(GameControllerFactory factory) {
    Factory(Engine::World::Current()) = std::move(factory);
}

StartApp& StartApp::Boot() {
    Engine::GameObject& object = Engine::World::Current().GetScene().CreateGameObject(kObjectName);
    return object.AddComponent<StartApp>();
}

void StartApp::OnCreated() {
    // Before the data store is first used: it then tells a damaged profile from a sound one.
    ProfileCheck::Install();
    GetGameObject().GetScene().SurviveSceneChange(GetGameObject());
    Platform::TesselGDPRUtils::Initialize();
    Engine::Ref<StartApp> self(this);
    mConsentToken = Platform::TesselGDPRUtils::onGDPRAgreeEvent().Subscribe([self](bool agreed) {
        if (StartApp* app = self.Get()) {
            app->onGDPRAgree(agreed);
        }
    });
    Platform::TesselGDPRUtils* bridge = Platform::TesselGDPRUtils::Instance();
    bridge->showGDPRDialog(bridge->GetGameObject().GetName());
}

void StartApp::OnDestroyed() { Platform::TesselGDPRUtils::onGDPRAgreeEvent().Unsubscribe(mConsentToken); }

void StartApp::onGDPRAgree(bool isAgreed) {
    if (isAgreed) {
        StartRoutine(WaitInitApp());
    } else {
        StartRoutine(WaitQuit());
    }
}

Engine::Routine StartApp::WaitInitApp() {
    co_await Engine::WaitSeconds{0.1f};
    InitApp();
}

Engine::Routine StartApp::WaitQuit() {
    co_await Engine::WaitSeconds{0.1f};
    if (Engine::Runtime* runtime = GetGameObject().GetWorld().GetRuntime()) {
        runtime->RequestQuit(kConsentRefusedExit);
    }
}

void StartApp::InitApp() {
    if (isInit) {
        return;
    }
    // Set before the steps run, so a second consent answer does not repeat them.
    isInit = true;
    Guarded("log capture", [] { LogToFile::InitLogCallback(); });
    DLog::SetMinLogType(DLogType::Error);
    Engine::Display::SetResolution(DevSize.x, DevSize.y, true, 60);
    Engine::Display::SetQualityLevel(2);
    Engine::Display::SetTargetFrameRate(60);
    Guarded("the crash reporter", [this] { InitBuglySDK(); });
    Guarded("the analytics and ads facade", [this] {
        // The facade can fail in two ways: a false result is logged here, an exception by Guarded.
        if (!SDKTool::InitSDK(GetGameObject())) {
            DLog::LogError("StartApp: a service of the analytics and ads facade did not start");
        }
    });
    Guarded("the AppInit event", [] { SDKTool::Event("AppInit", ""); });
    Guarded("the save-data version check", [this] { CheckVersion(); });
    // Without its controller the game cannot run: a failing one ends the program with an
    // error status instead of leaving a boot scene that never starts.
    try {
        InitGame();
    } catch (...) {
        std::string reason;
        try {
            // Rethrows the exception being handled, so that the inner handlers can sort it by type
            // and get its message.
            throw;
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
            reason = "unknown error";
        }
        DLog::LogError("StartApp: the game cannot start: the game controller failed: " + reason);
        if (Engine::Runtime* runtime = GetGameObject().GetWorld().GetRuntime()) {
            runtime->RequestQuit(1);
        }
    }
}

void StartApp::InitBuglySDK() {
    Platform::CrashReporter::ConfigAutoQuitApplication(false);
    Platform::CrashReporter::InitWithAppId(ServiceSettings::Get().crashAppId);
    Platform::CrashReporter::EnableExceptionHandler();
    Platform::CrashReporter::SetUserId(Platform::Device::UniqueIdentifier());
}

static_assert(std::string_view(StartApp::gameTable) == ProfileCheck::kVersionTable);

bool StartApp::CheckVersion() {
    using Corvantis::Data::DataBase;
    DataBase& store = DataBase::Data();
    std::shared_ptr<Corvantis::Data::DataTable> table = store.Get(gameTable);
    if (!table || !ProfileCheck::VersionProblem(store).empty()) {
        // A fresh profile gets its version; one the store could not load sound (neither the
        // save nor its previous copy) keeps what was read of it, with the version set
        // again: its damaged file is kept aside at the save below, and clearing would turn
        // a flipped bit into a lost profile.
        bool fresh = store.Tables().empty();
        if (!fresh) {
            DLog::LogError("StartApp: the save data's version is damaged; the profile is kept and its version set to " +
                           std::to_string(DataVersion));
        }
        store.AddTable(gameTable)->Attribut().SetValue(ProfileCheck::kVersionKey, std::int32_t{DataVersion});
        store.Save();
        return true;
    }
    std::int32_t stored = table->TryGetAttribute<std::int32_t>(ProfileCheck::kVersionKey, std::nullopt);
    if (stored >= DataVersion) {
        store.Save();  // writes only what changed: a damaged file replaced, nothing otherwise
        return true;
    }
    // Data of an older version is not read by this one.
    store.Clear();
    store.AddFromTable(table);
    table->Attribut().SetValue(ProfileCheck::kVersionKey, std::int32_t{DataVersion});
    store.Save();
    return true;
}

void StartApp::InitGame() {
    Engine::World& world = GetGameObject().GetWorld();
    const GameControllerFactory& factory = Factory(world);
    if (!factory) {
        DLog::LogError("StartApp: no game controller is installed; the game cannot start");
        return;
    }
    // A copy: the controller may install another factory while it starts.
    GameControllerFactory make = factory;
    mScriptMain = make(world, DevSize);
}

void StartApp::OnApplicationPause(bool paused) {
    if (!isInit) {
        return;
    }
    if (paused) {
        // A paused application may never be resumed nor told it quits: a phone ends apps
        // in the background, and a page's tab is closed without a quit. What changed goes
        // to the file now, as on quit (a save equal to the file writes nothing).
        SaveOnLeaving();
        SDKTool::OnPause();
    } else {
        SDKTool::onResume();
    }
    if (mGamePause) {
        mGamePause(paused);
    }
}

void StartApp::SaveOnLeaving() {
    // The controller loaded the profile: what changed since the last save (a choice, the
    // gold of a level cut short) goes to the file. Without one the profile was never read,
    // and saving would write defaults over the player's file.
    if (mScriptMain) {
        Guarded("the save on leaving", [] { PlayerInfo::Save(); });
    }
}

void StartApp::OnApplicationQuit() {
    if (!isInit) {
        return;
    }
    SaveOnLeaving();
    SDKTool::OnQuite();
}
