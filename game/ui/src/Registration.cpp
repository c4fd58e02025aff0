#include "game/ui/SpriteArray.h"
#include "game/ui/UIDemo.h"

void RegisterUIComponents() {
    Engine::ComponentRegistry::Get().Register<SpriteArray>("SpriteArray").Field("sprites", &SpriteArray::sprites);
    RegisterUIScreen<UIDemo>("UIDemo");
}
