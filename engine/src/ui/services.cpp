/*
 * Runs a world's tweens and turns its first touch, keys and controller actions into presses,
 * clicks, drags and a visible focus. One UIEventSystem per world does this each frame, working
 * from the input the frame loop left in the world's parts. Touch and keys share PickAt, so focus
 * can only land on what a touch could reach. Services::Ensure creates the system on demand, and
 * the UIFocus functions let other code read or move the focus through it.
 */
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
#include "../world_parts.h"

namespace Engine {

// Turns the first touch into UI events: the element under a touch that begins gets the
// press; a press inside a scroll view that moves far enough becomes a drag of the view.
class UIEventSystem final : public Component {
public:
    // Signs up for the per-frame call that OnFrame answers.
    UIEventSystem() { SetFrameHooks(kFrameHook); }

    // Tweens go first, so the hit tests below see elements where this frame's animation put them.
    // Touch comes before focus: a touch that begins clears the focus, and a direction key in the
    // same frame then starts afresh from the main element.
    void OnFrame() override {
        World& world = GetGameObject().GetWorld();
        const Time::Clock& clock = world.GetParts().clock;
        detail::UpdateTweens(world, clock.delta, clock.unscaledDelta);
        HandleTouch();
        HandleFocus();
    }

    GameObject* Focused() const { return mFocus.Get(); }
    // Moves the focus and its visible frame together; null clears both. Setting the same element
    // again keeps the existing frame.
    void SetFocus(GameObject* element) {
        if (element == mFocus.Get()) {
            return;
        }
        if (GameObject* frame = mFrame.Get()) {
            Destroy(frame);
        }
        // Needed for the null case, where no new frame replaces the reference to the destroyed
        // one.
        mFrame.Reset();
        mFocus = Ref<GameObject>(element);
        if (element) {
            mFrame = Ref<GameObject>(&MakeFrame(*element));
        }
    }
    // The tweens it ran stop with it.
    void OnDestroyed() override { GetGameObject().GetWorld().GetParts().presentation.tweens.clear(); }

private:
    // This world's input, as the frame loop left it for this frame.
    const Input::State& In() const { return GetGameObject().GetWorld().GetParts().input; }
    // The value of the action is its index in the array, so the two must keep the same order.
    bool ActionDown(Action action) const { return In().down[static_cast<std::size_t>(action)]; }

    // Follows the front touch only. If the touches vanish, or a new one begins while a press or
    // scroll is still held, the old one is finished without a click first.
    void HandleTouch() {
        if (In().touches.empty()) {
            if (mPressed || mScroll) {
                Finish(false, {});
            }
            return;
        }
        Touch touch = In().touches.front();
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
        // The final position counts as movement before the release. With a threshold of 10, a
        // touch in a scroll view that ends 15 to the side becomes a drag here, so Finish ends the
        // drag and clicks nothing. Phases other than Ended release without a click.
        Move(touch.position);
        Finish(touch.phase == TouchPhase::Ended, touch.position);
    }

    // What a touch at a point would reach.
    struct Pick {
        // At most one of button and toggle is set. The scroll view is independent of them, since a
        // press on a button inside it may still become a drag.
        Button* button = nullptr;
        Toggle* toggle = nullptr;
        ScrollView* scroll = nullptr;
    };
    // Walks the entries from the last, which is the topmost, and stops at the first raycast
    // graphic under the point. That graphic decides the result even if nothing interactive is
    // above it, so a plain panel blocks the buttons it covers.
    static Pick PickAt(const std::vector<UIEntry>& entries, Vec2 point) {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            Graphic* g = it->graphic;
            if (!g->raycastTarget || (it->clip && !it->clip->Contains(point)) || !g->GetRect().Contains(point)) {
                continue;
            }
            GameObject& object = g->GetGameObject();
            Pick pick{FindUp<Button>(object), FindUp<Toggle>(object), FindUp<ScrollView>(object)};
            // The nearer of the two wins.
            if (pick.button && pick.toggle) {
                // Both were found by climbing from the same graphic. For a toggle inside a button,
                // the toggle is the nearer and the button is dropped.
                if (pick.toggle->GetTransform().IsChildOf(pick.button->GetTransform())) {
                    pick.button = nullptr;
                } else {
                    pick.toggle = nullptr;
                }
            }
            // Tested after the nearer one is chosen, so a disabled toggle inside a button swallows
            // the touch instead of passing it to the button.
            if (pick.button && !pick.button->interactable) {
                pick.button = nullptr;
            }
            if (pick.toggle && !pick.toggle->interactable) {
                pick.toggle = nullptr;
            }
            return pick;
        }
        return {};
    }

    // ---- focus from keys and controllers

    struct Target {
        GameObject* object;
        Vec2 centre;
        float area;
    };

