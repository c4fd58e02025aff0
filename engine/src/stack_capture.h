#pragma once
// What each platform's stack capture gives the common part (stack_trace.cpp): the frames
// behind captured addresses, as the platform looks them up.

#include <cstdint>
#include <vector>

#include <engine/stack_trace.h>

namespace Engine::detail {

// One frame per address, in order, each with its address set.
std::vector<StackFrame> LookUpFrames(const std::vector<std::uintptr_t>& addresses);

}  // namespace Engine::detail
