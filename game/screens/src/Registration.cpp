/*
 * Registers the screens and the page-snapping component under string names, and exposes some of
 * their members as named fields. The names are the same strings the screens pass to
 * UIManager::Show, Hide and Get, so a rename has to be made on both sides.
 */
#include "game/screens/ScreenComponents.h"
#include "game/screens/UIContinue.h"
#include "game/screens/UIGotInfo.h"
#include "game/screens/UIInfo.h"
#include "game/screens/UIIngame.h"
#include "game/screens/UIMain.h"
#include "game/screens/UIPause.h"
#include "game/screens/UIRevive.h"
#include "game/screens/UISkin.h"
#include "game/screens/UUICenterOnChild.h"
#include "game/ui/UIRegistration.h"

void RegisterScreenComponents(Engine::ComponentRegistry& registry) {
    RegisterUIScreen<UIMain>(registry, "UIMain");
    RegisterUIScreen<UIInfo>(registry, "UIInfo");
    // UIIngame::OnCreated reads tipTemplate while building its tips; left empty, the tip pool
    // stays empty.
    RegisterUIScreen<UIIngame>(registry, "UIIngame").Field("tipTemplate", &UIIngame::tipTemplate);
    RegisterUIScreen<UIRevive>(registry, "UIRevive")
        .Field("relifeAttack", &UIRevive::relifeAttack)
        .Field("restart2Btn", &UIRevive::restart2Btn);
    RegisterUIScreen<UIContinue>(registry, "UIContinue");
    RegisterUIScreen<UIGotInfo>(registry, "UIGotInfo");
    RegisterUIScreen<UIPause>(registry, "UIPause");
    RegisterUIScreen<UISkin>(registry, "UISkin")
        .Field("planeCell", &UISkin::planeCell)
        .Field("bulletCell", &UISkin::bulletCell);
    // A plain component, not a UIBase, so it goes to the registry directly.
    registry.Register<UUICenterOnChild>("UUICenterOnChild")
        .Field("scrollSpeed", &UUICenterOnChild::scrollSpeed)
        .Field("uUIGrid", &UUICenterOnChild::uUIGrid);
}
