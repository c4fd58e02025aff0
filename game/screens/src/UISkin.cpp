/*
 * Lets the player choose plane and bullet skins, draw new ones for gold and buy upgrades, on three
 * tabs that share one screen. The cells are built once from the config tables, and their lock and
 * in-use marks are refreshed from PlayerInfo on each activation. A draw pays, grants and saves
 * first, then plays a light running over the candidates, and its end unlocks the cell, puts the
 * skin to use and opens the prize pop-up. Cell taps and finished draws change the current indexes,
 * which ApplyChoice writes to the profile and to the player object.
 */
#include "game/screens/UISkin.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/audio.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <engine/tween.h>
#include <engine/world.h>

#include "game/actors/Bullet.h"
#include "game/actors/Player.h"
#include "game/boot/AppSetting.h"
#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"
#include "game/level/GameContext.h"
#include "game/screens/UIGotInfo.h"
#include "game/ui/UIManager.h"

#include "ScreenFind.h"

namespace {

// Creates a rounded box under the parent. The corner radius is a fifth of the shorter side, so a
// 640 by 170 row gets 34; some callers replace the radius or the shape afterwards. Unless
// blocksTouches is set, the image is no touch target.
Engine::GameObject& UIBox(const char* name, Engine::Transform& parent, Engine::Vec2 at, Engine::Vec2 size,
                          Engine::Color color, bool blocksTouches = false) {
    Engine::GameObject& object = parent.GetGameObject().GetScene().CreateGameObject(name, &parent);
    object.GetTransform().SetLocalPosition({at.x, at.y, 0});
    auto& image = object.AddComponent<Engine::Image>();
    image.size = size;
    image.color = color;
    image.shape = Engine::ShapeKind::RoundedRectangle;
    image.cornerRadius = std::min(size.x, size.y) / 5;
    image.raycastTarget = blocksTouches;
    return object;
}

// Labels are never touch targets, so a label on top of a button doesn't take the button's presses.
Engine::Text& UILabel(const char* name, Engine::Transform& parent, Engine::Vec2 at, const std::string& text,
                      int fontSize, Engine::Color color, const char* font = "Fonts/display") {
    Engine::GameObject& object = parent.GetGameObject().GetScene().CreateGameObject(name, &parent);
    object.GetTransform().SetLocalPosition({at.x, at.y, 0});
    auto& label = object.AddComponent<Engine::Text>();
    label.text = text;
    label.font = font;
    label.fontSize = fontSize;
    label.color = color;
    label.raycastTarget = false;
    return label;
}

constexpr Engine::Color kCellDim{0.17f, 0.23f, 0.47f, 1};
constexpr Engine::Color kCellLit{1.0f, 0.84f, 0.29f, 1};

}  // namespace

using namespace ScreenFind;
using namespace ScriptProject::Config;

SkinObject::SkinObject(std::int32_t itemId, Engine::GameObject& cell) : id(itemId), gameObject(&cell) {
    // The object's name carries the item id. A tap hands over just the tapped object, and CellId
    // reads the id back from this name, so renaming a cell breaks its selection.
    cell.SetName(std::to_string(itemId));
    skinicon = Get<Engine::Image>(cell, "skinicon");
    skintag = FindObject(cell, "skintag");
    lockobj = FindObject(cell, "lock");
    propertytext = Get<Engine::Text>(cell, "aircrafttext/propertytext");
}

void SkinObject::InitData(const ItemConfigData* item) {
    if (item && propertytext) {
        std::string numbers = SkinNumbers(*item);
        // The stats go on their own line below the item's text. Without an item, the text from the
        // template stays.
        propertytext->SetText(numbers.empty() ? item->context : item->context + "\n" + numbers);
    }
}

