// The screen manager on the real engine loop, with screen templates written to a fixture
// folder.

#include <filesystem>
#include <fstream>

#include <corvantis/core/UpdateManagers.h>
#include <engine/game_object.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/sprite.h>
#include <engine/statics.h>
#include <engine/ui.h>

#include <gtest/gtest.h>

#include "game/ui/AppDefnie.h"
#include "game/ui/SpriteArray.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIRegistration.h"

#include "fresh_statics.h"
#include "test_support.h"

namespace {

// The engine makes screens from templates, so a test cannot hand them a recorder; they append to
// this shared list instead. SetUp empties it before each test, and the order of its entries is the
// order in which the callbacks ran.
std::vector<std::string> gEvents;

// Activation and button callbacks go to gEvents, whose order the tests compare. The frame
// callbacks go to counters of the instance instead, so stepping the engine adds nothing to the
// list.
class TestScreen : public UIBase {
public:
    void OnActivated() override {
        UIBase::OnActivated();
        gEvents.push_back("show " + Key());
    }
    void OnDeactivated() override {
        UIBase::OnDeactivated();
        gEvents.push_back("hide " + Key());
    }
    void UpdateUI(float) override { ++updates; }
    void UpdateUIDate() override { ++refreshes; }
    void BtnCall(const std::string& key) override { gEvents.push_back("call " + key); }
    void BtnPressDown(const std::string& key) override { gEvents.push_back("down " + key); }
    // Accepts one method name and gives false for others. The sender is logged by its object name,
    // so a click on the child "11" is recorded as "PlaneGuideBtn 11".
    bool OnObjectCall(const std::string& method, Engine::GameObject& sender) override {
        if (method != "PlaneGuideBtn") {
            return false;
        }
        gEvents.push_back(method + " " + sender.GetName());
        return true;
    }
    int updates = 0;
    int refreshes = 0;
};

// Like the home screen: showing it shows the top bar with the stack flag.
class HomeScreen : public TestScreen {
public:
    void OnActivated() override {
        TestScreen::OnActivated();
        // This runs inside the Show of the home screen itself, so UIInfo is shown and put on the
        // stack before the outer Show adds its own name.
        UIManager::Show("UIInfo", true);
    }
};

void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, flushed and closed at the end of the statement, so the file is
    // complete before the engine can read it.
    std::ofstream(path) << text;
}

// Builds the JSON of a template with one screen component. The children text is pasted between the
// brackets as it stands, so it must be empty or a comma-separated run of JSON objects; names are
// not escaped either.
std::string Screen(const std::string& name, const std::string& type, int deep, const std::string& children = "") {
    return R"({ "name": ")" + name + R"(", "components": [ { "type": ")" + type + R"(", "deep": )" +
           std::to_string(deep) + " } ], \"children\": [" + children + "] }";
}

class UIManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gEvents.clear();
        Engine::RegisterPresentationComponents(engine.Registry());
        RegisterUIComponents(engine.Registry());
        RegisterUIScreen<TestScreen>(engine.Registry(), "TestScreen");
        RegisterUIScreen<HomeScreen>(engine.Registry(), "HomeScreen");
        std::string ui = dir.Path() + "/Resources/UI/";
        Write(ui + "UIRoot.json",
              R"({ "name": "UIRoot", "position": [360, 640, 0], "components": [ { "type": "Canvas" } ] })");
        Write(ui + "UIMain.json", Screen("UIMain", "HomeScreen", 2));
        Write(ui + "UIInfo.json", Screen("UIInfo", "TestScreen", 9));
        Write(ui + "UIA.json", Screen("UIA", "TestScreen", 5));
        Write(ui + "UIB.json", Screen("UIB", "TestScreen", 2));
        Write(ui + "UIBroken.json", R"({ "name": "UIBroken", "components": [ { "type": "Image" } ] })");
        Write(ui + "UICells.json", Screen("UICells", "TestScreen", 1,
                                          R"({ "name": "11", "components": [ { "type": "Image" }, { "type": "Button",
                          "onClick": [ { "method": "PlaneGuideBtn" } ] } ] },
                        { "name": "skin", "components": [ { "type": "Image" }, { "type": "Button",
                          "onClick": [ { "method": "BtnCall", "arg": "btnskin" } ],
                          "onPressDown": [ { "method": "BtnPressDown", "arg": "BtnStart" } ] } ] })"));
        Write(dir.Path() + "/Resources/prefab/icon/itemIconSprites.json",
              R"({ "name": "itemIconSprites", "components": [ { "type": "SpriteArray",
                   "sprites": [ "Art/a", "Art/b", "Art/a" ] } ] })");
        WritePng(dir.Path() + "/Resources/Art/a.png");
        WritePng(dir.Path() + "/Resources/Art/b.png");
        mShipped = Engine::Paths::ApplicationDataPath();
        Engine::Paths::SetShippedRoot(dir.Path());
        Corvantis::GameUpdateManager::Instance();
    }
    void TearDown() override {
        engine.Scene().Reset();
        Engine::Paths::SetShippedRoot(mShipped);
    }
    // A 1 x 1 white PNG.
    static void WritePng(const std::string& path) {
        static const unsigned char kPng[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
            0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
            0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
            0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    }

    TestSupport::FreshStatics statics;
    std::string mShipped;
    // Declared before the engine, so the engine is destroyed first, while the folder object still
    // exists.
    TestSupport::TempDir dir;
    // The argument is the length of a frame in seconds, on which the refresh counts below depend.
    TestSupport::HeadlessEngine engine{0.1f};
};

}  // namespace

