#pragma once
// A keyed list of sprites set in a template (the item icon list "prefab/icon/itemIconSprites"
// among them): screens look sprites up by name.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/fwd.h>
#include <engine/sprite.h>

class SpriteArray : public Engine::Component {
public:
    std::vector<Engine::SpriteRef> sprites;

    // Builds the map on first use; the first sprite of a name wins, later ones are logged.
    void Init();
    // The sprite of that name, or nullptr.
    Engine::SpriteRef Item(const std::string& name);
    Engine::SpriteRef operator[](const std::string& name) { return Item(name); }

    void OnDestroyed() override;

private:
    std::optional<std::map<std::string, Engine::SpriteRef>> spdic;
};

// Registers SpriteArray and the demo screen UIDemo for templates.
void RegisterUIComponents(Engine::ComponentRegistry& registry);