// Builds the stats text for a card by reading the components of the item's template. A plane with
// attack power 10, speed 5 and two attack lines gives "ATK 10 · RATE 5" and "2 LINES" below it; a
// single line isn't mentioned. A bullet gives its damage per hit. An item without a template name,
// or whose template has neither component, gives an empty text.
std::string SkinNumbers(const ItemConfigData& item) {
    if (item.resname.empty()) {
        return {};
    }
    // The numbers live in the skin's own template: read them from a copy that never shows.
    Engine::GameObject& holder = Engine::World::Current().GetScene().CreateGameObject("SkinNumbers");
    holder.SetActive(false);
    std::string text;
    Engine::GameObject* copy = nullptr;
    try {
        copy = Engine::Resources::Instantiate(holder.GetWorld(), item.resname, &holder.GetTransform());
    } catch (const std::exception&) {
        copy = nullptr;  // a program without the game's component types: no numbers
    }
    if (copy) {
        if (auto* plane = copy->GetComponentInChildren<PlayerControl>(true)) {
            auto* muzzle = copy->GetComponentInChildren<MuzzleBase>(true);
            if (muzzle) {
                text = "ATK " + std::to_string(muzzle->data().attackPower) + " \xC2\xB7 RATE " +
                       std::to_string(muzzle->data().attackSpeed);
            }
            if (plane->attackLine > 1) {
                text += (text.empty() ? "" : "\n") + std::to_string(plane->attackLine) + " LINES";
            }
        } else if (auto* bullet = copy->GetComponentInChildren<BulletBase>(true)) {
            text = "ATK " + std::to_string(bullet->attack) + " per hit";
        }
    }
    // The copy is a child of the holder and goes with it. This point is also reached when creating
    // the copy threw, so the holder isn't left in the scene.
    holder.GetScene().Destroy(&holder);
    return text;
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
// Fills a scroll list with one cell per record of the skin table. That table decides which skins
// appear, while ItemConfig supplies their texts and icons; a skin without an item entry still gets
// a cell, but keeps the template's text and icon. Without the table or the cell template nothing
// is built and the sample cell is left alone.
template <class Table>
void BuildCells(Engine::GameObject& content, Engine::GameObject* temp, const Engine::TemplateRef& source,
                std::map<std::int32_t, SkinObject>& cells, SpriteArray* icons) {
    const Table* table = ConfigManager::Get<Table>();
    const auto* items = ConfigManager::Get<ItemConfig>();
    auto cellSource = source.IsEmpty() ? nullptr : Engine::Resources::LoadTemplate(content.GetWorld(), source.path);
    if (!table || !cellSource) {
        return;
    }
    // New cells take their scale from the sample cell in the scene, which is hidden once the list
    // is filled.
    Engine::Vec3 scale = temp ? temp->GetTransform().GetLocalScale() : Engine::Vec3{1, 1, 1};
    for (const auto* record : table->Values()) {
        Engine::GameObject& copy = cellSource->Instantiate(&content.GetTransform());
        copy.GetTransform().SetLocalScale(scale);
        copy.SetActive(true);
        const ItemConfigData* item = items ? items->Item(record->itemid) : nullptr;
        // The id is passed twice: once as the map key and once as the cell's own id. The map is
        // then what links an id to its cell for marks and locks.
        auto [it, added] = cells.try_emplace(record->itemid, record->itemid, copy);
        it->second.InitData(item);
        if (Engine::Image* icon = it->second.skinicon.Get(); icon && item && icons) {
            icon->SetSprite(icons->Item(item->iconname));
        }
    }
    if (temp) {
        temp->SetActive(false);
    }
    // Arranged after the loop so that the layout covers all the new cells at once.
    if (auto* layout = content.GetComponent<Engine::HorizontalLayout>()) {
        layout->Arrange();
    }
}

// Keeps the records whose item the player lacks, in table order. That order matters: the drawn
// index and the reveal's cells both refer to it.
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

// The whole name has to be a number: "12" gives 12, while "12a", an empty name or a number too
// large for 32 bits gives -1.
std::int32_t CellId(const Engine::GameObject& cell) {
    const std::string& name = cell.GetName();
    std::int32_t id = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    return ec == std::errc{} && end == name.data() + name.size() ? id : -1;
}

// Resets both marks on each cell, so it can be called at any time without clearing old marks
// first.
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
    // The icons have to be loaded before the lists are built, because BuildCells puts them on the
    // cells.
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
        BuildCells<BulletSkinConfig>(*content, bulletskinTemp.Get(), bulletCell, bulletSkinDic, spArray.Get());
    }
    btngetaskin = FindObject(root, "btngetaskin");
    btngetaskinnum = Get<Engine::Text>(root, "btngetaskin/num");
    mWhy = Engine::Ref<Engine::Text>(
        &UILabel("nogold", root.GetTransform(), {0, -458}, "", 24, {1.0f, 0.61f, 0.42f, 1}, "Fonts/body_bold"));
    mWhy->size = {640, 0};  // wraps
    BuildUpgrades();
}

