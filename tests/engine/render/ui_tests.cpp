// UI elements driven by real touches through the engine's frame loop.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/template_binder.h>
#include <engine/templates.h>
#include <engine/ui.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

using namespace Engine;

namespace {

// Records the bindings delivered to it.
class Receiver : public Component, public UIEventReceiver {
public:
    // Records a call as method:arg@sender, for example "BtnCall:k@cell". Returning false says the
    // method is not known here; the test of unhandled bindings uses "Unknown" to get that answer.
    bool OnUIEvent(const std::string& method, const std::string& arg, GameObject& sender) override {
        if (method == "Unknown") {
            return false;
        }
        calls.push_back(method + ":" + arg + "@" + sender.GetName());
        return true;
    }
    // In order of delivery, so tests can compare the whole sequence; those with several phases
    // clear it in between.
    std::vector<std::string> calls;
};

// Builds a canvas root in the middle of the design screen with a Receiver on it. Buttons made
// below the root find that receiver by looking upwards, so a test reads their events from one
// list.
class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPresentationComponents(engine.Registry());
        // The name that the template JSON uses as a component type; it has to be registered before
        // a template with it is instantiated.
        engine.Registry().Register<Receiver>("TestReceiver");
        root = &CreateGameObject("UIRoot");
        // Child positions are relative to this point: a button at (50, 0) is touched at (410,
        // 640).
        root->GetTransform().SetPosition({360, 640, 0});
        root->AddComponent<Canvas>();
        receiver = &root->AddComponent<Receiver>();
    }

    // Makes a button whose three bindings pass its own name as the argument, so a recorded call
    // tells both the event and the button. The image's size is the area that takes touches,
    // centred on `at`. Without a parent it goes under the root, where the receiver is.
    GameObject& MakeButton(const std::string& name, Vec2 at, Vec2 size, GameObject* parent = nullptr) {
        GameObject& object = CreateGameObject(name, &(parent ? *parent : *root).GetTransform());
        object.GetTransform().SetLocalPosition({at.x, at.y, 0});
        object.AddComponent<Image>().size = size;
        Button& button = object.AddComponent<Button>();
        button.onClick.push_back({"BtnCall", name, "", {}});
        button.onPressDown.push_back({"BtnPressDown", name, "", {}});
        button.onPressUp.push_back({"BtnPressUP", name, "", {}});
        return object;
    }

    // A touch at design points, held for `frames` frames (moving to `to` if given).
    void Tap(Vec2 at, std::optional<Vec2> releaseAt = std::nullopt) {
        // Each change of the finger is followed by a step, because touches are handled by the
        // frame loop; a plain tap takes two frames and one with a move takes three.
        Input::PressFinger(0, at);
        engine.Step();
        if (releaseAt) {
            // Pressing the same finger again moves it rather than starting a second touch.
            Input::PressFinger(0, *releaseAt);
            engine.Step();
        }
        Input::ReleaseFinger(0);
        engine.Step();
    }

    TestSupport::FreshStatics statics;  // the screen settings at their defaults
    TestSupport::HeadlessEngine engine;
    GameObject* root = nullptr;
    Receiver* receiver = nullptr;
};

}  // namespace

TEST_F(UITest, ATapPressesReleasesAndClicks) {
    MakeButton("btn", {0, 0}, {200, 100});
    Tap({360, 640});
    EXPECT_EQ(receiver->calls,
              (std::vector<std::string>{"BtnPressDown:btn@btn", "BtnPressUP:btn@btn", "BtnCall:btn@btn"}));
}

TEST_F(UITest, ReleasingOutsideGivesPressUpButNoClick) {
    MakeButton("btn", {0, 0}, {200, 100});
    // The button covers y 590 to 690, so the finger is well below it when it lifts; the press
    // still has to be closed with a press up.
    Tap({360, 640}, Vec2{360, 100});
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"BtnPressDown:btn@btn", "BtnPressUP:btn@btn"}));
}

TEST_F(UITest, TheTopmostElementTakesTheTouch) {
    MakeButton("under", {0, 0}, {300, 300});
    MakeButton("over", {50, 0}, {100, 100});  // a later sibling draws on top
    // x 410 lies in both buttons: "under" spans 210 to 510 and "over" 360 to 460. The later tap at
    // 250 is on "under" alone.
    Tap({410, 640});
    ASSERT_FALSE(receiver->calls.empty());
    EXPECT_EQ(receiver->calls.back(), "BtnCall:over@over");
    receiver->calls.clear();
    Tap({250, 640});
    EXPECT_EQ(receiver->calls.back(), "BtnCall:under@under");
}

