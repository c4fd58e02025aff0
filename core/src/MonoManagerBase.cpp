/*
 * Ends a manager by destroying its whole game object, other components included.
 */
#include <corvantis/core/MonoManagerBase.h>

namespace Corvantis {

void MonoManagerBase::DestroyManager() { Engine::Destroy(&GetGameObject()); }

}  // namespace Corvantis