// Builds the upgrades tab in code, one row per upgrade. Rows start at 190 and step down by 200, so
// the second is at -10. The level, effect and price texts stay empty until RefUpgrades fills them,
// and the group stays hidden until ShowLayer opens the tab.
void UISkin::BuildUpgrades() {
    Engine::GameObject& group = GetGameObject().GetScene().CreateGameObject("upgradegroup", &GetTransform());
    group.GetTransform().SetLocalPosition({0, 30, 0});
    upgradegroup = Engine::Ref<Engine::GameObject>(&group);
    // The click listeners hold this reference instead of a bare pointer and check it on each
    // click, so a click that comes after the screen is gone does nothing.
    Engine::Ref<UISkin> self(this);
    float y = 190;
    for (UpgradeKind kind : Upgrades::kAll) {
        Engine::GameObject& row = UIBox("upgrade", group.GetTransform(), {0, y}, {640, 170}, {0.11f, 0.15f, 0.32f, 1});
        Engine::Transform& at = row.GetTransform();
        UILabel("name", at, {-120, 44}, Upgrades::Name(kind), 46, Engine::Color::White()).alignment =
            Engine::TextAlignment::Center;
        UpgradeRow entry{kind, {}, {}, {}, {}};
        entry.level = Engine::Ref<Engine::Text>(&UILabel("level", at, {-120, -4}, "", 34, {1.0f, 0.81f, 0.25f, 1}));
        entry.effect = Engine::Ref<Engine::Text>(
            &UILabel("effect", at, {-120, -48}, "", 26, {0.72f, 0.77f, 0.91f, 1}, "Fonts/body_bold"));
        Engine::GameObject& buy = UIBox("btnbuy", at, {190, 0}, {210, 120}, {1.0f, 0.54f, 0.24f, 1});
        buy.GetComponent<Engine::Image>()->raycastTarget = true;
        buy.GetComponent<Engine::Image>()->cornerRadius = 60;
        auto& button = buy.AddComponent<Engine::Button>();
        button.AddClickListener([self, kind] {
            if (UISkin* skin = self.Get()) {
                skin->BuyUpgrade(kind);
            }
        });
        UILabel("label", buy.GetTransform(), {0, 24}, "BUY", 40, Engine::Color::White());
        entry.price =
            Engine::Ref<Engine::Text>(&UILabel("price", buy.GetTransform(), {0, -24}, "", 34, Engine::Color::White()));
        entry.buy = Engine::Ref<Engine::GameObject>(&buy);
        // Stored last because the row is copied into the list; references set on entry after this
        // would be missing from the stored copy.
        upgradeRows.push_back(entry);
        y -= 200;
    }
    group.SetActive(false);
}

