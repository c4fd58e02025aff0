#pragma once
// "UISkin", where the player chooses the plane and the bullet type and draws skins not yet
// owned from a gold lottery. Two layers (planes, bullets), each a scrolling row of cells
// built once from the skin tables; a cell shows the icon, the property text, a lock when
// not owned and a tag when chosen.
//
// A draw charges and grants at once, then plays a short reveal over the screen: the
// candidates' cells light up in turn, slowing down, and stop on the prize, which is named
// before the reward pop-up comes. A draw without enough gold shakes the price and says
// why.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <engine/tween.h>
#include <engine/ui.h>

#include "game/data/Configs.h"
#include "game/data/Upgrades.h"
#include "game/ui/SpriteArray.h"
#include "game/ui/UIBase.h"

// What a skin changes, in numbers from its template: "ATK 6 · RATE 7" (attack and fire
// rate) for a plane, with "2 LINES" when it fires more than one line, "ATK 12 per hit" for
// bullets; "" when unknown.
std::string SkinNumbers(const ScriptProject::Config::ItemConfigData& item);

// One skin cell; a plain holder of the cell's elements.
class SkinObject {
public:
    SkinObject(std::int32_t id, Engine::GameObject& cell);
    void InitData(const ScriptProject::Config::ItemConfigData* item);

    bool IsLock() const { return mIsLock; }
    void SetIsLock(bool locked);
    bool IsUsed() const { return mIsUsed; }
    void SetIsUsed(bool used);

    std::int32_t id = 0;
    Engine::Ref<Engine::GameObject> gameObject;
    Engine::Ref<Engine::Image> skinicon;
    Engine::Ref<Engine::GameObject> skintag;
    Engine::Ref<Engine::GameObject> lockobj;
    Engine::Ref<Engine::Text> propertytext;

private:
    bool mIsLock = false;
    bool mIsUsed = false;
};

class UISkin : public UIBase {
public:
    // The lottery's jingle, as the draw lands on what it gave.
    static constexpr const char* kJingleSound = "Sounds/jingle";
    enum class SkinLayer : int { planeLayer = 1, bulletlayer = 2, upgradeLayer = 3 };
    static constexpr const char* numFormat = "<color=#ff0000ff>{0}</color>";

    // The cell templates; the children "planskingroup/temp" and "bulletskingroup/temp"
    // are instances of them.
    Engine::TemplateRef planeCell;
    Engine::TemplateRef bulletCell;

    Engine::Ref<SpriteArray> spArray;
    Engine::Ref<Engine::Text> gold;
    std::int32_t nowGold = -1;
    Engine::Ref<Engine::GameObject> planskingroup;
    Engine::Ref<Engine::GameObject> planeskinContext;
    Engine::Ref<Engine::GameObject> planeTemp;
    std::map<std::int32_t, SkinObject> planeSkinDic;
    Engine::Ref<Engine::GameObject> bulletskingroup;
    Engine::Ref<Engine::GameObject> bulletskinContext;
    Engine::Ref<Engine::GameObject> bulletskinTemp;
    std::map<std::int32_t, SkinObject> bulletSkinDic;
    Engine::Ref<Engine::GameObject> btngetaskin;
    Engine::Ref<Engine::Text> btngetaskinnum;
    SkinLayer skinLayer = SkinLayer::planeLayer;
    std::int32_t curPlaneIndex = -1;
    std::int32_t curBulletIndex = -1;

    void OnCreated() override;
    void OnActivated() override;
    void OnDeactivated() override;
    void BtnCall(const std::string& key) override;
    void UpdateUI(float dt) override;
    bool OnObjectCall(const std::string& method, Engine::GameObject& sender) override;
    void UpdateUIDate() override;

    void RestData();
    void ChoseGetSkinBtnShow();
    std::vector<const ScriptProject::Config::LotteryPlaneConfig::ConfigData*> GetLotteryPlaneList() const;
    std::vector<const ScriptProject::Config::LotteryBulletConfig::ConfigData*> GetLotteryBulletList() const;
    void BtnGetSkin();
    void BtnGetPlaneSkin();
    void BtnGetBulletSkin();
    // After a draw: unlock its cell, show the reward pop-up, and switch the lottery off
    // when that was the last candidate.
    void ShowDrawn(std::int32_t drawn, std::map<std::int32_t, SkinObject>& cells, bool wasLast);
    void PlaneGuideBtn(Engine::GameObject& cell);
    void BulletGuideBtn(Engine::GameObject& cell);
    // The upgrades tab: a row per upgrade with its level, what it gives and a buy button
    // with the next level's price.
    struct UpgradeRow {
        UpgradeKind kind;
        Engine::Ref<Engine::Text> level;
        Engine::Ref<Engine::Text> effect;
        Engine::Ref<Engine::Text> price;
        Engine::Ref<Engine::GameObject> buy;
    };
    Engine::Ref<Engine::GameObject> upgradegroup;
    std::vector<UpgradeRow> upgradeRows;
    void BuildUpgrades();
    void RefUpgrades();
    // Buys the next level of an upgrade, or says why not.
    void BuyUpgrade(UpgradeKind kind);

    // Makes the cards' choice the profile's, saved at once, and flies the chosen plane.
    void ApplyChoice();
    void BackBtn();
    void ShowLayer(SkinLayer layer);

    // The lottery's pick among `count` candidates: uniform over all of them.
    static std::size_t DrawIndex(std::size_t count);

    // The reveal of a draw, while it plays.
    bool Revealing() const { return mReveal.active; }
    // The candidate lit now (an index into the reveal's cells), -1 when none.
    int RevealLit() const { return mReveal.active ? mReveal.lit : -1; }
    // Seconds a reveal takes before the pop-up.
    static constexpr float kRevealSeconds = 2.2f;

private:
    struct Reveal {
        bool active = false;
        std::vector<std::int32_t> items;  // the candidates, in the order they light
        std::size_t prize = 0;            // index of the drawn one
        int lit = -1;
        int steps = 0;  // lights so far; the last one is the prize
        int totalSteps = 0;
        float timer = 0;
        float hold = 0;        // after stopping: the name shows this long before the pop-up
        bool planes = true;    // the layer drawn from
        bool wasLast = false;  // the prize was the layer's last candidate
        std::vector<Engine::Ref<Engine::GameObject>> cells;
        Engine::Ref<Engine::GameObject> overlay;
        Engine::Ref<Engine::Text> name;
    };
    void StartReveal(const std::vector<std::int32_t>& candidates, std::size_t prize);
    void Light(int index);
    void EndReveal();
    void ShortOfGold();

    Reveal mReveal;
    Engine::Ref<Engine::Text> mWhy;
    float mWhyTimer = 0;
    Engine::Tween mShake;
};
