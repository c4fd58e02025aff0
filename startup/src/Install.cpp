/*
 * Sets up a runtime by carrying out, in a fixed order, the steps its options leave on.
 */
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/script/ScriptManager.h>
#include <corvantis/script/interface/BehaviourInterfaceBase.h>
#include <corvantis/startup/Install.h>
#include <engine/errors.h>
#include <engine/physics.h>
#include <engine/runtime.h>
#include <engine/ui.h>

namespace Corvantis {

void Install(Engine::Runtime& runtime, const InstallOptions& options) {
    // Checked before anything is registered, so a refused call leaves the runtime as it was.
    if (options.pointerEvents && !options.physics) {
        throw Engine::InvalidOperationError("Corvantis::Install: pointer events need physics");
    }
    Engine::ComponentRegistry& registry = runtime.GetWorld().GetRegistry();
    if (options.presentation) {
        Engine::RegisterPresentationComponents(registry);
    }
    if (options.physics) {
        Engine::Physics2D::Install(runtime);
    }
    if (options.pointerEvents) {
        Engine::Physics2D::InstallPointerEvents();
    }
    if (options.scripts) {
        ScriptInterface::RegisterComponentTypes(registry);
        Script::InstallScriptBridge();
        // An existing script manager is kept, so scriptType and scriptFile count only in the call
        // that makes it. Passing others later has no effect.
        if (!GameCore::ScriptManager()) {
            GameCore::InitGameCore(options.scriptType, options.scriptFile);
        }
    }
    // The manager's object runs the framework's update lists from the frame loop.
    GameUpdateManager::Instance();
}

}  // namespace Corvantis
