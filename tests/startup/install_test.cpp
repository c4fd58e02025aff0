// Corvantis::Install on a real headless runtime: what each part puts in place is what a
// template can then name and what the frame loop then does.

#include <string>

#include <corvantis/core/GameCore.h>
#include <corvantis/startup/Install.h>
#include <engine/errors.h>
#include <engine/game_object.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <engine/templates.h>
#include <engine/transform.h>

#include <gtest/gtest.h>

#include "fresh_statics.h"
#include "test_support.h"

namespace {

using Corvantis::InstallOptions;

// One object for each part: a sprite (presentation), a moving body with a trigger area
// (physics) and a script component (scripts).
constexpr const char* kSprite = R"({"name": "S", "components": [{"type": "SpriteRenderer", "size": [10, 10]}]})";
// The body starts at the origin and moves by its own velocity of -60 units a second along y, so
// its height after a known time tells whether physics ran.
constexpr const char* kBody = R"({"name": "B", "position": [0, 0, 0], "components": [
    {"type": "CircleTrigger2D", "radius": 5}, {"type": "RigidBody2D", "bodyType": "kinematic", "velocity": [0, -60]}]})";
constexpr const char* kScript =
    R"({"name": "M", "components": [{"type": "ScriptInterfaceMouse", "mScriptClass": "Nobody.Here"}]})";

class InstallTest : public ::testing::Test {
public:
protected:
    // Instantiates the template text; false when a component type is unknown.
    bool Builds(const char* text) {
        // Only a TemplateError counts as "does not build"; any other exception leaves the helper
        // and fails the test. On success the instance stays in the scene, where later checks can
        // find it.
        try {
            Engine::Template::Parse("test.json", text)->Instantiate();
            return true;
        } catch (const Engine::TemplateError&) {
            return false;
        }
    }

    // Declared before the log, so the statics are reset before capture starts, and the log's
    // listener is removed before the closing reset.
    TestSupport::FreshStatics statics;
    TestSupport::LogCapture log;
};

// Looks at root objects only; a match deeper in the hierarchy is not counted.
int CountNamed(Engine::Scene& scene, const std::string& name) {
    int count = 0;
    for (Engine::GameObject* root : scene.Roots()) {
        count += root->GetName() == name ? 1 : 0;
    }
    return count;
}

TEST_F(InstallTest, EachPartIsWhatTemplatesAndTheFrameLoopGet) {
    struct Case {
        const char* label;
        InstallOptions options;
        // The expected results: whether each template builds, and whether the body moves. The last
        // is read only when the body builds.
        bool sprite, body, script, moves;
    };
    // Starts from the default options and lets the case alter just what it is about.
    auto with = [](auto change) {
        InstallOptions options;
        change(options);
        return options;
    };
    // The case without physics turns pointer events off as well, because Install throws when they
    // are asked for without it.
    const Case cases[] = {
        {"everything", {}, true, true, true, true},
        {"no presentation", with([](InstallOptions& o) { o.presentation = false; }), false, true, true, true},
        {"no physics", with([](InstallOptions& o) { o.physics = o.pointerEvents = false; }), true, false, true, false},
        {"no scripts", with([](InstallOptions& o) { o.scripts = false; }), true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSupport::FreshStatics launch;  // each case a launch of its own
        TestSupport::HeadlessEngine fresh;
        Corvantis::Install(fresh.Runtime(), c.options);
        EXPECT_EQ(Builds(kSprite), c.sprite);
        EXPECT_EQ(Builds(kBody), c.body);
        EXPECT_EQ(Builds(kScript), c.script);
        EXPECT_EQ(Corvantis::GameCore::ScriptManager() != nullptr, c.options.scripts);
        EXPECT_EQ(CountNamed(fresh.Scene(), "PointerEvents"), c.options.pointerEvents ? 1 : 0);
        EXPECT_EQ(CountNamed(fresh.Scene(), "GameUpdateManager"), 1);
        if (c.body) {
            // This is the instance that Builds(kBody) left behind; instantiating adds "(Clone)" to
            // the template's name.
            Engine::GameObject* body = Engine::FindGameObject("B(Clone)");
            ASSERT_NE(body, nullptr);
            // 60 frames of 1/60 s make one second, so -60 units a second brings y from 0 to about
            // -60. One frame is worth 1 unit, so the tolerance of 1.5 allows for a step more or
            // less.
            fresh.Step(60);
            float y = body->GetTransform().GetPosition().y;
            if (c.moves) {
                EXPECT_NEAR(y, -60.0f, 1.5f);
            } else {
                EXPECT_EQ(y, 0.0f);
            }
        }
        fresh.Scene().Reset();
    }
}

TEST_F(InstallTest, PointerEventsWithoutPhysicsAreRefused) {
    TestSupport::HeadlessEngine engine;
    InstallOptions options;
    // Pointer events keep their default here, which is what makes the combination invalid.
    options.physics = false;
    EXPECT_THROW(Corvantis::Install(engine.Runtime(), options), Engine::InvalidOperationError);
    // The refused install must not leave the object behind.
    EXPECT_EQ(CountNamed(engine.Scene(), "PointerEvents"), 0);
}

TEST_F(InstallTest, ASecondInstallAddsNothingTwice) {
    TestSupport::HeadlessEngine engine;
    Corvantis::Install(engine.Runtime());
    Corvantis::ScriptManagerBase* manager = Corvantis::GameCore::ScriptManager();
    ASSERT_NE(manager, nullptr);
    Corvantis::Install(engine.Runtime());
    // The same pointer shows that the second call kept the first manager instead of replacing it.
    EXPECT_EQ(Corvantis::GameCore::ScriptManager(), manager);
    EXPECT_EQ(CountNamed(engine.Scene(), "PointerEvents"), 1);
    EXPECT_EQ(CountNamed(engine.Scene(), "GameUpdateManager"), 1);
    // The core is not asked to start twice (it would complain).
    for (const std::string& text : log.Texts()) {
        EXPECT_EQ(text.find("GameCore"), std::string::npos) << text;
    }
}

}  // namespace