    // The buttons and toggles a touch at their centre would reach, each with its graphic.
    std::vector<Target> Reachable(bool cancelOnly) const {
        // Only components on the graphic's own object count here, without climbing to parents. The
        // result keeps the order of the entries, so its last target is the topmost.
        std::vector<UIEntry> entries;
        CollectUI(GetGameObject().GetScene(), entries);
        std::vector<Target> out;
        for (const UIEntry& entry : entries) {
            Graphic* g = entry.graphic;
            GameObject& object = g->GetGameObject();
            Button* button = object.GetComponent<Button>();
            Toggle* toggle = object.GetComponent<Toggle>();
            // With cancelOnly, only focusable buttons marked cancel pass. Otherwise a toggle
            // without a button passes, and a button needs focusable.
            if ((!button && !toggle) || (button && (!button->focusable || (cancelOnly && !button->cancel))) ||
                (cancelOnly && !button)) {
                continue;
            }
            Rect rect = g->GetRect();
            Vec2 centre = rect.Center();
            if (entry.clip && !entry.clip->Contains(centre)) {
                continue;
            }
            Pick pick = PickAt(entries, centre);
            // Asking PickAt leaves out elements that are covered at their centre or not
            // interactable.
            if ((button && pick.button == button) || (toggle && pick.toggle == toggle)) {
                out.push_back({&object, centre, rect.width * rect.height});
            }
        }
        return out;
    }

    void HandleFocus() {
        using enum Action;
        // Back presses the topmost cancel button whatever has the focus. The targets for the other
        // actions are collected afterwards, so they reflect what that press changed.
        if (ActionDown(Back)) {
            auto cancels = Reachable(true);
            if (!cancels.empty()) {
                Press(*cancels.back().object);
            }
        }
        Vec2 direction;
        // One direction per frame, with left first, then right, up and down. Y grows upwards.
        if (ActionDown(Left)) {
            direction = {-1, 0};
        } else if (ActionDown(Right)) {
            direction = {1, 0};
        } else if (ActionDown(Up)) {
            direction = {0, 1};
        } else if (ActionDown(Down)) {
            direction = {0, -1};
        }
        bool confirm = ActionDown(Confirm);
        if (direction == Vec2{} && !confirm) {
            // Without input the focus is only dropped when its element is hidden.
            if (mFocus && !mFocus->ActiveInHierarchy()) {
                SetFocus(nullptr);
            }
            return;
        }
        auto targets = Reachable(false);
        const Target* current = nullptr;
        // The focused element is looked up among fresh targets, so one that has since been covered
        // or disabled counts as lost.
        for (const Target& t : targets) {
            if (t.object == mFocus.Get()) {
                current = &t;
            }
        }
        if (!current) {
            // Nothing focused yet (or it went away): show the focus on the main element.
            const Target* best = nullptr;
            // The largest target wins, and the higher one on a tie: 200 by 100 beats 150 by 120,
            // as 20000 is more than 18000. Confirm also ends here without pressing, so the first
            // key only shows where the focus is.
            for (const Target& t : targets) {
                if (!best || t.area > best->area || (t.area == best->area && t.centre.y > best->centre.y)) {
                    best = &t;
                }
            }
            SetFocus(best ? best->object : nullptr);
            return;
        }
        if (confirm) {
            // Every target Reachable gives holds its object, so a found `current` has one.
            // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker)
            Press(*current->object);
            return;
        }
        // The nearest element in the direction, a sideways step weighing more than one along it.
        const Target* next = nullptr;
        float bestScore = 0;
        for (const Target& t : targets) {
            Vec2 d = t.centre - current->centre;
            // The dot product gives the distance in the direction, the cross product the distance
            // to the side of it.
            float along = d.x * direction.x + d.y * direction.y;
            float across = std::abs(d.x * direction.y - d.y * direction.x);
            // Skips what lies behind, or no more than one unit ahead, so neighbours in a level row
            // are no candidates for up or down.
            if (t.object == current->object || along <= 1) {
                continue;
            }
            // Lower is better. Going right, a target at (100, 0) from the current one scores 100,
            // while one at (60, 30) scores 60 + 2 * 30 = 120, so the straight one wins although it
            // is farther.
            float score = along + 2 * across;
            if (!next || score < bestScore) {
                next = &t;
                bestScore = score;
            }
        }
        // With nothing in that direction the focus stays where it is.
        if (next) {
            SetFocus(next->object);
        }
    }

    // As a tap on the element.
    static void Press(GameObject& element) {
        // A handler may destroy the element, and the button with it, so the reference is tested
        // again before each further step.
        Ref<GameObject> keep(&element);
        if (Button* button = element.GetComponent<Button>()) {
            button->PressDown();
            if (keep) {
                button->PressUp();
            }
            if (keep) {
                button->Click();
            }
        } else if (Toggle* toggle = element.GetComponent<Toggle>()) {
            toggle->Click();
        }
    }