void UISkin::RefUpgrades() {
    for (const UpgradeRow& row : upgradeRows) {
        const int level = Upgrades::Level(row.kind);
        SetText(row.level, "LEVEL " + std::to_string(level) + " / " + std::to_string(Upgrades::kMaxLevel));
        const char* per = row.kind == UpgradeKind::firePower  ? "+2 POWER a level"
                          : row.kind == UpgradeKind::fireRate ? "+1 SPEED a level"
                                                              : "+10% gold a level";
        // What the levels bought give, in the HUD's words; before the first, what one gives.
        SetText(row.effect, level > 0 ? "now " + Upgrades::Effect(row.kind) : per);
        // No price means the upgrade is at its top level: the label then reads MAX and the button
        // takes the dim colour, as it also does when the gold is short.
        std::optional<std::int32_t> price = Upgrades::Price(row.kind);
        if (!price) {
            SetText(row.price, "MAX");
        } else {
            std::string text = GoldText(*price);
            SetText(row.price, PlayerInfo::gold >= *price ? text : "<color=#ffe1d6ff>" + text + "</color>");
        }
        if (Engine::GameObject* buy = row.buy.Get()) {
            if (auto* image = buy->GetComponent<Engine::Image>()) {
                const bool can = price && PlayerInfo::gold >= *price;
                image->color = can ? Engine::Color{1.0f, 0.54f, 0.24f, 1} : Engine::Color{0.17f, 0.23f, 0.47f, 1};
            }
        }
    }
}

void UISkin::BuyUpgrade(UpgradeKind kind) {
    PlayClick();
    // The price is read before buying, since after a purchase it would be that of the next level.
    // It also tells the two refusals apart: no price is the top level, and a failed Buy is
    // reported as too little gold.
    std::optional<std::int32_t> price = Upgrades::Price(kind);
    if (!price) {
        SetText(mWhy, std::string(Upgrades::Name(kind)) + " is at its top level");
        mWhyTimer = 2.5f;
        return;
    }
    if (!Upgrades::Buy(kind)) {
        SetText(mWhy, "Not enough gold: " + GoldText(*price) + " needed, you have " + GoldText(PlayerInfo::gold));
        mWhyTimer = 2.5f;
        return;
    }
    SceneMain::UpgradeBought(kind);
    // nowGold is brought up to date here, so UpdateUIDate sees no difference and doesn't refresh
    // the rows a second time.
    nowGold = PlayerInfo::gold;
    SetText(gold, GoldText(nowGold));
    RefUpgrades();
}

void UISkin::OnActivated() {
    UIBase::OnActivated();
    // UIInfo stays hidden while this screen is up; UIMain shows it again when BackBtn leads there.
    UIManager::Hide("UIInfo");
    RestData();
}

