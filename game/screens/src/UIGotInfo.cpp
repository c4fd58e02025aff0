/*
 * Shows one received item with its icon, amount and name until the player confirms. The caller
 * shows the screen first and then passes the item to AddItem, which fills the elements found in
 * OnCreated. Icons come from a hidden sprite list that is looked up by the item's icon name.
 */
#include "game/screens/UIGotInfo.h"

#include <corvantis/core/DLog.h>
#include <engine/resources.h>

#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/ui/AppDefnie.h"
#include "game/ui/UIManager.h"

#include "ScreenFind.h"

// The list is instantiated under the holder and deactivated, since it serves only as a lookup
// table. The result is an empty reference when the list cannot be instantiated.
Engine::Ref<SpriteArray> LoadItemIcons(Engine::GameObject& holder) {
    Engine::GameObject* list =
        Engine::Resources::Instantiate(holder.GetWorld(), AppDefnie::ITEM_ICON, &holder.GetTransform());
    if (!list) {
        return {};
    }
    list->SetActive(false);
    return Engine::Ref<SpriteArray>(list->GetComponent<SpriteArray>());
}

void UIGotInfo::OnCreated() {
    spArray = LoadItemIcons(GetGameObject());
    prizeicon = ScreenFind::Get<Engine::Image>(GetGameObject(), "prizeicon");
    prizeamount = ScreenFind::Get<Engine::Text>(GetGameObject(), "prizeamount");
    prizename = ScreenFind::Get<Engine::Text>(GetGameObject(), "prizename");
}

Engine::GameObject* UIGotInfo::DefaultButton() {
    Engine::Transform* button = GetTransform().Find("btnconfirm");
    return button ? &button->GetGameObject() : nullptr;
}

void UIGotInfo::BtnCall(const std::string& key) {
    if (key == "BtnConfirm") {
        UIManager::Hide(Key());
    }
}

// Replaces what is shown and does not add to it; an unknown id is logged and leaves the previous
// item standing.
void UIGotInfo::AddItem(std::int32_t id, std::int32_t count) {
    const auto* items = ConfigManager::Get<ScriptProject::Config::ItemConfig>();
    const auto* item = items ? items->Item(id) : nullptr;
    if (!item) {
        DLog::LogError("item cant found. id = " + std::to_string(id));
        return;
    }
    if (Engine::Image* image = prizeicon.Get()) {
        SpriteArray* icons = spArray.Get();
        image->SetSprite(icons ? icons->Item(item->iconname) : nullptr);
    }
    // For gold the count is multiplied by the item's value: 3 of a gold item worth 100 read
    // "+300", while 3 of another item read "+3".
    ScreenFind::SetText(prizeamount, "+" + std::to_string(ScreenFind::RewardAmount(*item, count)));
    ScreenFind::SetText(prizename, item->name);
}
