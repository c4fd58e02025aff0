#include "game/screens/UISkin.h"

#include <charconv>

#include <engine/resources.h>

#include "ScreenFind.h"
#include "game/boot/AppSetting.h"
#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"
#include "game/level/GameContext.h"
#include "game/screens/UIGotInfo.h"
#include "game/ui/UIManager.h"

using namespace ScreenFind;
using namespace ScriptProject::Config;

SkinObject::SkinObject(std::int32_t itemId, Engine::GameObject& cell) : id(itemId), gameObject(&cell) {
    cell.SetName(std::to_string(itemId));
    skinicon = Get<Engine::Image>(cell, "skinicon");
    skintag = FindObject(cell, "skintag");
    lockobj = FindObject(cell, "lock");
    propertytext = Get<Engine::Text>(cell, "aircrafttext/propertytext");
}

void SkinObject::InitData(const ItemConfigData* item) {
    if (item && propertytext) {
        propertytext->SetText(item->context);
    }
}

void SkinObject::SetIsLock(bool locked) {
    mIsLock = locked;
    ScreenFind::Activate(lockobj, locked);
}

void SkinObject::SetIsUsed(bool used) {
    mIsUsed = used;
    ScreenFind::Activate(skintag, used);
}

namespace {
template <class Table>
void BuildCells(Engine::GameObject& content, Engine::GameObject* temp, const Engine::TemplateRef& source,
                std::map<std::int32_t, SkinObject>& cells, SpriteArray* icons) {
    const Table* table = ConfigManager::Get<Table>();
    const auto* items = ConfigManager::Get<ItemConfig>();
    auto cellSource = source.IsEmpty() ? nullptr : Engine::Resources::LoadTemplate(source.path);
    if (!table || !cellSource) {
        return;
    }
    Engine::Vec3 scale = temp ? temp->GetTransform().GetLocalScale() : Engine::Vec3{1, 1, 1};
    for (const auto* record : table->Values()) {
        Engine::GameObject& copy = cellSource->Instantiate(&content.GetTransform());
        copy.GetTransform().SetLocalScale(scale);
        copy.SetActive(true);
        const ItemConfigData* item = items ? items->Item(record->itemid) : nullptr;
        auto [it, added] = cells.try_emplace(record->itemid, record->itemid, copy);
        it->second.InitData(item);
        if (Engine::Image* icon = it->second.skinicon.Get(); icon && item && icons) {
            icon->SetSprite(icons->Item(item->iconname));
        }
    }
    if (temp) {
        temp->SetActive(false);
    }
    if (auto* layout = content.GetComponent<Engine::HorizontalLayout>()) {
        layout->Arrange();
    }
}

template <class Record>
std::vector<const Record*> NotOwned(const std::vector<const Record*>& records,
                                    const std::map<std::int32_t, std::int32_t>& owned) {
    std::vector<const Record*> out;
    for (const Record* r : records) {
        if (!owned.contains(r->itemid)) {
            out.push_back(r);
        }
    }
    return out;
}

std::int32_t CellId(const Engine::GameObject& cell) {
    const std::string& name = cell.GetName();
    std::int32_t id = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    return ec == std::errc{} && end == name.data() + name.size() ? id : -1;
}

void SetCellState(std::map<std::int32_t, SkinObject>& cells, std::int32_t chosen,
                  const std::map<std::int32_t, std::int32_t>& owned) {
    for (auto& [id, cell] : cells) {
        cell.SetIsUsed(id == chosen);
        cell.SetIsLock(!owned.contains(id));
    }
}
}  // namespace