void UISkin::RestData() {
    nowGold = PlayerInfo::gold;
    SetText(gold, GoldText(nowGold));
    ChoseGetSkinBtnShow();
    // The current indexes start out equal to the profile's. ApplyChoice compares the two pairs to
    // see whether the player has changed something.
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

// The draw button shows while the open tab still has a skin to win. Its price turns red when the
// gold is short, but the button stays, so a press can explain what is missing.
void UISkin::ChoseGetSkinBtnShow() {
    bool any = skinLayer == SkinLayer::planeLayer    ? !GetLotteryPlaneList().empty()
               : skinLayer == SkinLayer::bulletlayer ? !GetLotteryBulletList().empty()
                                                     : false;  // the upgrades tab has no lottery
    Activate(btngetaskin, any);
    std::string price = std::to_string(AppSetting::minGetSkinGold);
    SetText(btngetaskinnum,
            PlayerInfo::gold >= AppSetting::minGetSkinGold ? price : "<color=#ff0000ff>" + price + "</color>");
}

std::size_t UISkin::DrawIndex(std::size_t count) {
    if (count <= 1) {
        return 0;
    }
    // Every candidate, the last one included, has the same chance.
    return static_cast<std::size_t>(GameContext::RandomRange(0, static_cast<int>(count) - 1));
}

// Pays, grants and saves before the reveal begins, so closing the game during the animation loses
// neither the skin nor the record of the payment. The candidates are collected before the grant;
// afterwards the drawn skin would count as owned and drop out of the list.
void UISkin::BtnGetPlaneSkin() {
    if (PlayerInfo::gold < AppSetting::minGetSkinGold) {
        return;
    }
    auto candidates = GetLotteryPlaneList();
    if (candidates.empty()) {
        return;
    }
    std::size_t index = DrawIndex(candidates.size());
    std::int32_t drawn = candidates[index]->itemid;
    PlayerInfo::gold -= AppSetting::minGetSkinGold;
    PlayerInfo::AddPlaneSkin(drawn);
    PlayerInfo::Save();
    std::vector<std::int32_t> ids;
    ids.reserve(candidates.size());
    for (const auto* c : candidates) {
        ids.push_back(c->itemid);
    }
    // The ids are in the same order as the candidates, so index points at the drawn skin in both
    // lists.
    StartReveal(ids, index);
}

// Same steps and same order as the plane draw, with the bullet table and the bullet list.
void UISkin::BtnGetBulletSkin() {
    if (PlayerInfo::gold < AppSetting::minGetSkinGold) {
        return;
    }
    auto candidates = GetLotteryBulletList();
    if (candidates.empty()) {
        return;
    }
    std::size_t index = DrawIndex(candidates.size());
    std::int32_t drawn = candidates[index]->itemid;
    PlayerInfo::gold -= AppSetting::minGetSkinGold;
    PlayerInfo::AddBulletSkin(drawn);
    PlayerInfo::Save();
    std::vector<std::int32_t> ids;
    ids.reserve(candidates.size());
    for (const auto* c : candidates) {
        ids.push_back(c->itemid);
    }
    StartReveal(ids, index);
}

// Finishes a draw on screen: unlocks the cell, moves the in-use mark to it, applies the choice and
// opens the pop-up.
void UISkin::ShowDrawn(std::int32_t drawn, std::map<std::int32_t, SkinObject>& cells, bool wasLast) {
    if (auto it = cells.find(drawn); it != cells.end()) {
        it->second.SetIsLock(false);
    }
    // A draw gives a skin not owned before, and it is put to use at once, as a tap on its
    // card would; the pop-up says so.
    const bool plane = &cells == &planeSkinDic;
    std::int32_t& chosen = plane ? curPlaneIndex : curBulletIndex;
    if (auto old = cells.find(chosen); old != cells.end()) {
        old->second.SetIsUsed(false);
    }
    chosen = drawn;
    if (auto now = cells.find(drawn); now != cells.end()) {
        now->second.SetIsUsed(true);
    }
    ApplyChoice();
    if (Engine::AudioClipRef jingle = Engine::AudioClip::Load(kJingleSound)) {
        Corvantis::PlayAudioManager::PlaySound(jingle);
    }
    UIManager::Show("UIGotInfo", true);
    if (UIGotInfo* got = UIManager::Get<UIGotInfo>("UIGotInfo")) {
        // AddItem comes first because the suffix is added to whatever the name label holds at that
        // moment.
        got->AddItem(drawn);
        if (Engine::Text* name = got->prizename.Get()) {
            name->SetText(name->GetText() + "  -  NEW, IN USE");
        }
    }
    if (wasLast) {
        Activate(btngetaskin, false);
    }
}

// Checks the gold here so that a shortage gets a visible hint; the two draw methods check it again
// but return without a word.
void UISkin::BtnGetSkin() {
    if (mReveal.active) {
        return;  // one draw at a time
    }
    if (PlayerInfo::gold < AppSetting::minGetSkinGold) {
        ShortOfGold();
        return;
    }
    if (skinLayer == SkinLayer::planeLayer) {
        BtnGetPlaneSkin();
    } else {
        BtnGetBulletSkin();
    }
    ChoseGetSkinBtnShow();
}

void UISkin::PlaneGuideBtn(Engine::GameObject& cell) {
    std::int32_t id = CellId(cell);
    // A tap on a locked cell, or on the skin already in use, changes nothing. The id -1 for an
    // unreadable name is stopped here too, as long as no owned skin has that id.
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
    ApplyChoice();
}

// Works like the plane tap, on the bullet cells and the bullet index.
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
    ApplyChoice();
}