    // A frame of four bars just outside the element's graphic, as its child so it moves,
    // scales and goes away with it.
    static GameObject& MakeFrame(GameObject& element) {
        Scene& scene = element.GetScene();
        GameObject& frame = scene.CreateGameObject("FocusFrame", &element.GetTransform());
        Graphic* g = element.GetComponent<Graphic>();
        Vec2 size = g ? g->DrawSize() : Vec2{};
        constexpr float kGap = 8;
        constexpr float kWidth = 6;
        // The gap runs to the middle of the bars. A 100 by 40 graphic gives w = 116 and h = 56:
        // the side bars sit at x = 58 and -58, the others at y = 28 and -28. The added kWidth
        // makes the bars overlap at the corners.
        float w = size.x + 2 * kGap;
        float h = size.y + 2 * kGap;
        struct Bar {
            Vec2 at, size;
        } bars[] = {{{0, h / 2}, {w + kWidth, kWidth}},
                    {{0, -h / 2}, {w + kWidth, kWidth}},
                    {{-w / 2, 0}, {kWidth, h + kWidth}},
                    {{w / 2, 0}, {kWidth, h + kWidth}}};
        for (const Bar& bar : bars) {
            GameObject& piece = scene.CreateGameObject("bar", &frame.GetTransform());
            piece.GetTransform().SetLocalPosition({bar.at.x, bar.at.y, 0});
            Image& image = piece.AddComponent<Image>();
            image.size = bar.size;
            image.color = Color{1.0f, 0.84f, 0.29f, 1.0f};
            // The bars are descendants of the element, so as raycast targets they would let Over
            // count a release on the frame as one on the element.
            image.raycastTarget = false;
        }
        return frame;
    }

    // The topmost UI graphic under the point, and the nearest interactive element above it.
    template <class T>
    static T* FindUp(GameObject& object) {
        // Starts at the object itself, so a component there wins over one on a parent.
        for (Transform* t = &object.GetTransform(); t; t = t->GetParent()) {
            if (T* found = t->GetGameObject().GetComponent<T>()) {
                return found;
            }
        }
        return nullptr;
    }

    // Stores what the touch hit, then presses the button. A toggle gets no press, only the click
    // on release.
    void Begin(Vec2 point) {
        std::vector<UIEntry> entries;
        CollectUI(GetGameObject().GetScene(), entries);
        mStart = point;
        SetFocus(nullptr);  // a touch takes over from keys
        Pick pick = PickAt(entries, point);
        mButton = Ref<Button>(pick.button);
        mToggle = Ref<Toggle>(pick.toggle);
        mScroll = Ref<ScrollView>(pick.scroll);
        mPressed = pick.button || pick.toggle;
        mDragging = false;
        if (pick.button) {
            pick.button->PressDown();
        }
    }

    // Matters only for touches that began in a scroll view; elsewhere a button stays pressed while
    // the finger wanders, and Finish decides on the click. Only sideways movement counts.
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
            // The first step covers the whole way from the start. With a threshold of 10, going
            // from 100 to 112 drags by 12, and on to 115 by 3.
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

    // Ends the touch. A button is let go in each case, but a click needs a touch that truly ended,
    // over the element. After a drag the button and toggle are already reset, so only EndDrag is
    // left to call.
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
    // Set when a drag begins, so it has a meaning only while mDragging is true.
    Vec2 mLast;
    // Kept apart from the references, which can go empty during a touch when their element is
    // destroyed.
    bool mPressed = false;
    bool mDragging = false;
    Ref<GameObject> mFocus;
    // A child of the focused element, made and destroyed by SetFocus.
    Ref<GameObject> mFrame;
};

namespace Services {

// Can be called repeatedly: a world that has its system is left as it is.
void Ensure(World& world) {
    Ref<UIEventSystem>& system = world.GetParts().presentation.services;
    if (system) {
        return;
    }
    Scene& scene = world.GetScene();
    GameObject& object = scene.CreateGameObject("EngineServices");
    // Otherwise a scene change would take the system along, and its OnDestroyed would clear the
    // tweens of the world.
    scene.SurviveSceneChange(object);
    system = Ref<UIEventSystem>(&object.AddComponent<UIEventSystem>());
}

}  // namespace Services

namespace UIFocus {

// Only looks: a world that has no system yet gives null and does not get one.
GameObject* Focused() {
    UIEventSystem* system = CurrentWorld().GetParts().presentation.services.Get();
    return system ? system->Focused() : nullptr;
}

void SetFocus(GameObject* element) {
    // Null has no world to ask, so clearing applies to the current one.
    World& world = element ? element->GetWorld() : CurrentWorld();
    Services::Ensure(world);
    if (UIEventSystem* system = world.GetParts().presentation.services.Get()) {
        system->SetFocus(element);
    }
}

}  // namespace UIFocus
}  // namespace Engine
