// The fuzzers' core: one for the whole process, since a fuzzer makes no engine world.
#include <corvantis/core/GameCore.h>

namespace Corvantis {

GameCore& GameCore::Core() {
    static GameCore core;
    return core;
}

void GameCore::ResetForTests() {}

}  // namespace Corvantis
