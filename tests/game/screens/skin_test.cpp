// The skin screen with its lottery, and the snap-to-page component of its scroll views.

#include <map>
#include <set>

#include <engine/game_object.h>
#include <engine/scene.h>

#include "game/data/Upgrades.h"
#include "game/screens/UIGotInfo.h"
#include "game/screens/UISkin.h"
#include "game/screens/UUICenterOnChild.h"

#include "screens_fixture.h"

namespace {

// Drives the skin screen through the buttons a player would use, then checks the widgets, the
// profile and the save file against each other. A typical test sets up PlayerInfo first, opens the
// screen from UIMain, clicks, and steps frames until the reveal has run out. Gold and owned skins
// change at the press, while the chosen plane reaches the profile only on leaving, so the place of
// each check among the clicks matters. The snapping tests need no game screen: they build a small
// scroll view in the fixture's world and call its drag and page methods directly.
class SkinTest : public ScreensFixture {
protected:
    // Needs UIMain on show, since Click insists on a visible button. The null check is an EXPECT
    // because gtest's ASSERT macros can return only from void functions.
    UISkin& Open() {
        Click("UIMain", "btnskin");
        UISkin* skin = Shown<UISkin>("UISkin");
        EXPECT_NE(skin, nullptr);
        return *skin;
    }
    // Uses at() because the map is const; an id without a cell throws instead of adding an empty
    // entry.
    static const SkinObject& Cell(const std::map<std::int32_t, SkinObject>& cells, int id) { return cells.at(id); }
    // Clicks the cell's button directly, without the visibility check that the fixture's Click
    // makes.
    static void PressCell(const SkinObject& cell) { cell.gameObject->GetComponent<Engine::Button>()->Click(); }
    // Runs the draw's reveal to its end; the lit cells, in turn.
    std::vector<int> FinishReveal(UISkin& skin) {
        std::vector<int> lit;
        // At 60 Hz the bound is 300 frames, or five seconds, so a reveal that never ends fails the
        // check below instead of hanging the test.
        for (int frame = 0; frame < 60 * 5 && skin.Revealing(); ++frame) {
            // A cell stays lit for several frames, so only changes are recorded: 0, 0, 1, 1, 2
            // becomes 0, 1, 2.
            if (lit.empty() || lit.back() != skin.RevealLit()) {
                lit.push_back(skin.RevealLit());
            }
            Step();
        }
        EXPECT_FALSE(skin.Revealing());
        return lit;
    }
};

TEST_F(SkinTest, ANewPlayerSeesTheStarterSkinsChosenAndTheRestLocked) {
    UISkin& skin = Open();
    EXPECT_FALSE(UIManager::IsShow("UIMain"));
    EXPECT_FALSE(UIManager::IsShow("UIInfo"));
    // Six cells are the starter plus five that can be drawn. Asserting the size first keeps the
    // loops below from passing on an empty map.
    ASSERT_EQ(skin.planeSkinDic.size(), 6u);
    ASSERT_EQ(skin.bulletSkinDic.size(), 6u);
    for (const auto& [id, cell] : skin.planeSkinDic) {
        EXPECT_EQ(cell.IsLock(), id != 1) << id;
        EXPECT_EQ(cell.IsUsed(), id == 1) << id;
        EXPECT_EQ(cell.gameObject->GetName(), std::to_string(id));
        EXPECT_EQ(cell.lockobj->ActiveSelf(), id != 1);
        ASSERT_NE(cell.skinicon->GetSprite(), nullptr);
        EXPECT_EQ(cell.skinicon->GetSprite()->Name(), "plane_" + std::to_string(id));
    }
    // The bytes C2 B7 are the UTF-8 form of the middle dot; the space after them ends the hex
    // escape.
    EXPECT_EQ(Cell(skin.planeSkinDic, 11).propertytext->GetText(), "Light frame, quick to turn\nATK 6 \xC2\xB7 RATE 7");
    for (const auto& [id, cell] : skin.bulletSkinDic) {
        EXPECT_EQ(cell.IsLock(), id != 2) << id;
        EXPECT_EQ(cell.IsUsed(), id == 2) << id;
    }
    EXPECT_FALSE(skin.planeTemp->ActiveSelf());
    EXPECT_TRUE(ActiveOf("UISkin", "btngetaskin"));
}

TEST_F(SkinTest, ShortOfGoldThePriceIsRedAndADrawChangesNothing) {
    // One gold short of the price of 300, and set before opening so that the price is already red
    // when the screen appears.
    PlayerInfo::gold = 299;
    UISkin& skin = Open();
    EXPECT_EQ(TextOf("UISkin", "btngetaskin/num"), "<color=#ff0000ff>300</color>");
    // Taken before the press, as the resting place that the shaken price has to return to exactly.
    const Engine::Vec3 priceAt = Child("UISkin", "btngetaskin/num")->GetTransform().GetLocalPosition();
    Click("UISkin", "btngetaskin");
    EXPECT_EQ(PlayerInfo::gold, 299);
    EXPECT_EQ(PlayerInfo::PlaneSkinList().size(), 1u);
    EXPECT_FALSE(UIManager::IsShow("UIGotInfo"));
    EXPECT_FALSE(skin.Revealing());
    // It says why, and the price shakes, then settles where it was.
    EXPECT_EQ(TextOf("UISkin", "nogold"), "Not enough gold: 300 needed, you have 299");
    Step(5);
    EXPECT_NE(Child("UISkin", "btngetaskin/num")->GetTransform().GetLocalPosition().x, priceAt.x);
    Step(60);
    EXPECT_EQ(Child("UISkin", "btngetaskin/num")->GetTransform().GetLocalPosition(), priceAt);
    // By now 5 + 60 + 150 = 215 frames have passed since the press, about 3.6 seconds, and the
    // message has cleared itself.
    Step(150);
    EXPECT_EQ(TextOf("UISkin", "nogold"), "");
    PlayerInfo::gold = 300;
    // Gold was changed behind the screen's back, so the price is brought up to date by hand.
    // Exactly 300 is enough, hence no red.
    skin.ChoseGetSkinBtnShow();
    EXPECT_EQ(TextOf("UISkin", "btngetaskin/num"), "300");
}

TEST_F(SkinTest, ADrawChargesSavesUnlocksAndShowsTheReward) {
    PlayerInfo::gold = 1000;
    UISkin& skin = Open();
    Click("UISkin", "btngetaskin");
    EXPECT_EQ(PlayerInfo::gold, 700);  // charged and granted at once, before the reveal ends
    ASSERT_EQ(PlayerInfo::PlaneSkinList().size(), 2u);
    int drawn = 0;
    for (const auto& [id, count] : PlayerInfo::PlaneSkinList()) {
        drawn = id == 1 ? drawn : id;
    }
    // The reveal: the five candidates light in turn, round and round, and stop on the prize,
    // which is named before the pop-up.
    ASSERT_TRUE(skin.Revealing());
    EXPECT_FALSE(UIManager::IsShow("UIGotInfo"));
    Click("UISkin", "btngetaskin");  // a second press meanwhile is no second draw
    EXPECT_EQ(PlayerInfo::gold, 700);
    std::vector<int> lit;
    std::string named;
    for (int frame = 0; frame < 60 * 5 && skin.Revealing(); ++frame) {
        if (lit.empty() || lit.back() != skin.RevealLit()) {
            lit.push_back(skin.RevealLit());
        }
        if (Engine::Transform* name = skin.GetTransform().Find("reveal/name")) {
            named = name->GetGameObject().GetComponent<Engine::Text>()->GetText();
        }
        Step();
    }
    ASSERT_GE(lit.size(), 10u);
    for (std::size_t i = 1; i < lit.size(); ++i) {
        EXPECT_EQ(lit[i], (lit[i - 1] + 1) % 5) << i;
    }
    const auto* items = ConfigManager::Get<ScriptProject::Config::ItemConfig>();
    EXPECT_EQ(named, items->Item(drawn)->name + "!");
    EXPECT_FALSE(Cell(skin.planeSkinDic, drawn).IsLock());
    // New, and put to use at once: the card says IN USE, the plane flies, the pop-up says so.
    EXPECT_TRUE(Cell(skin.planeSkinDic, drawn).IsUsed());
    EXPECT_FALSE(Cell(skin.planeSkinDic, 1).IsUsed());
    EXPECT_EQ(PlayerInfo::nowPlane, drawn);
    EXPECT_EQ(SceneMain::player()->planeObject->GetName(), items->Item(drawn)->name);
    ASSERT_TRUE(UIManager::IsShow("UIGotInfo"));
    EXPECT_EQ(Shown<UIGotInfo>("UIGotInfo")->prizeicon->GetSprite()->Name(), "plane_" + std::to_string(drawn));
    EXPECT_EQ(TextOf("UIGotInfo", "prizename"), items->Item(drawn)->name + "  -  NEW, IN USE");
    SavedProfile saved = Saved();
    EXPECT_EQ(saved.gold, 700);
    EXPECT_TRUE(saved.planeSkins.contains(drawn));
    EXPECT_EQ(saved.nowPlane, drawn);
}

TEST_F(SkinTest, EveryCandidateCanBeDrawnAndTheLastOneEmptiesTheLayer) {
    // The draw is uniform over all candidates: the last in table order comes out too.
    for (std::size_t count : {2u, 3u, 5u}) {
        std::set<std::size_t> seen;
        // With five equally likely candidates, the chance that 400 draws miss one is about 5 ×
        // 0.8^400, near 10^-38, so a failure here means a real bias.
        for (int i = 0; i < 400; ++i) {
            std::size_t index = UISkin::DrawIndex(count);
            ASSERT_LT(index, count);
            seen.insert(index);
        }
        EXPECT_EQ(seen.size(), count) << count;
    }
    EXPECT_EQ(UISkin::DrawIndex(1), 0u);

    // Exactly five draws at 300 each, 1500 in all, which ends with no gold and the starter plus
    // five skins.
    PlayerInfo::gold = 300 * 5;
    UISkin& skin = Open();
    for (int draw = 0; draw < 5; ++draw) {
        Click("UISkin", "btngetaskin");
        // The reveal must end before the next steps: a press during it draws nothing, and the
        // pop-up with btnconfirm appears only afterwards.
        FinishReveal(skin);
        Click("UIGotInfo", "btnconfirm");
    }
    EXPECT_EQ(PlayerInfo::gold, 0);
    EXPECT_EQ(PlayerInfo::PlaneSkinList().size(), 6u);
    // ActiveOf is also false for a path that does not exist; the same path being active on the
    // bullet layer below rules that out.
    EXPECT_FALSE(ActiveOf("UISkin", "btngetaskin"));
    // The bullet layer keeps its own lottery.
    Click("UISkin", "btnbullet");
    EXPECT_EQ(skin.skinLayer, UISkin::SkinLayer::bulletlayer);
    EXPECT_FALSE(ActiveOf("UISkin", "planskingroup"));
    EXPECT_TRUE(ActiveOf("UISkin", "bulletskingroup"));
    EXPECT_TRUE(ActiveOf("UISkin", "btngetaskin"));
    EXPECT_EQ(TextOf("UISkin", "btngetaskin/num"), "<color=#ff0000ff>300</color>");
    Click("UISkin", "btnaircraft");
    EXPECT_FALSE(ActiveOf("UISkin", "btngetaskin"));
}

TEST_F(SkinTest, ChoosingAnOwnedPlaneSavesAtOnceAndReloadsThePlane) {
    PlayerInfo::AddPlaneSkin(11);
    UISkin& skin = Open();
    PressCell(Cell(skin.planeSkinDic, 12));  // not owned: nothing
    EXPECT_EQ(skin.curPlaneIndex, 1);
    EXPECT_FALSE(std::filesystem::exists(save.File("GameData.bytes")));
    PressCell(Cell(skin.planeSkinDic, 11));
    EXPECT_EQ(skin.curPlaneIndex, 11);
    EXPECT_TRUE(Cell(skin.planeSkinDic, 11).IsUsed());
    EXPECT_FALSE(Cell(skin.planeSkinDic, 1).IsUsed());
    EXPECT_EQ(SceneMain::player()->planeObject->GetName(), "Hornet");
    // The game closed from the hangar, without BACK: the file already holds the choice.
    EXPECT_EQ(Saved().nowPlane, 11);
    Click("UISkin", "btnback");
    EXPECT_TRUE(UIManager::IsShow("UIMain"));
    EXPECT_FALSE(UIManager::IsShow("UISkin"));
    EXPECT_EQ(PlayerInfo::nowPlane, 11);
}

TEST_F(SkinTest, LeavingWithoutAChangeSavesNothingAndAChoiceTakenBackIsSavedBack) {
    Engine::GameObject* planeBefore = SceneMain::player()->planeObject.Get();
    UISkin& skin = Open();
    PressCell(Cell(skin.planeSkinDic, 1));  // the one in use: nothing to do
    Click("UISkin", "btnback");
    EXPECT_EQ(SceneMain::player()->planeObject.Get(), planeBefore);  // no reload
    EXPECT_FALSE(std::filesystem::exists(save.File("GameData.bytes")));

    PlayerInfo::AddBulletSkin(21);
    Click("UIMain", "btnskin");
    Click("UISkin", "btnbullet");
    PressCell(Cell(skin.bulletSkinDic, 21));
    EXPECT_EQ(Saved().nowBullet, 21);
    PressCell(Cell(skin.bulletSkinDic, 2));  // back to the first
    EXPECT_EQ(Saved().nowBullet, 2);
    Click("UISkin", "btnback");
    // The layer shown last comes back.
    Click("UIMain", "btnskin");
    EXPECT_EQ(skin.skinLayer, UISkin::SkinLayer::bulletlayer);
    EXPECT_TRUE(ActiveOf("UISkin", "bulletskingroup"));
}

// An upgrade bought in the hangar flies at once (the HUD's POWER counts it), the result
// screen shows the level's gold with the coin value's share, and its HOME asks first.
TEST_F(SkinTest, UpgradesBoughtInTheHangarShowInTheHudAndOnTheResult) {
    PlayerInfo::gold = 500;
    const int power = SceneMain::player()->FinalPower();
    Open();
    Click("UISkin", "btnupgrade");
    ASSERT_TRUE(ActiveOf("UISkin", "upgradegroup"));
    EXPECT_FALSE(ActiveOf("UISkin", "btngetaskin"));  // no lottery on this tab
    EXPECT_EQ(TextOf("UISkin", "upgradegroup/upgrade/btnbuy/price"), "100");
    Click("UISkin", "upgradegroup/upgrade/btnbuy");  // the first row: fire power
    EXPECT_EQ(PlayerInfo::gold, 400);
    EXPECT_EQ(Upgrades::Level(UpgradeKind::firePower), 1);
    EXPECT_EQ(TextOf("UISkin", "upgradegroup/upgrade/level"), "LEVEL 1 / 8");
    EXPECT_EQ(TextOf("UISkin", "upgradegroup/upgrade/btnbuy/price"), "300");
    EXPECT_EQ(TextOf("UISkin", "gold/goldnum"), "400");
    EXPECT_EQ(SceneMain::player()->FinalPower(), power + 2);
    PlayerInfo::gold = 250;
    Click("UISkin", "upgradegroup/upgrade/btnbuy");  // 300 wanted: nothing bought
    EXPECT_EQ(PlayerInfo::gold, 250);
    EXPECT_EQ(Upgrades::Level(UpgradeKind::firePower), 1);
    Click("UISkin", "btnback");

    ASSERT_TRUE(Upgrades::Buy(UpgradeKind::coinValue));  // +10% of the level's gold
    StartAndHold();
    EXPECT_EQ(TextOf("UIIngame", "ability/power/powernum"), std::to_string(power + 2));
    PlayerInfo::gold += 50;  // coins taken in the level
    SceneMain::LevelEnd();
    ASSERT_TRUE(UIManager::IsShow("UIContinue"));
    EXPECT_EQ(TextOf("UIContinue", "levelgold"), "GOLD +50  (+5 COIN VALUE)");
    EXPECT_EQ(PlayerInfo::gold, 170 + 50 + 5);
    Click("UIContinue", "btnhome");
    ASSERT_TRUE(ActiveOf("UIContinue", "popaffirm"));
    Click("UIContinue", "popaffirm/btnpopno");
    EXPECT_FALSE(ActiveOf("UIContinue", "popaffirm"));
    EXPECT_TRUE(UIManager::IsShow("UIContinue"));
    Click("UIContinue", "btnhome");
    Click("UIContinue", "popaffirm/btnpopyes");
    EXPECT_TRUE(UIManager::IsShow("UIMain"));
    EXPECT_EQ(PlayerInfo::curLevel, 1);
    // A new run starts with the upgrade, not with the last run's bonuses.
    EXPECT_EQ(SceneMain::player()->FinalPower(), power + 2);
}

// A bare scroll view with `pages` cells 200 wide in a 300 wide viewport.
struct SnapRig {
    explicit SnapRig(int pages) {
        Engine::GameObject& canvas = Engine::CreateGameObject("canvas");
        canvas.AddComponent<Engine::Canvas>();
        canvas.GetTransform().SetPosition({360, 640, 0});
        Engine::GameObject& view = Engine::CreateGameObject("view", &canvas.GetTransform());
        view.AddComponent<Engine::Image>().SetSize({300, 200});
        Engine::GameObject& content = Engine::CreateGameObject("content", &view.GetTransform());
        // Half of the 300 wide viewport, to the left of its centre.
        content.GetTransform().SetLocalPosition({-150, 0, 0});
        for (int i = 0; i < pages; ++i) {
            Engine::GameObject& cell = Engine::CreateGameObject("cell", &content.GetTransform());
            cell.AddComponent<Engine::Image>().SetSize({200, 200});
        }
        auto& layout = content.AddComponent<Engine::HorizontalLayout>();
        layout.cellWidth = 200;
        layout.Arrange();
        scroll = &view.AddComponent<Engine::ScrollView>();
        scroll->content = Engine::Ref<Engine::GameObject>(&content);
        snap = &view.AddComponent<UUICenterOnChild>();
        snap->uUIGrid = Engine::Ref<Engine::GameObject>(&content);
        // Comes last, once the cells, the scroll view and uUIGrid are in place; the tests read the
        // page count straight after it.
        snap->ResetScroll();
    }
    // Neither pointer owns anything: both components belong to the view object and are valid only
    // while it lives.
    Engine::ScrollView* scroll;
    UUICenterOnChild* snap;
};

TEST_F(ScreensFixture, SnapPagesAreSpreadEvenlyEvenForZeroOrOnePage) {
    using V = std::vector<float>;
    // Five pages lie 1 / (5 - 1) = 0.25 apart. That division has no answer for one page, which
    // must sit at 0. These fractions are exact in binary, so the vectors can be compared with
    // plain equality.
    struct Case {
        int count;
        V pages;
    } cases[] = {{-1, {}}, {0, {}}, {1, {0}}, {2, {0, 1}}, {5, {0, 0.25f, 0.5f, 0.75f, 1}}};
    for (const Case& c : cases) {
        EXPECT_EQ(UUICenterOnChild::PagePositions(c.count), c.pages) << c.count;
    }
    SnapRig one(1);
    EXPECT_EQ(one.snap->GetTotalPages(), 1);
    EXPECT_EQ(one.snap->pageArray, V{0});
    one.snap->OnEndDrag();
    EXPECT_EQ(one.snap->GetCurrentPageIndex(), 0);
    SnapRig none(0);
    none.snap->targetPagePosition = 0.3f;
    none.snap->OnEndDrag();  // no pages: the aim stays
    EXPECT_FLOAT_EQ(none.snap->targetPagePosition, 0.3f);
}

TEST_F(ScreensFixture, SnapAimsAtTheNearestPageAfterADragAndEasesThere) {
    SnapRig rig(5);
    // Pages lie at 0, 0.25, 0.5, 0.75 and 1. A release at 0.6 is 0.1 from page 2 and 0.15 from
    // page 3; 0.625 is a tie and goes to the lower page; 0.63 is nearer to page 3.
    struct Case {
        float released;
        int page;
    } cases[] = {{0.6f, 2}, {0.625f, 2}, {0.63f, 3}, {0.0f, 0}, {0.95f, 4}};
    for (const Case& c : cases) {
        // The aim of the previous case is still set, so the drag has to begin before Approach is
        // called, or the view would be pulled towards that old page.
        rig.snap->OnBeginDrag();
        rig.scroll->SetHorizontalNormalizedPosition(c.released);
        rig.snap->Approach(1.0f);  // no pull while dragging
        EXPECT_FLOAT_EQ(rig.scroll->GetHorizontalNormalizedPosition(), c.released);
        rig.snap->OnEndDrag();
        EXPECT_EQ(rig.snap->GetCurrentPageIndex(), c.page) << c.released;
    }
    rig.snap->SetCurrentPageIndex(1);
    rig.snap->SetCurrentPageIndex(7);  // not a page: ignored
    EXPECT_EQ(rig.snap->GetCurrentPageIndex(), 1);
    rig.snap->ToLeft();
    // The first call goes from page 1 to 0; the second has nowhere to go and stays there.
    rig.snap->ToLeft();
    EXPECT_EQ(rig.snap->GetCurrentPageIndex(), 0);
    rig.snap->ToRight();
    EXPECT_FLOAT_EQ(rig.snap->targetPagePosition, 0.25f);
    Step(60);  // a second of frames: close to the page
    EXPECT_NEAR(rig.scroll->GetHorizontalNormalizedPosition(), 0.25f, 0.01f);
    // Six steps from page 1 would reach 7, but the index stops at the last page, 4.
    for (int i = 0; i < 6; ++i) {
        rig.snap->ToRight();
    }
    EXPECT_EQ(rig.snap->GetCurrentPageIndex(), 4);
}

}  // namespace

