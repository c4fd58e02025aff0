#pragma once
// Finding a screen's elements by child path below its root.

#include <string>

#include <engine/game_object.h>
#include <engine/object.h>
#include <engine/transform.h>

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

inline bool IsShown(const Engine::Ref<Engine::GameObject>& object) {
    Engine::GameObject* o = object.Get();
    return o && o->ActiveSelf();
}

inline std::string KM(float value, const char* format) { return Helper::GetNumberKM(value, format); }

// "{0}/{1}" with the progress in red until it reaches the target.
inline std::string Progress(int value, int target) {
    std::string a = std::to_string(value);
    std::string b = std::to_string(target);
    return value < target ? "<color=#ff0000ff>" + a + "</color>/" + b : a + "/" + b;
}

// progress / target as a float, kept within 0..1 (a target of 0 counts as reached).
inline float Ratio(int value, int target) {
    if (target == 0) {
        return value >= 0 ? 1.0f : 0.0f;
    }
    float r = static_cast<float>(value) / static_cast<float>(target);
    return r < 0 ? 0 : (r > 1 ? 1 : r);
}

}  // namespace ScreenFind
