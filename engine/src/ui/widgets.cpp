/*
 * Gives buttons, toggles and scroll views their behaviour and lays out rows. An event method
 * changes the widget's own state first, then runs the listeners added in code, then the bindings
 * from data. InvokeBindings looks for a receiver on the sender, or on the binding's target, and
 * then up through the parents. Listeners may change the lists or destroy objects, so lists are
 * copied before they are run. Scroll views work on rectangles in world space and move the
 * content's transform.
 */
#include <algorithm>

#include <engine/game_object.h>
#include <engine/platform_log.h>
#include <engine/scene.h>
#include <engine/template_binder.h>
#include <engine/transform.h>
#include <engine/ui.h>

#include "../world_parts.h"
#include "services.h"

namespace Engine {

// ---- Bindings

void FieldCodec<UIEventBinding>::Read(const Json& j, UIEventBinding& out, BuildContext& ctx) {
    if (!j.is_object() || !j.contains("method") || !j["method"].is_string()) {
        ctx.Fail("expected { \"method\": \"...\", \"arg\": \"...\" }");
    }
    out.method = j["method"].get<std::string>();
    // Cleared so that an object read into twice keeps no old values. An empty target also tells
    // InvokeBindings to ignore targetObject.
    out.arg.clear();
    out.target.clear();
    for (const auto& [key, value] : j.items()) {
        if (key == "method") {
            continue;
        }
        if (key == "arg") {
            if (!value.is_string()) {
                ctx.Fail("expected a string argument");
            }
            out.arg = value.get<std::string>();
        } else if (key == "target") {
            FieldCodec<Ref<GameObject>>::Read(value, out.targetObject, ctx);
            // The text is kept beside the handle so that a binding with no target can be told from
            // one whose target is gone.
            out.target = value.is_string() ? value.get<std::string>() : "";
        } else {
            ctx.Fail("unknown entry '" + key + "' of an event binding");
        }
    }
}

namespace {

// The nearest receiver wins: the object itself, then each parent in turn, and on one object the
// first live component that implements the interface.
UIEventReceiver* FindReceiver(GameObject& from) {
    for (Transform* t = &from.GetTransform(); t; t = t->GetParent()) {
        for (const auto& component : t->GetGameObject().Components()) {
            if (!component->IsAlive()) {
                continue;
            }
            if (auto* receiver = dynamic_cast<UIEventReceiver*>(component.get())) {
                return receiver;
            }
        }
    }
    return nullptr;
}

// Once per text in a run.
void Warn(World& world, const std::string& text) {
    // The insert succeeds only for a text not yet in the set, so a binding that fails on every
    // click is logged once.
    if (world.GetParts().presentation.reportedBindings.insert(text).second) {
        PlatformLog::Write(LogCategory::Warning, text);
    }
}

}  // namespace

void InvokeBindings(const std::vector<UIEventBinding>& bindings, GameObject& sender) {
    // A binding may hide or destroy the sender; the list is copied and the sender
    // re-checked through its handle.
    std::vector<UIEventBinding> copy = bindings;
    Ref<GameObject> senderRef(&sender);
    for (const UIEventBinding& binding : copy) {
        // Looked up again for each binding, since the one before may have destroyed the sender;
        // the rest are then dropped.
        GameObject* object = senderRef.Get();
        if (!object) {
            return;
        }
        // A named target that no longer exists gives null and a warning; it does not fall back to
        // the sender.
        GameObject* from = binding.target.empty() ? object : binding.targetObject.Get();
        UIEventReceiver* receiver = from ? FindReceiver(*from) : nullptr;
        if (!receiver) {
            Warn(object->GetWorld(),
                 "No receiver for the UI event '" + binding.method + "' of '" + object->GetName() + "'");
            continue;
        }
        if (!receiver->OnUIEvent(binding.method, binding.arg, *object)) {
            Warn(object->GetWorld(),
                 "The UI event '" + binding.method + "' of '" + object->GetName() + "' is not known to its receiver");
        }
    }
}

// ---- Button

void Button::RemoveAllListeners() {
    // Clears only the listeners added in code; the bindings from data stay.
    mClick.clear();
    mDown.clear();
    mUp.clear();
}

void Button::OnCreated() {
    Services::Ensure(GetGameObject().GetWorld());
    mRestScale = GetTransform().GetLocalScale();
}

void Button::OnDeactivated() {
    // Without this, a button hidden while held would come back at its pressed size. No release
    // listeners run here.
    if (mPressed) {
        mPressed = false;
        GetTransform().SetLocalScale(mRestScale);
    }
}

namespace {
void RunListeners(const std::vector<Button::Listener>& listeners) {
    std::vector<Button::Listener> copy = listeners;
    for (const auto& listener : copy) {
        listener();
    }
}
}  // namespace

void Button::Click() {
    if (!interactable) {
        return;
    }
    // A listener may destroy the button, so the handle is tested before its members are used
    // again.
    Ref<Button> self(this);
    RunListeners(mClick);
    if (self) {
        InvokeBindings(onClick, GetGameObject());
    }
}

void Button::PressDown() {
    if (!interactable) {
        return;
    }
    // A second press without a release must not take the shrunken scale as the rest scale: with a
    // pressedScale of 0.9, the button would go from 0.9 to 0.81 and return only to 0.9.
    if (!mPressed) {
        mPressed = true;
        mRestScale = GetTransform().GetLocalScale();
        GetTransform().SetLocalScale(mRestScale * pressedScale);
    }
    Ref<Button> self(this);
    RunListeners(mDown);
    if (self) {
        InvokeBindings(onPressDown, GetGameObject());
    }
}

void Button::PressUp() {
    // There is no interactable test here, so a button disabled while held still gets its scale
    // back and reports the release.
    if (mPressed) {
        mPressed = false;
        GetTransform().SetLocalScale(mRestScale);
    }
    Ref<Button> self(this);
    RunListeners(mUp);
    if (self) {
        InvokeBindings(onPressUp, GetGameObject());
    }
}

// ---- Toggle

void Toggle::OnCreated() {
    Services::Ensure(GetGameObject().GetWorld());
    ShowState();
}

void Toggle::ShowState() {
    if (GameObject* on = graphic.Get()) {
        on->SetActive(isOn);
    }
    if (GameObject* off = offGraphic.Get()) {
        off->SetActive(!isOn);
    }
}

void Toggle::SetIsOn(bool on, bool notify) {
    // Setting the current value does nothing, which also stops a listener that sets the same value
    // again from looping.
    if (on == isOn) {
        return;
    }
    isOn = on;
    ShowState();
    if (!notify) {
        return;
    }
    Ref<Toggle> self(this);
    auto copy = mChanged;
    for (const auto& listener : copy) {
        // Passes the value of this change, not isOn, which an earlier listener may have changed or
        // destroyed along with the toggle.
        listener(on);
    }
    if (self) {
        InvokeBindings(onValueChanged, GetGameObject());
    }
}

// ---- ScrollView

void ScrollView::OnCreated() { Services::Ensure(GetGameObject().GetWorld()); }

Rect ScrollView::ViewportRect() const {
    if (auto* g = GetGameObject().GetComponent<Graphic>()) {
        return g->GetRect();
    }
    Vec3 p = GetTransform().GetPosition();
    Vec3 s = GetTransform().GetLossyScale();
    // The position is the centre: at x = 10 with size 4 and scale 2, the rectangle starts at 6 and
    // is 8 wide.
    return {p.x - size.x * s.x / 2, p.y - size.y * s.y / 2, size.x * s.x, size.y * s.y};
}

Rect ScrollView::ContentRect() const {
    GameObject* c = content.Get();
    if (!c) {
        return {};
    }
    std::vector<Graphic*> graphics;
    c->GetComponentsInChildren<Graphic>(graphics);
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (Graphic* g : graphics) {
        Rect r = g->GetRect();
        if (!any) {
            // The first rectangle sets the bounds. Growing from zero would pull the origin in: a
            // lone graphic from 5 to 8 would count as 0 to 8.
            x0 = r.x, y0 = r.y, x1 = r.XMax(), y1 = r.YMax();
            any = true;
        } else {
            x0 = std::min(x0, r.x), y0 = std::min(y0, r.y), x1 = std::max(x1, r.XMax()), y1 = std::max(y1, r.YMax());
        }
    }
    if (!any) {
        Vec3 p = c->GetTransform().GetPosition();
        // Content without graphics counts as an empty rectangle at its own position.
        return {p.x, p.y, 0, 0};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

float ScrollView::GetHorizontalNormalizedPosition() const {
    Rect view = ViewportRect();
    Rect extent = ContentRect();
    float room = extent.width - view.width;
    // Content that fits has nothing to scroll, and room must not be zero in the division below.
    if (room <= 0) {
        return 0;
    }
    // 0 shows the left end, 1 the right. With the view at 0 and 10 wide, and content at -5 and 30
    // wide, room is 20 and the result 0.25.
    return std::clamp((view.x - extent.x) / room, 0.0f, 1.0f);
}

void ScrollView::SetHorizontalNormalizedPosition(float position) {
    GameObject* c = content.Get();
    if (!c) {
        return;
    }
    position = std::clamp(position, 0.0f, 1.0f);
    Rect view = ViewportRect();
    Rect extent = ContentRect();
    float room = extent.width - view.width;
    // The reverse of the getter: 0.25 of a room of 20 puts the left edge 5 left of the view's.
    // Content that fits is aligned left.
    float wantedLeft = room > 0 ? view.x - position * room : view.x;
    Vec3 p = c->GetTransform().GetPosition();
    // Moved by the difference, because the content's position need not be at its left edge.
    c->GetTransform().SetPosition({p.x + (wantedLeft - extent.x), p.y, p.z});
}

void ScrollView::BeginDrag() {
    mDragging = true;
    auto copy = mBegin;
    for (const auto& listener : copy) {
        listener();
    }
    InvokeBindings(onBeginDrag, GetGameObject());
}

void ScrollView::DragBy(float dx) {
    GameObject* c = content.Get();
    if (!c || !horizontal) {
        return;
    }
    Rect view = ViewportRect();
    Rect extent = ContentRect();
    // Zero when the content fits; both limits below are then view.x and the content stays at the
    // left edge.
    float room = std::max(0.0f, extent.width - view.width);
    // The content's left edge stays within [view.x - room, view.x].
    float left = std::clamp(extent.x + dx, view.x - room, view.x);
    Vec3 p = c->GetTransform().GetPosition();
    c->GetTransform().SetPosition({p.x + (left - extent.x), p.y, p.z});
}

void ScrollView::EndDrag() {
    mDragging = false;
    auto copy = mEnd;
    for (const auto& listener : copy) {
        listener();
    }
    InvokeBindings(onEndDrag, GetGameObject());
}

// ---- HorizontalLayout

void HorizontalLayout::Arrange() {
    // Counts active children only, so a hidden one leaves no gap.
    int index = 0;
    for (Transform* child : GetTransform().Children()) {
        if (!child->GetGameObject().ActiveSelf()) {
            continue;
        }
        Vec3 p = child->GetLocalPosition();
        // The centre of the cell, from the parent's origin: padding 10, cells of 100 and spacing 5
        // put the third child at 10 + 210 + 50 = 270.
        float x = padding + static_cast<float>(index) * (cellWidth + spacing) + cellWidth / 2;
        child->SetLocalPosition({x, 0, p.z});
        ++index;
    }
}

}  // namespace Engine
