#pragma once
// A behaviour without members that templates attach to states of an animation player.

#include <engine/component.h>

class AnimationEvent : public Engine::Component {};
