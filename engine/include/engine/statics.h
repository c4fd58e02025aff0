#pragma once
// The one list of resets for process-wide state. A holder of such state (a manager's
// single instance, a static holder's fields, a subsystem's settings) registers its reset
// where it is defined, once, with a static ResetHook; ResetAll puts every registered holder
// back to its start-up state, so a test needs no list of its own. Main thread only.

#include <functional>
#include <string>

namespace Engine::Statics {

// Holders reset in the order of their rank (lower first), then of registration: threads
// that call back into the program stop first, then the game's session and the managers
// that release scene objects, then services, data, and last the settings the others
// read while they go.
enum class ResetRank : int { Threads = 0, Session = 1, Services = 2, Data = 3, Settings = 4 };

void RegisterReset(std::string name, ResetRank rank, std::function<void()> reset);
void ResetAll();
// The names of the registered holders, in reset order.
std::string Describe();

struct ResetHook {
    ResetHook(const char* name, ResetRank rank, void (*reset)()) { RegisterReset(name, rank, reset); }
};

}  // namespace Engine::Statics