void UISkin::ApplyChoice() {
    // The card says IN USE as soon as it is tapped, so the profile says so too: a game
    // closed from the hangar keeps the choice.
    if (curBulletIndex == PlayerInfo::nowBullet && curPlaneIndex == PlayerInfo::nowPlane) {
        return;
    }
    PlayerInfo::nowPlane = curPlaneIndex;
    PlayerInfo::nowBullet = curBulletIndex;
    PlayerInfo::Save();
    // The profile is updated before the player object reloads its plane. With no player in the
    // scene, the saved choice is all that changes.
    if (PlayerObject* player = SceneMain::player()) {
        player->LoadPlane();
    }
}

void UISkin::BackBtn() {
    ApplyChoice();
    UIManager::Hide(Key());
    UIManager::Show("UIMain", true);
}

void UISkin::ShowLayer(SkinLayer layer) {
    // Set first, because ChoseGetSkinBtnShow reads it to decide whether this tab has something to
    // draw. The upgrade rows are refreshed on opening their tab, since gold may have changed while
    // they were hidden.
    skinLayer = layer;
    Activate(planskingroup, layer == SkinLayer::planeLayer);
    Activate(bulletskingroup, layer == SkinLayer::bulletlayer);
    Activate(upgradegroup, layer == SkinLayer::upgradeLayer);
    if (layer == SkinLayer::upgradeLayer) {
        RefUpgrades();
    }
    ChoseGetSkinBtnShow();
}

void UISkin::BtnCall(const std::string& key) {
    if (key == "BtnAirCraft") {
        ShowLayer(SkinLayer::planeLayer);
    } else if (key == "BtnBullet") {
        ShowLayer(SkinLayer::bulletlayer);
    } else if (key == "BtnUpgrade") {
        ShowLayer(SkinLayer::upgradeLayer);
    } else if (key == "BtnGetSkin") {
        BtnGetSkin();
    } else if (key == "btnback") {
        BackBtn();
    }
}

// Handles calls that need the tapped object itself, which BtnCall's key can't give. Returns false
// for a method it doesn't know.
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

// Compares the gold with the last amount shown, so the labels are rewritten when it has changed
// and not on each call.
void UISkin::UpdateUIDate() {
    if (PlayerInfo::gold != nowGold) {
        nowGold = PlayerInfo::gold;
        SetText(gold, GoldText(nowGold));
        RefUpgrades();
    }
}

// ---- the draw's reveal and the short-of-gold hint

