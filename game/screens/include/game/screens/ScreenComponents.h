#pragma once
// Registers the game's screens (UIMain, UIIngame, UIInfo, UIRevive, UIContinue, UIGotInfo,
// UISkin) and UUICenterOnChild with the component registry, so the templates under "UI/"
// can use them. Safe to call more than once.

#include <engine/fwd.h>

void RegisterScreenComponents(Engine::ComponentRegistry& registry);