void UISkin::OnCreated() {
    Engine::GameObject& root = GetGameObject();
    spArray = LoadItemIcons(root);
    gold = Get<Engine::Text>(root, "gold/goldnum");
    planskingroup = FindObject(root, "planskingroup");
    planeskinContext = FindObject(root, "planskingroup/Scroll View/Viewport/Content");
    planeTemp = FindObject(root, "planskingroup/temp");
    if (Engine::GameObject* content = planeskinContext.Get()) {
        BuildCells<PlaneSkinConfig>(*content, planeTemp.Get(), planeCell, planeSkinDic, spArray.Get());
    }
    bulletskingroup = FindObject(root, "bulletskingroup");
    bulletskinContext = FindObject(root, "bulletskingroup/Scroll View/Viewport/Content");
    bulletskinTemp = FindObject(root, "bulletskingroup/temp");
    if (Engine::GameObject* content = bulletskinContext.Get()) {
        BuildCells<BulletSkinConfig>(*content, bulletskinTemp.Get(), bulletCell, bulletSkinDic,
                                     spArray.Get());
    }
    btngetaskin = FindObject(root, "btngetaskin");
    btngetaskinnum = Get<Engine::Text>(root, "btngetaskin/num");
}

void UISkin::OnActivated() {
    UIBase::OnActivated();
    UIManager::Hide("UIInfo");
    RestData();
}

void UISkin::RestData() {
    nowGold = PlayerInfo::gold;
    SetText(gold, KM(static_cast<float>(nowGold), "f1"));
    ChoseGetSkinBtnShow();
    curPlaneIndex = PlayerInfo::nowPlane;
    SetCellState(planeSkinDic, curPlaneIndex, PlayerInfo::PlaneSkinList());
    curBulletIndex = PlayerInfo::nowBullet;
    SetCellState(bulletSkinDic, curBulletIndex, PlayerInfo::BulletSkinList());
    ChoseGetSkinBtnShow();
}

std::vector<const LotteryPlaneConfig::ConfigData*> UISkin::GetLotteryPlaneList() const {
    const auto* table = ConfigManager::Get<LotteryPlaneConfig>();
    return table ? NotOwned(table->Values(), PlayerInfo::PlaneSkinList())
                 : std::vector<const LotteryPlaneConfig::ConfigData*>{};
}

std::vector<const LotteryBulletConfig::ConfigData*> UISkin::GetLotteryBulletList() const {
    const auto* table = ConfigManager::Get<LotteryBulletConfig>();
    return table ? NotOwned(table->Values(), PlayerInfo::BulletSkinList())
                 : std::vector<const LotteryBulletConfig::ConfigData*>{};
}

void UISkin::ChoseGetSkinBtnShow() {
    bool any =
        skinLayer == SkinLayer::planeLayer ? !GetLotteryPlaneList().empty() : !GetLotteryBulletList().empty();
    Activate(btngetaskin, any);
    std::string price = std::to_string(AppSetting::minGetSkinGold);
    SetText(btngetaskinnum, PlayerInfo::gold >= AppSetting::minGetSkinGold
                                ? price
                                : "<color=#ff0000ff>" + price + "</color>");
}

std::size_t UISkin::DrawIndex(std::size_t count) {
    if (count <= 1) {
        return 0;
    }
    // Every candidate, the last one included, has the same chance.
    return static_cast<std::size_t>(GameContext::RandomRange(0, static_cast<int>(count) - 1));
}

void UISkin::BtnGetPlaneSkin() {
    if (PlayerInfo::gold < AppSetting::minGetSkinGold) {
        return;
    }
    auto candidates = GetLotteryPlaneList();
    if (candidates.empty()) {
        return;
    }
    std::int32_t drawn = candidates[DrawIndex(candidates.size())]->itemid;
    PlayerInfo::gold -= AppSetting::minGetSkinGold;
    PlayerInfo::AddPlaneSkin(drawn);
    PlayerInfo::Save();
    ShowDrawn(drawn, planeSkinDic, candidates.size() == 1);
}