namespace {

// The cells say what a skin changes, in the numbers of its template.
TEST_F(SkinTest, SkinTextsGiveTheirNumbers) {
    const auto* items = ConfigManager::Get<ScriptProject::Config::ItemConfig>();
    ASSERT_NE(items, nullptr);
    // Planes give attack and rate, and only id 14 here adds a line count; bullets give attack per
    // hit.
    struct Case {
        int id;
        const char* numbers;
    } cases[] = {{1, "ATK 6 \xC2\xB7 RATE 6"},
                 {11, "ATK 6 \xC2\xB7 RATE 7"},
                 {14, "ATK 7 \xC2\xB7 RATE 5\n2 LINES"},
                 {2, "ATK 10 per hit"},
                 {25, "ATK 20 per hit"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SkinNumbers(*items->Item(c.id)), c.numbers) << c.id;
    }
    UISkin& skin = Open();
    // A cell's text is the skin's description, a line break, then the same numbers SkinNumbers
    // returns.
    EXPECT_EQ(Cell(skin.planeSkinDic, 11).propertytext->GetText(), "Light frame, quick to turn\nATK 6 \xC2\xB7 RATE 7");
    EXPECT_EQ(Cell(skin.bulletSkinDic, 21).propertytext->GetText(), "Thin, fast darts\nATK 12 per hit");
    EXPECT_EQ(SkinNumbers(*items->Item(100)), "");  // gold: nothing to say
}

}  // namespace
