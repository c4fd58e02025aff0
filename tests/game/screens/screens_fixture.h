#pragma once
// The screens on the real controller and engine loop, headless at a fixed 60 Hz, with the
// shipped templates and tables and a save folder of the test's own. Buttons are pressed
// as a touch would press them.

#include <memory>
#include <set>
#include <string>

#include <corvantis/core/GameCore.h>
#include <corvantis/io/DataBase.h>
#include <engine/files.h>
#include <engine/input.h>
#include <engine/paths.h>
#include <engine/resources.h>
#include <engine/scene.h>
#include <engine/statics.h>
#include <engine/transform.h>
#include <engine/tween.h>
#include <engine/ui.h>

#include <gtest/gtest.h>

#include "game/boot/AppSetting.h"
#include "game/data/ConfigManager.h"
#include "game/data/PlayerInfo.h"
#include "game/flow/SceneMain.h"
#include "game/screens/ScreenComponents.h"
#include "game/ui/SpriteArray.h"
#include "game/ui/UIManager.h"

#include "fresh_statics.h"
#include "test_support.h"

class ScreensFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<TestSupport::HeadlessEngine>();
        Engine::RegisterPresentationComponents(engine->Registry());
        RegisterUIComponents(engine->Registry());
        RegisterScreenComponents(engine->Registry());
        Engine::Paths::SetPersistentDataPath(save.Path());
        main = std::make_unique<SceneMain>(engine->World());
    }
    void TearDown() override {
        main.reset();
        engine.reset();
    }
    // The profile as the save file holds it, read as a later launch reads it, while the
    // running game keeps its own.
    struct SavedProfile {
        std::int32_t gold = 0;
        std::int32_t nowPlane = 0;
        std::int32_t nowBullet = 0;
        bool audioOn = false;
        bool vibrateOn = false;
        std::set<std::int32_t> planeSkins;
    };
    SavedProfile Saved() const {
        Corvantis::Data::DataBase store;
        EXPECT_TRUE(store.LoadChecked(Engine::Files::ReadAllBytes(save.File("GameData.bytes"))).complete);
        SavedProfile saved;
        if (auto info = store.Get(PlayerInfo::infoTableName)) {
            saved.gold = info->TryGetAttribute<std::int32_t>("gold");
            saved.nowPlane = info->TryGetAttribute<std::int32_t>("nowPlane", 1);
            saved.nowBullet = info->TryGetAttribute<std::int32_t>("nowBullet", 2);
            saved.audioOn = info->TryGetAttribute<bool>("audioOn");
            saved.vibrateOn = info->TryGetAttribute<bool>("vibrateOn");
        }
        if (auto skins = store.Get(PlayerInfo::planeSkinTableName)) {
            for (const auto& [key, row] : skins->Rows()) {
                saved.planeSkins.insert(row->TryGetValue<std::int32_t>("id"));
            }
        }
        return saved;
    }

    void Step(int frames = 1) { engine->Step(frames); }
    // Enough frames for one data refresh of the shown screens.
    void Refresh() { Step(14); }

    static UIBase* Screen(const char* name) { return UIManager::Instance()->Cached(name); }
    template <class T>
    static T* Shown(const char* name) {
        return UIManager::Get<T>(name);
    }
    static Engine::GameObject* Child(const char* screen, const char* path) {
        UIBase* s = Screen(screen);
        Engine::Transform* t = s ? s->GetGameObject().GetTransform().Find(path) : nullptr;
        return t ? &t->GetGameObject() : nullptr;
    }
    static std::string TextOf(const char* screen, const char* path) {
        Engine::GameObject* o = Child(screen, path);
        Engine::Text* t = o ? o->GetComponent<Engine::Text>() : nullptr;
        return t ? t->GetText() : "<no text " + std::string(path) + ">";
    }
    static float FillOf(const char* screen, const char* path) {
        Engine::GameObject* o = Child(screen, path);
        Engine::Image* i = o ? o->GetComponent<Engine::Image>() : nullptr;
        return i ? i->GetFillAmount() : -1;
    }
    static bool ActiveOf(const char* screen, const char* path) {
        Engine::GameObject* o = Child(screen, path);
        return o && o->ActiveInHierarchy();
    }
    // A click of the button at path, only when it can be seen (as a finger would).
    static void Click(const char* screen, const char* path) {
        Engine::GameObject* o = Child(screen, path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->ActiveInHierarchy()) << path;
        if (auto* b = o->GetComponent<Engine::Button>()) {
            b->PressDown();
            b->PressUp();
            b->Click();
        } else if (auto* t = o->GetComponent<Engine::Toggle>()) {
            t->Click();
        } else {
            FAIL() << path << " is neither a button nor a toggle";
        }
    }
    static void PressDown(const char* screen, const char* path) {
        Engine::GameObject* o = Child(screen, path);
        ASSERT_NE(o, nullptr) << path;
        ASSERT_TRUE(o->ActiveInHierarchy()) << path;
        o->GetComponent<Engine::Button>()->PressDown();
    }
    // Home → playing, then the world stands still so the numbers are the test's own.
    void StartAndHold() {
        PressDown("UIMain", "btnstart");
        SceneMain::PauseUpdate(true);
    }
    void ShowAgain(const char* name) {
        UIManager::Hide(name);
        UIManager::Show(name, true);
    }

    TestSupport::FreshStatics statics;
    std::unique_ptr<TestSupport::HeadlessEngine> engine;
    TestSupport::TempDir save;
    TestSupport::LogCapture log;
    std::unique_ptr<SceneMain> main;
};