void UISkin::StartReveal(const std::vector<std::int32_t>& candidates, std::size_t prize) {
    // A reveal still running is finished first, so its prize is shown before its state is
    // overwritten.
    EndReveal();
    Engine::Transform& root = GetTransform();
    mReveal = Reveal{};
    mReveal.items = candidates;
    mReveal.prize = prize;
    // Remembered with the draw, so its end picks the right set of cells without looking at the
    // open tab.
    mReveal.planes = skinLayer == SkinLayer::planeLayer;
    mReveal.wasLast = candidates.size() == 1;
    // Twice round the candidates, then on to the prize.
    const int n = static_cast<int>(candidates.size());
    // Counts the lights, the first included. With five candidates and the prize at index 2 the
    // total is 13: the lights run from step 0 to step 12, and 12 % 5 is 2, the prize. A single
    // candidate needs no laps, and its total is 1.
    mReveal.totalSteps = (n > 1 ? 2 * n : 0) + static_cast<int>(prize) + 1;

    // The overlay takes the touches: nothing else is pressed while it runs.
    Engine::GameObject& overlay = UIBox("reveal", root, {0, 0}, {720, 1280}, {0.02f, 0.03f, 0.08f, 0.85f}, true);
    overlay.GetComponent<Engine::Image>()->shape = Engine::ShapeKind::Rectangle;
    mReveal.overlay = Engine::Ref<Engine::GameObject>(&overlay);
    UIBox("panel", overlay.GetTransform(), {0, 40}, {640, 600}, {0.08f, 0.1f, 0.23f, 1})
        .GetComponent<Engine::Image>()
        ->cornerRadius = 40;
    UILabel("title", overlay.GetTransform(), {0, 270}, "DRAWING...", 72, Engine::Color::White());
    const auto* items = ConfigManager::Get<ItemConfig>();
    SpriteArray* icons = spArray.Get();
    // Up to three columns, with the row count rounded up. Seven candidates make three rows at
    // heights 240, 60 and -120. A full row has its cells at -180, 0 and 180, and the seventh,
    // alone in its row, is centred at 0 because inRow is 1.
    const int columns = n < 3 ? std::max(n, 1) : 3;
    const int rows = (n + columns - 1) / columns;
    for (int i = 0; i < n; ++i) {
        int row = i / columns;
        int column = i % columns;
        int inRow = std::min(columns, n - row * columns);
        float x = (static_cast<float>(column) - static_cast<float>(inRow - 1) / 2) * 180;
        float y = 60 - (static_cast<float>(row) - static_cast<float>(rows - 1) / 2) * 180;
        Engine::GameObject& cell = UIBox("cell", overlay.GetTransform(), {x, y}, {150, 150}, kCellDim);
        const ItemConfigData* item = items ? items->Item(candidates[static_cast<std::size_t>(i)]) : nullptr;
        if (item && icons) {
            Engine::GameObject& icon = GetGameObject().GetScene().CreateGameObject("icon", &cell.GetTransform());
            auto& image = icon.AddComponent<Engine::Image>();
            image.SetSprite(icons->Item(item->iconname));
            image.size = {110, 110};
            image.preserveAspect = true;
            image.raycastTarget = false;
        }
        // Added in candidate order, one for each, so a step's index picks the cell of the same
        // candidate. A cell without an icon is added as well, or the light would stop on the wrong
        // one.
        mReveal.cells.emplace_back(&cell);
    }
    mReveal.name = Engine::Ref<Engine::Text>(&UILabel("name", overlay.GetTransform(), {0, -190}, "", 64, kCellLit));
    mReveal.active = true;
    // The first light counts as a step, which is why steps continues from 1.
    Light(0);
    mReveal.steps = 1;
}

// Sets colour and scale on each cell, so the one lit before goes back to normal without being
// tracked separately.
void UISkin::Light(int index) {
    for (std::size_t i = 0; i < mReveal.cells.size(); ++i) {
        if (Engine::GameObject* cell = mReveal.cells[i].Get()) {
            bool lit = static_cast<int>(i) == index;
            cell->GetComponent<Engine::Image>()->color = lit ? kCellLit : kCellDim;
            float scale = lit ? 1.12f : 1.0f;
            cell->GetTransform().SetLocalScale({scale, scale, 1});
        }
    }
    mReveal.lit = index;
}

