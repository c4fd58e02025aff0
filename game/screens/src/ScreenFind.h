#pragma once
// Finding a screen's elements by child path below its root.

#include <cstdint>
#include <string>

#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/transform.h>
#include <engine/ui.h>

#include "game/data/ConfigManager.h"
#include "game/data/Configs.h"
#include "game/level/Helper.h"

namespace ScreenFind {

template <class T>
Engine::Ref<T> Get(Engine::GameObject& root, const char* path) {
    Engine::Transform* t = root.GetTransform().Find(path);
    return t ? Engine::Ref<T>(t->GetGameObject().GetComponent<T>()) : Engine::Ref<T>();
}

inline Engine::Ref<Engine::GameObject> FindObject(Engine::GameObject& root, const char* path) {
    Engine::Transform* t = root.GetTransform().Find(path);
    return t ? Engine::Ref<Engine::GameObject>(&t->GetGameObject()) : Engine::Ref<Engine::GameObject>();
}

template <class T>
void SetText(const Engine::Ref<T>& text, std::string value) {
    if (T* t = text.Get()) {
        t->SetText(std::move(value));
    }
}

template <class T>
void SetFill(const Engine::Ref<T>& image, float amount) {
    if (T* i = image.Get()) {
        i->SetFillAmount(amount);
    }
}

inline void Activate(const Engine::Ref<Engine::GameObject>& object, bool active) {
    if (Engine::GameObject* o = object.Get(); o && o->ActiveSelf() != active) {
        o->SetActive(active);
    }
}

// Opens a pop-up inside a screen with the keys' focus on its main button, so one Confirm
// acts on it and the screen's own focus frame goes.
inline void OpenPopUp(const Engine::Ref<Engine::GameObject>& popUp, const char* defaultButton) {
    Activate(popUp, true);
    if (Engine::GameObject* o = popUp.Get()) {
        if (Engine::Transform* button = o->GetTransform().Find(defaultButton)) {
            Engine::UIFocus::SetFocus(&button->GetGameObject());
        }
    }
}

inline bool IsShown(const Engine::Ref<Engine::GameObject>& object) {
    Engine::GameObject* o = object.Get();
    return o && o->ActiveSelf();
}

inline std::string KM(float value, const char* format) { return Helper::GetNumberKM(value, format); }

// Every screen writes an amount of gold the same way ("950", "5.2K"), so the same amount
// reads the same on the home screen, in a level, in the hangar and on the revive panel.
inline std::string GoldText(std::int64_t gold) { return KM(static_cast<float>(gold), "f1"); }

// "{0}/{1}" with the progress in a light orange (readable on the navy panels) until it
// reaches the target. Progress past the
// target reads as the target: a mission of 2 levels done after 5 shows "2/2".
inline std::string Progress(int value, int target) {
    if (value > target) {
        value = target;
    }
    std::string a = std::to_string(value);
    std::string b = std::to_string(target);
    return value < target ? "<color=#ff9b6bff>" + a + "</color>/" + b : a + "/" + b;
}

// progress / target as a float, kept within 0..1 (a target of 0 counts as reached).
inline float Ratio(int value, int target) {
    if (target == 0) {
        return value >= 0 ? 1.0f : 0.0f;
    }
    float r = static_cast<float>(value) / static_cast<float>(target);
    return r < 0 ? 0 : (r > 1 ? 1 : r);
}

// What a reward of `count` of `item` shows as its amount: gold in coins, anything else
// in pieces.
inline std::int64_t RewardAmount(const ScriptProject::Config::ItemConfigData& item, std::int32_t count) {
    if (static_cast<ScriptProject::Config::ItemDefine>(item.type) == ScriptProject::Config::ItemDefine::gold) {
        return static_cast<std::int64_t>(count) * item.value;
    }
    return count;
}

// "+100 Gold", "+1 Needle".
inline std::string RewardText(const ScriptProject::Config::ItemConfigData& item, std::int32_t count) {
    return "+" + std::to_string(RewardAmount(item, count)) + " " + item.name;
}

// The mission's own text ("Complete 3 levels") and its reward ("REWARD +100 Gold").
inline void SetMissionTexts(const ScriptProject::Config::AchievementConfigData& mission,
                            const Engine::Ref<Engine::Text>& description, const Engine::Ref<Engine::Text>& reward) {
    SetText(description, mission.context);
    const auto* items = ConfigManager::Get<ScriptProject::Config::ItemConfig>();
    const auto* item = items ? items->Item(mission.itemid) : nullptr;
    SetText(reward, item ? "REWARD " + RewardText(*item, mission.itemcount) : std::string());
}

}  // namespace ScreenFind
