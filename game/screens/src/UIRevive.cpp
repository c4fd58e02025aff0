/*
 * Offers a video revive, a gold revive or a restart, and lays the screen out around whichever of
 * them are available. OnCreated measures the designed positions, and RefData reuses those
 * measurements on each activation to stack the visible rows, place the restart and fit the panel.
 * Price and attack bonus both grow out of the revive counters in PlayerInfo, so the texts and the
 * charge come from the same two getters. The bonus is stored before a revive is requested, and
 * gold is taken after the request is accepted.
 */
#include "game/screens/UIRevive.h"

#include <algorithm>
#include <cmath>

#include <engine/scene.h>

#include "game/boot/AppSetting.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"
#include "game/ui/UIManager.h"

#include "ScreenFind.h"

using namespace ScreenFind;

namespace {
// Turns a fraction into a whole percentage, so 0.05 gives "5%" and 0.129 gives "12%". Infinity and
// NaN give "0%", and the clamp keeps the value within what a 32-bit long can hold before the cast.
std::string Percent(float fraction) {
    float v = fraction * 100.0f;
    // Truncated towards zero; a tiny excess guards 0.05 * 100 landing just under 5.
    long whole = std::isfinite(v) ? static_cast<long>(std::clamp(v + 1e-4f, -1e9f, 1e9f)) : 0;
    return std::to_string(whole) + "%";
}

std::string FormatPair(const std::string& format, const std::string& a, const std::string& b) {
    std::string out = format;
    auto replace = [&out](const std::string& key, const std::string& value) {
        // The search resumes after the inserted value, so a value that contains its own key can't
        // make the loop run forever.
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size())) {
            out.replace(at, key.size(), value);
        }
    };
    replace("{0}", a);
    replace("{1}", b);
    return out;
}

// Also true when there is no SceneMain, so without a scene to revive in, neither revive button
// goes any further.
bool RevivePending() {
    SceneMain* main = SceneMain::Main();
    return !main || main->isWaitRelife;
}
}  // namespace

void UIRevive::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    popaffirm = FindObject(root, "popaffirm");
    powerupnownum = Get<Engine::Text>(root, "popaffirm/powerupnow/powerupnownum");
    powerup = Get<Engine::Text>(root, "poweruptext/powerup");
    nowLevel = Get<Engine::Text>(root, "levelschedule/thislevelnum");
    nextLevel = Get<Engine::Text>(root, "levelschedule/nextlevelnum");
    nextLevelSilder = Get<Engine::Image>(root, "levelschedule/levelschedule");
    score = Get<Engine::Text>(root, "score");
    bestscore = Get<Engine::Text>(root, "bestscore/score");
    btnfreerevive = FindObject(root, "revive/btnfreerevive");
    goldrevive = FindObject(root, "revive/goldrevive");
    btnrestart = FindObject(root, "btnrestart");
    poweruptext = FindObject(root, "poweruptext");
    panel = Get<Engine::Image>(root, "panel");
    // The top edge is measured once and stays fixed. RefData later changes the panel's height and
    // centre, and works both out from this edge.
    if (Engine::Image* back = panel.Get()) {
        panelTop = back->GetTransform().GetLocalPosition().y + back->size.y / 2;
    }
    // The line that explains a missing revive is built here in code and starts hidden; RefData
    // gives it text and a position.
    Engine::GameObject& reason = GetGameObject().GetScene().CreateGameObject("noreviveReason", &root.GetTransform());
    auto& reasonText = reason.AddComponent<Engine::Text>();
    reasonText.SetText("");
    reasonText.fontSize = 30;
    reasonText.font = "Fonts/display";
    reasonText.SetColor({0.72f, 0.77f, 0.91f, 1});
    reasonText.raycastTarget = false;
    reason.SetActive(false);
    noReviveReason = Engine::Ref<Engine::Text>(&reasonText);
    if (Engine::GameObject* restart = btnrestart.Get()) {
        // In the rows' own frame (the revive group's), to line up with them.
        Engine::GameObject* group = FindObject(root, "revive").Get();
        float groupY = group ? group->GetTransform().GetLocalPosition().y : 0;
        // Stored relative to the revive group because the rows' positions are local to that group,
        // while the restart button sits outside it. RefData adds restartGroupY back when it places
        // the button.
        restartRestY = restart->GetTransform().GetLocalPosition().y - groupY;
        restartGroupY = groupY;
    }
    if (Engine::GameObject* free = btnfreerevive.Get()) {
        reviveRowY[0] = free->GetTransform().GetLocalPosition().y;
    }
    if (Engine::GameObject* gold = goldrevive.Get()) {
        reviveRowY[1] = gold->GetTransform().GetLocalPosition().y;
    }
    btngoldreviveenough = FindObject(root, "revive/goldrevive/btngoldreviveenough");
    if (Engine::GameObject* b = btngoldreviveenough.Get()) {
        enoughRevivenum = Get<Engine::Text>(*b, "revivenum");
    }
    btngoldrevivenoenough = FindObject(root, "revive/goldrevive/btngoldrevivenoenough");
    if (Engine::GameObject* b = btngoldrevivenoenough.Get()) {
        noenoughRevivenum = Get<Engine::Text>(*b, "revivenum");
    }
}