TEST_F(UITest, HiddenAndDisabledButtonsIgnoreTouches) {
    GameObject& hidden = MakeButton("hidden", {0, 0}, {200, 100});
    hidden.SetActive(false);
    GameObject& off = MakeButton("off", {0, 300}, {200, 100});
    off.GetComponent<Button>()->interactable = false;
    Tap({360, 640});
    // The disabled button sits 300 above the root, so its middle is at y 940.
    Tap({360, 940});
    EXPECT_TRUE(receiver->calls.empty());
}

TEST_F(UITest, BindingsReachTheNearestReceiverOrAreReportedOnce) {
    TestSupport::LogCapture log;
    GameObject& loose = CreateGameObject("loose");  // no canvas, no receiver above
    Button& button = loose.AddComponent<Button>();
    button.onClick.push_back({"BtnCall", "x", "", {}});
    button.Click();
    button.Click();
    // Two clicks, one entry. The assert stops the test here if the log is empty, as the next line
    // indexes it.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].category, LogCategory::Warning);
    GameObject& known = MakeButton("known", {0, 0}, {10, 10});
    // This button does have a receiver above it, but one that answers false, and that is reported
    // too.
    known.GetComponent<Button>()->onClick = {{"Unknown", "", "", {}}};
    known.GetComponent<Button>()->Click();
    EXPECT_EQ(log.Entries().size(), 2u);
    // Once in a run: a new world reports it again.
    TestSupport::FreshWorld next;
    Button& again = CreateGameObject("loose").AddComponent<Button>();
    again.onClick.push_back({"BtnCall", "x", "", {}});
    // The binding is the same as the first one, yet it adds a third entry because the record of
    // what was reported belongs to the old world; the second click adds none.
    again.Click();
    again.Click();
    EXPECT_EQ(log.Entries().size(), 3u);
}

TEST_F(UITest, ToggleFlipsOnClickAndShowsItsGraphic) {
    GameObject& object = CreateGameObject("tg", &root->GetTransform());
    object.AddComponent<Image>().size = {100, 100};
    GameObject& check = CreateGameObject("check", &object.GetTransform());
    // A toggle starts switched on, so the first tap turns it off and hides the graphic.
    Toggle& toggle = object.AddComponent<Toggle>();
    toggle.graphic = Ref<GameObject>(&check);
    toggle.onValueChanged.push_back({"BtnCall", "BtnSound", "", {}});
    std::vector<bool> seen;
    toggle.AddValueChangedListener([&](bool on) { seen.push_back(on); });
    Tap({360, 640});
    EXPECT_FALSE(toggle.IsOn());
    EXPECT_FALSE(check.ActiveSelf());
    Tap({360, 640});
    EXPECT_TRUE(toggle.IsOn());
    EXPECT_TRUE(check.ActiveSelf());
    // With false as the second argument the value changes but neither the listener nor the
    // bindings are told, so both lists below still hold two entries.
    toggle.SetIsOn(false, false);  // quietly
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(receiver->calls, (std::vector<std::string>{"BtnCall:BtnSound@tg", "BtnCall:BtnSound@tg"}));
}

TEST_F(UITest, DraggingAScrollViewMovesItsContentAndCancelsTheClick) {
    GameObject& view = CreateGameObject("view", &root->GetTransform());
    view.AddComponent<Image>().size = {400, 200};
    ScrollView& scroll = view.AddComponent<ScrollView>();
    GameObject& content = CreateGameObject("content", &view.GetTransform());
    // Puts the content's origin on the left edge of the 400-point viewport, which is position 0.
    // Eight cells of 100 make 800 points of content and so 400 of room to scroll.
    content.GetTransform().SetLocalPosition({-200, 0, 0});
    scroll.content = Ref<GameObject>(&content);
    for (int i = 0; i < 8; ++i) {
        MakeButton("cell" + std::to_string(i), {static_cast<float>(i) * 100 + 50, 0}, {100, 100}, &content);
    }
    int begins = 0, ends = 0;
    scroll.AddBeginDragListener([&] { ++begins; });
    scroll.AddEndDragListener([&] { ++ends; });
    EXPECT_FLOAT_EQ(scroll.GetHorizontalNormalizedPosition(), 0);
    // Drag left by 200 points over three frames.
    Input::PressFinger(0, {500, 640});
    engine.Step();
    Input::PressFinger(0, {400, 640});
    engine.Step();
    Input::PressFinger(0, {300, 640});
    engine.Step();
    Input::ReleaseFinger(0);
    engine.Step();
    // Two moves belong to one drag: each listener is called once for the whole gesture.
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(scroll.GetHorizontalNormalizedPosition(), 0.5f, 1e-4f);  // 200 of 400 room
    // The finger goes down on cell 3 and, as the content follows it by 200 points, is still over
    // cell 3 when it lifts. Only the drag itself keeps this from being a click; press events are
    // allowed, so just BtnCall is counted.
    EXPECT_EQ(std::count_if(receiver->calls.begin(), receiver->calls.end(),
                            [](const std::string& c) { return c.rfind("BtnCall", 0) == 0; }),
              0);
    // The content never leaves the viewport's edges.
    scroll.DragBy(-10000);
    EXPECT_FLOAT_EQ(scroll.GetHorizontalNormalizedPosition(), 1);
    scroll.SetHorizontalNormalizedPosition(0.25f);
    EXPECT_NEAR(scroll.GetHorizontalNormalizedPosition(), 0.25f, 1e-4f);
    // Cells outside the viewport are clipped away from touches.
    receiver->calls.clear();
    // At position 0 cell 4 covers x 560 to 660, starting exactly where the viewport ends, so the
    // tap at 610 would hit its middle if it were not clipped.
    scroll.SetHorizontalNormalizedPosition(0);
    Tap({360 + 250, 640});  // right of the viewport, where cell 4 would be
    EXPECT_TRUE(receiver->calls.empty());
}