void UISkin::UpdateUI(float /*dt*/) {
    // Real time: the reveal and the hint play on whatever the game's time does.
    const float dt = Engine::Time::UnscaledDeltaTime(GetGameObject().GetWorld());
    // The hint's timer runs before the reveal's early return, so the message also disappears when
    // no draw is going on.
    if (mWhyTimer > 0) {
        mWhyTimer -= dt;
        if (mWhyTimer <= 0) {
            SetText(mWhy, "");
        }
    }
    if (!mReveal.active) {
        return;
    }
    // All lights have been shown: the overlay stays until hold runs out, and EndReveal then closes
    // it.
    if (mReveal.steps >= mReveal.totalSteps) {
        mReveal.hold -= dt;
        if (mReveal.hold <= 0) {
            EndReveal();
        }
        return;
    }
    // Each light lasts longer than the one before: the lottery slows down onto the prize.
    const float progress = static_cast<float>(mReveal.steps) / static_cast<float>(std::max(mReveal.totalSteps, 1));
    // The wait grows with the square of the progress. For 13 steps it goes from about 0.05 seconds
    // before the second light to about 0.24 before the last.
    const float interval = 0.05f + 0.22f * progress * progress;
    mReveal.timer += dt;
    if (mReveal.timer < interval) {
        return;
    }
    // Starting again from zero drops any time left over, so a slow frame moves the light one step
    // and doesn't skip cells.
    mReveal.timer = 0;
    const int n = static_cast<int>(mReveal.cells.size());
    Light(n > 0 ? mReveal.steps % n : 0);
    ++mReveal.steps;
    if (mReveal.steps >= mReveal.totalSteps) {
        const auto* items = ConfigManager::Get<ItemConfig>();
        const ItemConfigData* item = items ? items->Item(mReveal.items[mReveal.prize]) : nullptr;
        SetText(mReveal.name, item ? item->name + "!" : std::string());
        mReveal.hold = 0.8f;
    }
}

void UISkin::EndReveal() {
    if (!mReveal.active) {
        return;
    }
    // The state is moved out and cleared before ShowDrawn runs, so whatever that sets off finds no
    // active reveal and can't end the same draw twice.
    Reveal done = std::move(mReveal);
    mReveal = Reveal{};
    if (Engine::GameObject* overlay = done.overlay.Get()) {
        overlay->GetScene().Destroy(overlay);
    }
    ShowDrawn(done.items[done.prize], done.planes ? planeSkinDic : bulletSkinDic, done.wasLast);
    ChoseGetSkinBtnShow();
}

void UISkin::OnDeactivated() {
    // Leaving mid-reveal: the prize is already granted; show where it went without waiting.
    if (mReveal.active) {
        // Closes the overlay and unlocks the cell, without the pop-up or the switch to the new
        // skin that EndReveal brings. The marks are set again from the profile at the next
        // activation.
        Reveal done = std::move(mReveal);
        mReveal = Reveal{};
        if (Engine::GameObject* overlay = done.overlay.Get()) {
            overlay->GetScene().Destroy(overlay);
        }
        auto& cells = done.planes ? planeSkinDic : bulletSkinDic;
        if (auto it = cells.find(done.items[done.prize]); it != cells.end()) {
            it->second.SetIsLock(false);
        }
    }
    UIBase::OnDeactivated();
}

void UISkin::ShortOfGold() {
    SetText(mWhy, "Not enough gold: " + std::to_string(AppSetting::minGetSkinGold) + " needed, you have " +
                      std::to_string(PlayerInfo::gold));
    mWhyTimer = 2.5f;
    Engine::Text* price = btngetaskinnum.Get();
    if (!price) {
        return;
    }
    // The earlier shake has to end before the resting position is read. Taken in mid-swing, an
    // offset would become the new rest, and repeated presses would push the price sideways.
    mShake.Kill(true);
    Engine::Transform& t = price->GetTransform();
    const Engine::Vec3 rest = t.GetLocalPosition();
    Engine::Ref<Engine::Text> target(price);
    mShake = Engine::Tweens::Value(0, 1, 0.45f, [target, rest](float v) {
                 if (Engine::Text* p = target.Get()) {
                     // Four full swings that fade out. At v = 1/16 the sine is 1 and the offset is
                     // 16 * 15/16 = 15; at v = 1 the last factor is 0, so the label ends exactly
                     // at rest.
                     float offset = 16.0f * std::sin(v * 3.14159265f * 8) * (1 - v);
                     p->GetTransform().SetLocalPosition({rest.x + offset, rest.y, rest.z});
                 }
             }).SetUnscaled(true);
}