void UIRevive::OnActivated() {
    UIBase::OnActivated();
    UIManager::Show("UIInfo", true);
    RefData();
}

// Each gold revive costs one minRevGold more than the last: with a minimum of 100, the first costs
// 100 and the third 300. The product is formed in 64 bits and clamped, so large settings can't
// overflow the result.
std::int32_t UIRevive::GetReviveGold() const {
    std::int64_t price = (static_cast<std::int64_t>(PlayerInfo::curGoldRev) + 1) * AppSetting::minRevGold;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(price, INT32_MIN, INT32_MAX));
}

// Picks the bonus by the number of revives used, gold and video together. Past the end of the list
// the last entry keeps applying: with three entries and five revives used, the index is 2. An
// empty list gives no bonus.
float UIRevive::GetReviveAttackPowerPart() const {
    if (relifeAttack.empty()) {
        return 0;
    }
    std::int64_t used = static_cast<std::int64_t>(PlayerInfo::curGoldRev) + PlayerInfo::curFreeRev;
    std::int64_t last = static_cast<std::int64_t>(relifeAttack.size()) - 1;
    return relifeAttack[static_cast<std::size_t>(std::clamp<std::int64_t>(used, 0, last))];
}

void UIRevive::GoToRestart() { SceneMain::ReloadLevel(); }

void UIRevive::RefData() {
    Activate(popaffirm, false);
    SetText(nowLevel, std::to_string(PlayerInfo::curLevel));
    SetText(nextLevel, std::to_string(PlayerInfo::curLevel + 1));
    if (LevelRoot* level = SceneMain::curLevel()) {
        if (LevelGroup* group = level->lifeLevel.Get()) {
            SetFill(nextLevelSilder, group->levelProgress());
        }
    }
    SetText(score, KM(static_cast<float>(PlayerInfo::curSor), "f1"));
    SetText(bestscore, KM(static_cast<float>(PlayerInfo::maxSor), "f1"));
    std::int32_t price = GetReviveGold();
    SetText(enoughRevivenum, GoldText(price));
    SetText(noenoughRevivenum, FormatPair(revivenumFormat, GoldText(PlayerInfo::gold), GoldText(price)));
    SetText(powerup, Percent(GetReviveAttackPowerPart()));
    SetText(powerupnownum, Percent(PlayerInfo::curStackAttackPart));
    // While gold revives are left, exactly one of the two gold buttons shows, depending on whether
    // the player can pay. With none left, both are hidden along with their row.
    bool goldLeft = PlayerInfo::curGoldRev < AppSetting::maxGoldRevCount;
    Activate(btngoldreviveenough, goldLeft && PlayerInfo::gold >= price);
    Activate(btngoldrevivenoenough, goldLeft && PlayerInfo::gold < price);
    const bool videoLeft = PlayerInfo::curFreeRev < AppSetting::maxVideoRevCount;
    const bool videoShown = videoLeft && SceneMain::IsVideoReady();
    Activate(btnfreerevive, videoShown);
    Activate(goldrevive, goldLeft);
    int row = 0;
    // Visible rows are packed from the top. If the video button is hidden, the gold row moves up
    // into the first place; with both shown, each keeps its designed place. Afterwards row holds
    // the number of rows in use.
    for (Engine::GameObject* shown : {btnfreerevive.Get(), goldrevive.Get()}) {
        if (shown && shown->ActiveSelf()) {
            Engine::Vec3 at = shown->GetTransform().GetLocalPosition();
            shown->GetTransform().SetLocalPosition({at.x, reviveRowY[row++], at.z});
        }
    }
    // The bonus only means something while a revive is offered.
    Activate(poweruptext, row > 0);
    std::string reason = NoReviveReason(videoShown, goldLeft);
    float reasonY = 0;
    float restartY = restartGroupY + reviveRowY[0];  // no revive: the restart takes the first row
    if (restartRestY) {
        // The designed distance from the second row to the restart, kept below whichever row is
        // last. With the restart at -300 and the second row at -150 the gap is -150, so a single
        // row at 0 puts the restart at -150 in the group's frame. Two rows give the designed
        // position back.
        float gap = *restartRestY - reviveRowY[1];
        if (row > 0) {
            restartY = restartGroupY + reviveRowY[row - 1] + gap;
        }
    }
    if (!reason.empty()) {
        // Without a revive the line takes the bonus's place; below the rows it sits
        // between the last row and the restart, which moves down to make room.
        if (row == 0) {
            Engine::GameObject* bonus = poweruptext.Get();
            reasonY = bonus ? bonus->GetTransform().GetLocalPosition().y : restartY + 120;
        } else {
            reasonY = restartGroupY + reviveRowY[row - 1] - 95;
            restartY = reasonY - 95;
        }
    }
    if (Engine::Text* line = noReviveReason.Get()) {
        line->SetText(reason);
        line->GetTransform().SetLocalPosition({0, reasonY, 0});
        line->GetGameObject().SetActive(!reason.empty());
    }
    if (Engine::GameObject* restart = btnrestart.Get()) {
        Engine::Vec3 at = restart->GetTransform().GetLocalPosition();
        restart->GetTransform().SetLocalPosition({at.x, restartY, at.z});
    }
    // The panel ends a margin below the restart: no empty half panel.
    if (Engine::Image* back = panel.Get()) {
        // The bottom edge lies 100 below the restart's centre. With the top at 400 and the restart
        // at -300, the bottom is -400, the height 800 and the centre 0; moving the centre too is
        // what keeps the top edge still.
        float bottom = restartY - 45 - 55;
        back->size.y = panelTop - bottom;
        Engine::Vec3 at = back->GetTransform().GetLocalPosition();
        back->GetTransform().SetLocalPosition({at.x, (panelTop + bottom) / 2, at.z});
    }
}

