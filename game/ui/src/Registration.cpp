/*
 * Ties the sprite list and the demo screen to the names that templates use.
 */
#include "game/ui/SpriteArray.h"
#include "game/ui/UIDemo.h"
#include "game/ui/UIRegistration.h"

void RegisterUIComponents(Engine::ComponentRegistry& registry) {
    registry.Register<SpriteArray>("SpriteArray").Field("sprites", &SpriteArray::sprites);
    RegisterUIScreen<UIDemo>(registry, "UIDemo");
}