TEST_F(UITest, ButtonsFromTemplatesCarryTheirBindings) {
    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "/Resources/UI");
    std::ofstream(dir.Path() + "/Resources/UI/Panel.json") << R"({
      "name": "Panel", "components": [ { "type": "TestReceiver" } ],
      "children": [ { "name": "cell", "components": [
          { "type": "Image", "size": [80, 80], "color": "#ff000080", "fillMethod": "horizontal", "fillAmount": 3 },
          { "type": "Button", "onClick": [ { "method": "PlaneGuideBtn" }, { "method": "BtnCall", "arg": "k", "target": "." } ] } ] } ] })";
    // Kept so that the path can be put back at the end; the root is shared by the process and
    // later tests load from it too.
    const std::string shipped = Paths::ApplicationDataPath();
    Paths::SetShippedRoot(dir.Path());  // the engine's world is new: its cache is empty
    GameObject* panel = Resources::Instantiate("UI/Panel", &root->GetTransform());
    ASSERT_NE(panel, nullptr);
    GameObject* cell = &panel->GetTransform().Find("cell")->GetGameObject();
    EXPECT_FLOAT_EQ(cell->GetComponent<Image>()->GetFillAmount(), 1);  // kept within [0, 1]
    cell->GetComponent<Button>()->Click();
    // The panel has its own receiver, nearer to the cell than the one on the root, so the calls
    // land there. A binding without "arg" arrives with an empty one, and the target "." still
    // names the cell as sender.
    EXPECT_EQ(panel->GetComponent<Receiver>()->calls,
              (std::vector<std::string>{"PlaneGuideBtn:@cell", "BtnCall:k@cell"}));
    Paths::SetShippedRoot(shipped);
}

// Six digits give an opaque colour, eight carry their own alpha, and a name works as well. A
// closing tag returns to the colour around it, so "c" after the green "b" is red again. A closing
// tag with nothing open stays as text, an unclosed colour runs to the end, and empty text gives no
// runs.
TEST(RichText, ColourTagsSplitTheText) {
    Color white = Color::White();
    Color red{1, 0, 0, 1};
    struct Case {
        const char* text;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {"plain", {{"plain", white}}},
        {"<color=#ff0000ff>3</color>/5", {{"3", red}, {"/5", white}}},
        {"<color=#ff0000>a<color=#00ff00ff>b</color>c</color>", {{"a", red}, {"b", {0, 1, 0, 1}}, {"c", red}}},
        {"<color=red>Null</color>", {{"Null", red}}},
        {"<color=#zz>x</color>", {{"<color=#zz>x</color>", white}}},  // not a colour: kept as text
        {"a</color>b", {{"a</color>b", white}}},
        {"<color=#ff0000ff>open", {{"open", red}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseRichText(c.text, white), c.runs);
    }
}

// A missing font is said once in a run, at whatever size it is asked for, and again in the
// next run: the fonts are process-wide, but what a run was told is not kept for the next.
TEST(TextFonts, AMissingFontIsReportedOncePerRun) {
    // One call stands for one run: statics, world and log capture are all made anew and are gone
    // when it returns.
    auto missingFontMessages = [] {
        TestSupport::FreshStatics statics;
        TestSupport::FreshWorld world;
        TestSupport::LogCapture log;
        // The repeated 20 checks the same request twice, and the 40 checks that a new size is not
        // taken for a new missing font.
        for (int size : {20, 20, 40}) {
            Text& text = CreateGameObject("label").AddComponent<Text>();
            text.font = "Fonts/no_such_font";
            text.fontSize = size;
            text.text = "score";
            // Measuring is what makes the text look for its font; the size itself is not needed.
            text.PreferredSize();
        }
        const std::vector<std::string> texts = log.Texts();
        return std::count(texts.begin(), texts.end(), "No font at the resource path 'Fonts/no_such_font'");
    };
    EXPECT_EQ(missingFontMessages(), 1);
    // The second call gets its own message, which shows that the first run's record was dropped.
    EXPECT_EQ(missingFontMessages(), 1);
}
