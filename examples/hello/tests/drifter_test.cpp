// The drifter on a real headless runtime, from the game's own scene template.

#include "Drifter.h"

#include <corvantis/startup/Install.h>
#include <engine/game_object.h>
#include <engine/resources.h>
#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/templates.h>
#include <engine/transform.h>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own headless
// runtime.
class DrifterTest : public ::testing::Test {
protected:
    DrifterTest() : runtime(Options()) {
        Corvantis::InstallOptions framework;
        framework.scripts = false;
        Corvantis::Install(runtime, framework);
        // Must come before a template naming "Drifter" is instantiated, as the type is looked up
        // by that name.
        Hello::RegisterComponents(runtime.GetWorld().GetRegistry());
    }
    // Static, so the initializer list can call it before the fixture's members exist.
    static Engine::RuntimeOptions Options() {
        Engine::RuntimeOptions options;
        options.headless = true;
        return options;
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) {
            runtime.Step();
        }
    }
    Engine::Runtime runtime;
};

TEST_F(DrifterTest, TheSceneTemplateSetsTheDriftersFields) {
    ASSERT_NE(Engine::Resources::Instantiate("Hello/Scene"), nullptr);
    Engine::GameObject* ship = Engine::FindGameObject("Scene(Clone)/Ship");
    ASSERT_NE(ship, nullptr);
    auto* drifter = ship->GetComponent<Hello::Drifter>();
    ASSERT_NE(drifter, nullptr);
    // 240 and 560 differ from the defaults 0 and 600, so a match shows the template's values
    // arrived.
    EXPECT_EQ(drifter->velocity.x, 240);
    EXPECT_EQ(drifter->bounds.y, 560);
    EXPECT_EQ(drifter->body.Get(), Engine::FindGameObject("Scene(Clone)/Ship/Body"));
}

TEST_F(DrifterTest, ItMovesAtItsVelocityAndTurnsBackAtAnEdge) {
    Engine::GameObject& ship = Engine::CreateGameObject("Ship");
    auto& drifter = ship.AddComponent<Hello::Drifter>();
    drifter.velocity = {60, -30};
    drifter.bounds = {100, 100};
    // At 1/60 second a step, x gains 1 and y loses 0.5 each time, giving 60 and -30.
    Step(60);  // one second
    EXPECT_NEAR(ship.GetTransform().GetPosition().x, 60, 0.5);
    EXPECT_NEAR(ship.GetTransform().GetPosition().y, -30, 0.5);
    // Unchecked, x would reach 120. It is pinned at 100 after about 41 steps, then heads back to
    // about 81, while y only gets to -60.
    Step(60);  // past x = 100: back at the edge and on the way back
    EXPECT_LE(ship.GetTransform().GetPosition().x, 100);
    EXPECT_LT(drifter.velocity.x, 0);
    EXPECT_EQ(drifter.velocity.y, -30);  // no edge met that way
}

TEST_F(DrifterTest, AFieldOfTheWrongKindNamesTheFieldAndTheFile) {
    auto broken = R"({"name": "S", "components": [{"type": "Drifter", "velocity": "fast"}]})";
    try {
        // The text parses as JSON, but velocity holds a string where a vector is expected. The
        // error may come from either call.
        Engine::Template::Parse("Broken.json", broken)->Instantiate();
        // Reached only if nothing was thrown; FAIL records a failure and returns, so the handler
        // below is not involved.
        FAIL() << "the template was taken";
    } catch (const Engine::TemplateError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("Broken.json"), std::string::npos) << message;
        EXPECT_NE(message.find("velocity"), std::string::npos) << message;
    }
}

}  // namespace
