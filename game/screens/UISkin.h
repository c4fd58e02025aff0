#pragma once
// "UISkin", where the player chooses the plane and the bullet type and draws skins not yet
// owned from a gold lottery. Two layers (planes, bullets), each a scrolling row of cells
// built once from the skin tables; a cell shows the icon, the property text, a lock when
// not owned and a tag when chosen.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <engine/ui.h>

#include "game/data/Configs.h"
#include "game/ui/SpriteArray.h"
#include "game/ui/UIBase.h"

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
    enum class SkinLayer : int { planeLayer = 1, bulletlayer = 2 };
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
    void BtnCall(const std::string& key) override;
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
    void BackBtn();
    void ShowLayer(SkinLayer layer);

    // The lottery's pick among `count` candidates: uniform over all of them.
    static std::size_t DrawIndex(std::size_t count);
};