// Gives an empty string while a gold revive is offered, which hides the line. Otherwise it names
// the spent gold revive, if the settings allow any, and adds the video's state when no video
// button is shown.
std::string UIRevive::NoReviveReason(bool videoShown, bool goldShown) {
    if (goldShown) {
        return "";  // a video missing beside a gold revive needs no word
    }
    std::string gold = AppSetting::maxGoldRevCount > 0 ? "GOLD REVIVE USED THIS RUN" : "";
    if (videoShown) {
        return gold;
    }
    std::string video = PlayerInfo::curFreeRev >= AppSetting::maxVideoRevCount ? "VIDEO REVIVE USED" : "NO VIDEO READY";
    return gold.empty() ? video : gold + "  -  " + video;
}

void UIRevive::GoldRevive() {
    Activate(popaffirm, false);
    // The screen stays up until the next logic update applies the revive, so a second
    // press, or one while a video revive is pending, must not charge again.
    std::int32_t price = GetReviveGold();
    if (RevivePending() || PlayerInfo::curGoldRev >= AppSetting::maxGoldRevCount || PlayerInfo::gold < price) {
        return;
    }
    float part = GetReviveAttackPowerPart();
    float before = PlayerInfo::curReLifeAttackPart;
    // Set before ReLife so the bonus is in place when the revive is accepted. On refusal the old
    // bonus comes back and no gold is taken.
    PlayerInfo::curReLifeAttackPart = part;
    if (!SceneMain::ReLife(RevType::gold)) {
        PlayerInfo::curReLifeAttackPart = before;
        return;
    }
    PlayerInfo::gold -= price;
    PlayerInfo::Save();
}

void UIRevive::BtnCall(const std::string& key) {
    if (key == "BtnFreeRevive") {
        // A revive already accepted takes the bonus set for it; a late press must not
        // replace that bonus with the next revive's smaller one.
        if (RevivePending()) {
            return;
        }
        PlayerInfo::curReLifeAttackPart = GetReviveAttackPowerPart();
        Activate(popaffirm, false);
        if (SceneMain::IsVideoReady()) {
            SceneMain::ShowVideo();
        }
    } else if (key == "BtnGoldRevive") {
        GoldRevive();
    } else if (key == "BtnGoldReviveToStore") {
        Activate(popaffirm, false);
    } else if (key == "BtnRestart") {
        // Up to restart2Btn revives the restart is immediate. From that count on, the player has
        // to confirm in the pop-up first.
        if (PlayerInfo::curGoldRev + PlayerInfo::curFreeRev < restart2Btn) {
            GoToRestart();
        } else {
            OpenPopUp(popaffirm, "btnpoprestart");
        }
    } else if (key == "PopBtnRestart") {
        Activate(popaffirm, false);
        GoToRestart();
    }
}
