#include "services.h"

#include <algorithm>
#include <vector>

#include <engine/game_object.h>
#include <engine/input.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <engine/tween.h>
#include <engine/ui.h>

#include "../render/scene_renderer.h"

namespace Engine {

// Turns the first touch into UI events: the element under a touch that begins gets the
// press; a press inside a scroll view that moves far enough becomes a drag of the view.
class UIEventSystem final : public Component {
public:
    UIEventSystem() { SetFrameHooks(kFrameHook); }

    void OnFrame() override {
        Tweens::Update(Time::DeltaTime(), Time::UnscaledDeltaTime());
        HandleTouch();
    }
    void OnDestroyed() override { Tweens::KillAll(); }

private:
    void HandleTouch() {
        if (Input::TouchCount() == 0) {
            if (mPressed || mScroll) {
                Finish(false, {});
            }
            return;
        }
        Touch touch = Input::GetTouch(0);
        if (touch.phase == TouchPhase::Began) {
            if (mPressed || mScroll) {
                Finish(false, {});
            }
            Begin(touch.position);
            return;
        }
        if (touch.phase == TouchPhase::Moved || touch.phase == TouchPhase::Stationary) {
            Move(touch.position);
            return;
        }
        Move(touch.position);
        Finish(touch.phase == TouchPhase::Ended, touch.position);
    }

    // The topmost UI graphic under the point, and the nearest interactive element above it.
    template <class T>
    static T* FindUp(GameObject& object) {
        for (Transform* t = &object.GetTransform(); t; t = t->GetParent()) {
            if (T* found = t->GetGameObject().GetComponent<T>()) {
                return found;
            }
        }
        return nullptr;
    }

    void Begin(Vec2 point) {
        std::vector<UIEntry> entries;
        CollectUI(entries);
        mStart = point;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            Graphic* g = it->graphic;
            if (!g->raycastTarget || (it->clip && !it->clip->Contains(point)) || !g->GetRect().Contains(point)) {
                continue;
            }
            GameObject& object = g->GetGameObject();
            Button* button = FindUp<Button>(object);
            Toggle* toggle = FindUp<Toggle>(object);
            // The nearer of the two wins.
            if (button && toggle) {
                if (toggle->GetTransform().IsChildOf(button->GetTransform())) {
                    button = nullptr;
                } else {
                    toggle = nullptr;
                }
            }
            if (button && (!button->interactable)) {
                button = nullptr;
            }
            if (toggle && !toggle->interactable) {
                toggle = nullptr;
            }
            mButton = button;
            mToggle = toggle;
            mScroll = FindUp<ScrollView>(object);
            mPressed = button || toggle;
            mDragging = false;
            if (button) {
                button->PressDown();
            }
            return;
        }
    }

    void Move(Vec2 point) {
        ScrollView* scroll = mScroll.Get();
        if (!scroll) {
            return;
        }
        if (!mDragging) {
            if (std::abs(point.x - mStart.x) < scroll->dragThreshold) {
                return;
            }
            mDragging = true;
            mLast = mStart;
            // The press turns into a drag: the element lets go without a click.
            if (Button* button = mButton.Get()) {
                button->PressUp();
            }
            mButton.Reset();
            mToggle.Reset();
            mPressed = false;
            scroll->BeginDrag();
        }
        scroll->DragBy(point.x - mLast.x);
        mLast = point;
    }

    void Finish(bool ended, Vec2 point) {
        if (mDragging) {
            if (ScrollView* scroll = mScroll.Get()) {
                scroll->EndDrag();
            }
        }
        if (Button* button = mButton.Get()) {
            button->PressUp();
            if (ended && Over(button->GetGameObject(), point)) {
                button->Click();
            }
        }
        if (Toggle* toggle = mToggle.Get(); toggle && ended && Over(toggle->GetGameObject(), point)) {
            toggle->Click();
        }
        mButton.Reset();
        mToggle.Reset();
        mScroll.Reset();
        mPressed = false;
        mDragging = false;
    }

    // Whether the point is on the element's own graphic, or on a graphic below it.
    static bool Over(GameObject& element, Vec2 point) {
        std::vector<Graphic*> graphics;
        element.GetComponentsInChildren<Graphic>(graphics);
        for (Graphic* g : graphics) {
            if (g->raycastTarget && g->GetRect().Contains(point)) {
                return true;
            }
        }
        return false;
    }

    Ref<Button> mButton;
    Ref<Toggle> mToggle;
    Ref<ScrollView> mScroll;
    Vec2 mStart;
    Vec2 mLast;
    bool mPressed = false;
    bool mDragging = false;
};

namespace Services {
namespace {
Ref<UIEventSystem> gSystem;
}

void Ensure() {
    if (gSystem) {
        return;
    }
    GameObject& object = CreateGameObject("EngineServices");
    Scene::Get().SurviveSceneChange(object);
    gSystem = Ref<UIEventSystem>(&object.AddComponent<UIEventSystem>());
}

}  // namespace Services
}  // namespace Engine