void UISkin::BtnGetBulletSkin() {
    if (PlayerInfo::gold < AppSetting::minGetSkinGold) {
        return;
    }
    auto candidates = GetLotteryBulletList();
    if (candidates.empty()) {
        return;
    }
    std::int32_t drawn = candidates[DrawIndex(candidates.size())]->itemid;
    PlayerInfo::gold -= AppSetting::minGetSkinGold;
    PlayerInfo::AddBulletSkin(drawn);
    PlayerInfo::Save();
    ShowDrawn(drawn, bulletSkinDic, candidates.size() == 1);
}

void UISkin::ShowDrawn(std::int32_t drawn, std::map<std::int32_t, SkinObject>& cells, bool wasLast) {
    if (auto it = cells.find(drawn); it != cells.end()) {
        it->second.SetIsLock(false);
    }
    UIManager::Show("UIGotInfo", true);
    if (UIGotInfo* got = UIManager::Get<UIGotInfo>("UIGotInfo")) {
        got->AddItem(drawn);
    }
    if (wasLast) {
        Activate(btngetaskin, false);
    }
}

void UISkin::BtnGetSkin() {
    if (skinLayer == SkinLayer::planeLayer) {
        BtnGetPlaneSkin();
    } else {
        BtnGetBulletSkin();
    }
    ChoseGetSkinBtnShow();
}

void UISkin::PlaneGuideBtn(Engine::GameObject& cell) {
    std::int32_t id = CellId(cell);
    if (!PlayerInfo::PlaneSkinList().contains(id) || id == curPlaneIndex) {
        return;
    }
    if (auto old = planeSkinDic.find(curPlaneIndex); old != planeSkinDic.end()) {
        old->second.SetIsUsed(false);
    }
    curPlaneIndex = id;
    if (auto now = planeSkinDic.find(id); now != planeSkinDic.end()) {
        now->second.SetIsUsed(true);
    }
}

void UISkin::BulletGuideBtn(Engine::GameObject& cell) {
    std::int32_t id = CellId(cell);
    if (!PlayerInfo::BulletSkinList().contains(id) || id == curBulletIndex) {
        return;
    }
    if (auto old = bulletSkinDic.find(curBulletIndex); old != bulletSkinDic.end()) {
        old->second.SetIsUsed(false);
    }
    curBulletIndex = id;
    if (auto now = bulletSkinDic.find(id); now != bulletSkinDic.end()) {
        now->second.SetIsUsed(true);
    }
}

void UISkin::BackBtn() {
    if (curBulletIndex != PlayerInfo::nowBullet || curPlaneIndex != PlayerInfo::nowPlane) {
        PlayerInfo::nowPlane = curPlaneIndex;
        PlayerInfo::nowBullet = curBulletIndex;
        PlayerInfo::Save();
        if (PlayerObject* player = SceneMain::player()) {
            player->LoadPlane();
        }
    }
    UIManager::Hide(Key());
    UIManager::Show("UIMain", true);
}

void UISkin::ShowLayer(SkinLayer layer) {
    skinLayer = layer;
    Activate(planskingroup, layer == SkinLayer::planeLayer);
    Activate(bulletskingroup, layer == SkinLayer::bulletlayer);
    ChoseGetSkinBtnShow();
}

void UISkin::BtnCall(const std::string& key) {
    if (key == "BtnAirCraft") {
        ShowLayer(SkinLayer::planeLayer);
    } else if (key == "BtnBullet") {
        ShowLayer(SkinLayer::bulletlayer);
    } else if (key == "BtnGetSkin") {
        BtnGetSkin();
    } else if (key == "btnback") {
        BackBtn();
    }
}

bool UISkin::OnObjectCall(const std::string& method, Engine::GameObject& sender) {
    if (method == "PlaneGuideBtn") {
        PlaneGuideBtn(sender);
        return true;
    }
    if (method == "BulletGuideBtn") {
        BulletGuideBtn(sender);
        return true;
    }
    return false;
}

void UISkin::UpdateUIDate() {
    if (PlayerInfo::gold != nowGold) {
        nowGold = PlayerInfo::gold;
        SetText(gold, KM(static_cast<float>(nowGold), "f1"));
    }
}
