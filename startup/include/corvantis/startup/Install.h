#pragma once
/// @file
/// The start-up of a program built on Corvantis.

#include <string>

#include <corvantis/core/GameCore.h>

namespace Engine {
class Runtime;
}

namespace Corvantis {

/// What Install puts in place. Every part is on by default; a program turns off what it
/// does without or installs itself later.
struct InstallOptions {
    /// The engine's presentation component types, so templates can name them:
    /// SpriteRenderer, Canvas, Image, Text, Button, Toggle, ScrollView, HorizontalLayout,
    /// AnimationPlayer, ParticleSystem, AudioSource, Camera.
    bool presentation = true;
    /// 2D trigger physics, stepped once per fixed step of the frame loop, and its
    /// component types BoxTrigger2D, CircleTrigger2D and RigidBody2D.
    bool physics = true;
    /// Pointer events (down, up, click, drag, enter, exit) for objects whose trigger
    /// areas lie under the first touch. Needs physics.
    bool pointerEvents = true;
    /// The script bridge: the component types that forward engine events to script
    /// classes, and the script manager the core makes from scriptType and scriptFile.
    bool scripts = true;
    /// Where script classes come from: the program's own (UseScriptType_Main, the
    /// default), or a code module named scriptFile (UseScriptType_System).
    UseScriptType scriptType = UseScriptType::UseScriptType_Main;
    std::string scriptFile;
};

/// Brings the framework up on `runtime`'s world, in the order its parts need: the
/// component types first, then the physics step and the pointer events, the script
/// bridge and the core's script manager, and last the per-frame update manager that
/// drives the framework's update lists. Call it once the runtime exists and before the
/// first template is instantiated.
///
/// Throws Engine::InvalidOperationError when the options ask for pointer events without
/// physics. Calling it again on the same runtime adds nothing twice: component types are
/// registered again, the pointer events object and the core's script manager stay the
/// ones made first.
void Install(Engine::Runtime& runtime, const InstallOptions& options = {});

}  // namespace Corvantis