TEST_F(UIManagerTest, TheRootIsMadeFromItsTemplate) {
    UIManager* manager = UIManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetGameObject().GetName(), "UIRoot");
    EXPECT_TRUE(manager->GetGameObject().SurvivesSceneChange());
    EXPECT_EQ(UIManager::Instance(), manager);
}

TEST_F(UIManagerTest, WithoutARootTemplateThereAreNoScreens) {
    std::filesystem::remove(dir.Path() + "/Resources/UI/UIRoot.json");
    EXPECT_EQ(UIManager::Instance(), nullptr);
    EXPECT_EQ(UIManager::Show("UIA", true), nullptr);
    EXPECT_FALSE(UIManager::IsShow("UIA"));
    UIManager::HideAll();
}

TEST_F(UIManagerTest, EmptyNamesAndMissingTemplates) {
    TestSupport::LogCapture log;
    EXPECT_EQ(UIManager::Show("", true), nullptr);
    EXPECT_EQ(UIManager::Show("UINone", true), nullptr);
    EXPECT_TRUE(log.Entries().empty());  // a missing screen is not reported
    UIManager::Hide("UINone");
    UIManager::ReleaseUI("UINone");
    EXPECT_FALSE(UIManager::IsShow("UINone"));
    // Both calls of Show asked for a stack entry, yet a screen that could not be shown leaves
    // none.
    EXPECT_TRUE(UIManager::Instance()->Stack().empty());
}

TEST_F(UIManagerTest, ATemplateWithoutAScreenIsReportedAndNotKept) {
    TestSupport::LogCapture log;
    EXPECT_EQ(UIManager::Show("UIBroken", false), nullptr);
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_EQ(log.Texts()[0], "UI未能找到 UIBase 接口.");
    // The copy made from the template is gone from the root at once, without a frame in between.
    EXPECT_EQ(UIManager::Instance()->GetTransform().ChildCount(), 0);
    EXPECT_EQ(UIManager::Instance()->Cached("UIBroken"), nullptr);
    // The failure is not remembered either: a second call repeats the whole attempt, which takes
    // the log from one text to two.
    EXPECT_EQ(UIManager::Show("UIBroken", false), nullptr);
    EXPECT_EQ(log.Texts().size(), 2u);  // loaded and reported again
}

TEST_F(UIManagerTest, ShowLoadsOnceNamesTheCopyAndKeepsTheInstance) {
    UIBase* first = UIManager::Show("UIA", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Key(), "UIA");
    EXPECT_EQ(first->GetGameObject().GetName(), "UIA");
    EXPECT_TRUE(first->Actived());
    EXPECT_TRUE(first->IsCanUpdate());
    EXPECT_EQ(UIManager::Get<TestScreen>("UIA"), first);
    // Already shown: returned as it is, no stack entry.
    EXPECT_EQ(UIManager::Show("UIA", true), first);
    EXPECT_EQ(UIManager::Instance()->Stack(), std::vector<std::string>{"UIA"});
    UIManager::Hide("UIA");
    EXPECT_FALSE(first->Actived());
    EXPECT_FALSE(first->IsCanUpdate());
    // Get gives null for a hidden screen even though the instance is kept; the next Show returns
    // the same pointer without loading.
    EXPECT_EQ(UIManager::Get<TestScreen>("UIA"), nullptr);
    EXPECT_EQ(UIManager::Show("UIA", false), first);
    // Three activations were asked for while the screen existed or was being made, but the one on
    // a screen already shown fired no callback, so it is missing here.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"show UIA", "hide UIA", "show UIA"}));
}

TEST_F(UIManagerTest, ANestedShowCompletesFirstOnTheStack) {
    // UIMain's activation shows UIInfo, which is pushed first; UIMain follows once its own Show
    // completes. ShowStackUI then takes from the back, which is UIMain.
    UIManager::Show("UIMain", true);
    EXPECT_EQ(UIManager::Instance()->Stack(), (std::vector<std::string>{"UIInfo", "UIMain"}));
    EXPECT_TRUE(UIManager::IsShow("UIInfo"));
    UIBase* popped = UIManager::Instance()->ShowStackUI();
    EXPECT_EQ(popped->Key(), "UIMain");  // already shown, taken off the stack
    EXPECT_EQ(UIManager::Instance()->Stack(), std::vector<std::string>{"UIInfo"});
    UIManager::Instance()->ClearStack();
    EXPECT_EQ(UIManager::Instance()->ShowStackUI(), nullptr);
}

