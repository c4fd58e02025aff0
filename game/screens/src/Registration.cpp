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

void RegisterScreenComponents() {
    RegisterUIScreen<UIMain>("UIMain");
    RegisterUIScreen<UIInfo>("UIInfo");
    RegisterUIScreen<UIIngame>("UIIngame").Field("tipTemplate", &UIIngame::tipTemplate);
    RegisterUIScreen<UIRevive>("UIRevive")
        .Field("relifeAttack", &UIRevive::relifeAttack)
        .Field("restart2Btn", &UIRevive::restart2Btn);
    RegisterUIScreen<UIContinue>("UIContinue");
    RegisterUIScreen<UIGotInfo>("UIGotInfo");
    RegisterUIScreen<UIPause>("UIPause");
    RegisterUIScreen<UISkin>("UISkin").Field("planeCell", &UISkin::planeCell).Field("bulletCell", &UISkin::bulletCell);
    Engine::ComponentRegistry::Get()
        .Register<UUICenterOnChild>("UUICenterOnChild")
        .Field("scrollSpeed", &UUICenterOnChild::scrollSpeed)
        .Field("uUIGrid", &UUICenterOnChild::uUIGrid);
}
