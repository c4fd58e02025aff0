#pragma once
// The window front end: an SDL2 window that shows the frame and feeds touch input.
// Declared publicly in <engine/window.h>; the runtime includes this header.

#include <engine/window.h>
