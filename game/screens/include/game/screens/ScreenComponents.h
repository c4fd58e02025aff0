#pragma once
// Registers the game's screens (UIMain, UIIngame, UIInfo, UIRevive, UIContinue, UIGotInfo,
// UISkin) and UUICenterOnChild with the component registry, so the templates under "UI/"
// can use them. Safe to call more than once.

void RegisterScreenComponents();