TEST_F(UIManagerTest, HideAllKeepsTheExceptionOnly) {
    UIManager::Show("UIMain", true);
    UIManager::Show("UIA", true);
    UIManager::HideAll("UIInfo");
    EXPECT_TRUE(UIManager::IsShow("UIInfo"));
    EXPECT_FALSE(UIManager::IsShow("UIMain"));
    EXPECT_FALSE(UIManager::IsShow("UIA"));
    // UIInfo is still shown from above, so the next HideAll, called without an exception, has two
    // screens to hide.
    UIManager::Show("UIA", false);
    UIManager::HideAll();
    EXPECT_FALSE(UIManager::IsShow("UIInfo"));
    EXPECT_FALSE(UIManager::IsShow("UIA"));
}

TEST_F(UIManagerTest, ScreensAreOrderedByDepthWhicheverLoadsFirst) {
    for (auto order : {std::vector<std::string>{"UIA", "UIB"}, std::vector<std::string>{"UIB", "UIA"}}) {
        SCOPED_TRACE(order[0] + " first");
        for (const std::string& name : order) {
            UIManager::Show(name, false);
        }
        EXPECT_EQ(UIManager::Instance()->Cached("UIB")->GetTransform().GetSiblingIndex(), 0);
        EXPECT_EQ(UIManager::Instance()->Cached("UIA")->GetTransform().GetSiblingIndex(), 1);
        // Without the release the second round would get the cached instances back, and loading in
        // the opposite order would go untested.
        UIManager::ReleaseUI("UIA");
        UIManager::ReleaseUI("UIB");
        engine.Step();
    }
}

TEST_F(UIManagerTest, ShownScreensUpdateEveryFrameAndRefreshAfterMoreThanTwoTenths) {
    // The cast is valid because UIA.json names TestScreen as its component; Show itself returns
    // the base type.
    auto* screen = static_cast<TestScreen*>(UIManager::Show("UIA", false));
    std::vector<int> refreshes;
    for (int i = 0; i < 7; ++i) {
        engine.Step();
        refreshes.push_back(screen->refreshes);
    }
    EXPECT_EQ(screen->updates, 7);
    // After two frames 0.2 s have passed, which is not yet more than two tenths; the third frame
    // reaches 0.3 s and refreshes. Counting starts again from there, so the next refresh is at
    // frame six.
    EXPECT_EQ(refreshes, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));  // every third frame of 0.1 s
    UIManager::Hide("UIA");
    engine.Step(3);
    EXPECT_EQ(screen->updates, 7);
}

TEST_F(UIManagerTest, AReleasedScreenIsLoadedAfreshAndNoLongerUpdated) {
    // A Ref can tell that its object is gone, where a plain pointer would be left dangling by the
    // release.
    Engine::Ref<UIBase> first(UIManager::Show("UIA", false));
    UIManager::Hide("UIA");
    UIManager::ReleaseAllHide();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(UIManager::Instance()->Cached("UIA"), nullptr);
    engine.Step();
    auto* second = static_cast<TestScreen*>(UIManager::Show("UIA", false));
    ASSERT_NE(second, nullptr);
    second->Dispose();
    second->Dispose();  // once only
    // Frames after the disposal show that the update loop no longer reaches the screen.
    engine.Step(3);
    EXPECT_FALSE(UIManager::IsShow("UIA"));
}

TEST_F(UIManagerTest, ButtonsOfAScreenReachItsCalls) {
    UIBase* screen = UIManager::Show("UICells", false);
    ASSERT_NE(screen, nullptr);
    // Showing the screen has logged "show UICells", which would otherwise head the list compared
    // below.
    gEvents.clear();
    Engine::Transform* cell = screen->GetTransform().Find("11");
    cell->GetGameObject().GetComponent<Engine::Button>()->Click();
    Engine::Button* skin = screen->GetTransform().Find("skin")->GetGameObject().GetComponent<Engine::Button>();
    skin->PressDown();
    // PressUp adds no event, and a click is not derived from the press and release: Click has to
    // be called for the onClick handlers to run.
    skin->PressUp();
    skin->Click();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"PlaneGuideBtn 11", "down BtnStart", "call btnskin"}));
}

TEST_F(UIManagerTest, SpriteArrayKeepsTheFirstSpriteOfAName) {
    TestSupport::LogCapture log;
    Engine::GameObject* icons = Engine::Resources::Instantiate(AppDefnie::ITEM_ICON);
    ASSERT_NE(icons, nullptr);
    SpriteArray* list = icons->GetComponent<SpriteArray>();
    ASSERT_NE(list, nullptr);
    Engine::SpriteRef a = list->Item("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, list->sprites[0]);
    EXPECT_EQ((*list)["b"], list->sprites[1]);
    EXPECT_EQ(list->Item("c"), nullptr);
    std::vector<std::string> errors;
    // Entries of other categories are passed over, so an unrelated warning does not fail the test.
    // One repeated name must give exactly one error.
    for (const auto& e : log.Entries()) {
        if (e.category == Engine::LogCategory::Error) {
            errors.push_back(e.text);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{"SpriteArray init error.重复的key : a"});
}
