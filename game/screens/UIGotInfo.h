#pragma once
// "UIGotInfo", the pop-up with the icon of an item just obtained (mission rewards and
// lottery draws).

#include <cstdint>

#include <engine/ui.h>

#include "game/ui/SpriteArray.h"
#include "game/ui/UIBase.h"

class UIGotInfo : public UIBase {
public:
    Engine::Ref<SpriteArray> spArray;
    Engine::Ref<Engine::Image> prizeicon;

    void OnCreated() override;
    void BtnCall(const std::string& key) override;
    void AddItem(std::int32_t id);
};

// The item icon list, made once under `holder` (inactive) from AppDefnie::ITEM_ICON.
Engine::Ref<SpriteArray> LoadItemIcons(Engine::GameObject& holder);
