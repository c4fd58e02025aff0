#pragma once
// "UIGotInfo", the pop-up with an item just obtained (mission rewards and lottery draws):
// its icon, the amount beside it ("+100") and its name.

#include <cstdint>

#include <engine/ui.h>

#include "game/ui/SpriteArray.h"
#include "game/ui/UIBase.h"

class UIGotInfo : public UIBase {
public:
    Engine::Ref<SpriteArray> spArray;
    Engine::Ref<Engine::Image> prizeicon;
    Engine::Ref<Engine::Text> prizeamount;
    Engine::Ref<Engine::Text> prizename;

    void OnCreated() override;
    void BtnCall(const std::string& key) override;
    Engine::GameObject* DefaultButton() override;
    // `count` pieces of the item (of a gold item: `count` times its value in coins).
    void AddItem(std::int32_t id, std::int32_t count = 1);
};

// The item icon list, made once under `holder` (inactive) from AppDefnie::ITEM_ICON.
Engine::Ref<SpriteArray> LoadItemIcons(Engine::GameObject& holder);
