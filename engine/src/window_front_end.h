#pragma once
// The window front end: an SDL2 window that shows the frame and feeds touch input.

#include <memory>

#include <engine/runtime.h>

namespace Engine {

std::unique_ptr<FrontEnd> CreateWindowFrontEnd(const RuntimeOptions& options);

}  // namespace Engine
