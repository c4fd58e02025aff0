#pragma once
// The running game as a page's console sees it: Module.sceneObjects(name) and
// Module.guiWindows() (see page_console.cpp).

namespace Engine::detail {

// Defines the two on the page's Module; called when the page's loop starts.
void InstallPageConsole();

}  // namespace Engine::detail
