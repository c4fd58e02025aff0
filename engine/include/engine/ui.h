#pragma once
// The UI toolkit: images, texts, buttons, toggles, horizontal scroll views and a simple
// row layout. UI objects live below a Canvas (see graphic.h); touches reach them through
// the engine's UI event pass, which runs once per frame on the first touch.
//
// Buttons, toggles and scroll views report to code through listeners, and to screens
// through bindings set in templates:
//
//   { "type": "Button", "onClick": [ { "method": "BtnCall", "arg": "btnskin" } ] }
//
// A binding names a method and a text argument. It is delivered to the nearest
// UIEventReceiver on the element's object or its parents (or on the object at "target",
// a path in the same template), together with the element's own object, so that list
// cells can be bound to an operation that takes the pressed cell.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <engine/graphic.h>
#include <engine/object.h>
#include <engine/sprite.h>
#include <engine/templates.h>

namespace Engine {

// What screens implement to receive the bindings of their elements. Return false for a
// method name that the receiver does not know.
class UIEventReceiver {
public:
    virtual ~UIEventReceiver() = default;
    virtual bool OnUIEvent(const std::string& method, const std::string& arg, GameObject& sender) = 0;
};

struct UIEventBinding {
    std::string method;
    std::string arg;
    std::string target;            // path in the template of the receiving object; "" = nearest parent
    Ref<GameObject> targetObject;  // resolved from `target` when the template is built
};

template <>
struct FieldCodec<UIEventBinding> {
    static void Read(const Json& j, UIEventBinding& out, BuildContext& ctx);
};

// Delivers each binding from `sender`; a binding without receiver is reported once in the
// platform log as a warning.
void InvokeBindings(const std::vector<UIEventBinding>& bindings, GameObject& sender);

enum class FillMethod : int { None = 0, Horizontal = 1, Vertical = 2 };

// A sprite or a plain coloured box on the UI. With a fill method, only the first
// `fillAmount` of it (from the left, or from the bottom) is drawn: a progress bar.
class Image : public Graphic {
public:
    SpriteRef sprite;
    ShapeKind shape = ShapeKind::Rectangle;
    float cornerRadius = 0;
    FillMethod fillMethod = FillMethod::None;
    float fillAmount = 1;
    bool preserveAspect = false;

    const SpriteRef& GetSprite() const { return sprite; }
    void SetSprite(SpriteRef newSprite) { sprite = std::move(newSprite); }
    float GetFillAmount() const { return fillAmount; }
    // Kept within [0, 1].
    void SetFillAmount(float amount);
    Vec2 DrawSize() const override;
    void Draw(DrawList& list, const DrawContext& context) const override;
};

enum class TextAlignment : int { Left = 0, Center = 1, Right = 2 };

// A line or block of text (SDL2_ttf). `font` is a font resource path without extension;
// the fonts shipped are "Fonts/display" (Bebas Neue, titles and numbers), "Fonts/body"
// and "Fonts/body_bold" (DejaVu Sans) and "Fonts/round" (Comfortaa); a missing font falls
// back to "Fonts/body". With richText on, colour tags
// "<color=#rrggbbaa>...</color>" (also "#rrggbb" and the names red, green, blue,
// yellow, aqua, white, black) colour parts of the text. "\n" breaks lines; with a width
// set (size.x > 0) long lines wrap at spaces.
class Text : public Graphic {
public:
    std::string text;
    std::string font = "Fonts/body";
    int fontSize = 32;
    TextAlignment alignment = TextAlignment::Center;
    bool richText = true;
    float lineSpacing = 1.0f;
    // An outline drawn under the letters; alpha 0 for none.
    Color outlineColor = Color::Clear();
    int outlineWidth = 0;

    const std::string& GetText() const { return text; }
    void SetText(std::string newText) { text = std::move(newText); }
    // The text without its colour tags.
    std::string PlainText() const;
    // The size the text needs (its lines' width and height), whatever `size` says.
    Vec2 PreferredSize() const;
    Vec2 DrawSize() const override;
    void Draw(DrawList& list, const DrawContext& context) const override;

    struct LayoutCache;

private:
    const LayoutCache& Layout() const;
    mutable std::shared_ptr<LayoutCache> mLayout;
};

// One coloured run of a text with colour tags; `defaultColor` where no tag applies.
struct TextRun {
    std::string text;
    Color color;
    bool operator==(const TextRun&) const = default;
};
// Splits rich text into runs. Unknown or malformed tags stay in the text as they are.
std::vector<TextRun> ParseRichText(const std::string& text, Color defaultColor);

// A clickable element. Its touch area is the Graphic on the same object (or, without
// one, `size` around the object). Press-down fires when a touch begins on it, press-up
// when that touch ends (wherever it ends), click when it ends on the button again.
//
// Keys and controllers reach buttons and toggles too (see UI focus below): `focusable`
// leaves a button out of that, `cancel` makes it the one the back key presses.
class Button : public Component {
public:
    bool interactable = true;
    Vec2 size;                   // touch area when the object has no Graphic
    float pressedScale = 0.94f;  // feedback while held; 1 for none
    bool focusable = true;
    bool cancel = false;
    std::vector<UIEventBinding> onClick;
    std::vector<UIEventBinding> onPressDown;
    std::vector<UIEventBinding> onPressUp;

    using Listener = std::function<void()>;
    void AddClickListener(Listener listener) { mClick.push_back(std::move(listener)); }
    void AddPressDownListener(Listener listener) { mDown.push_back(std::move(listener)); }
    void AddPressUpListener(Listener listener) { mUp.push_back(std::move(listener)); }
    void RemoveAllListeners();

    // The events as a touch would raise them (also for tests and the autopilot).
    void Click();
    void PressDown();
    void PressUp();
    bool IsPressed() const { return mPressed; }

    void OnCreated() override;
    void OnDeactivated() override;

private:
    friend class UIEventSystem;
    std::vector<Listener> mClick, mDown, mUp;
    bool mPressed = false;
    Vec3 mRestScale{1, 1, 1};
};

// An on/off switch. A click flips `isOn`; `graphic` (usually a check mark) is shown
// exactly while on, `offGraphic` exactly while off. onValueChanged fires after the change.
class Toggle : public Component {
public:
    bool isOn = true;
    bool interactable = true;
    Vec2 size;
    Ref<GameObject> graphic;
    Ref<GameObject> offGraphic;
    std::vector<UIEventBinding> onValueChanged;

    bool IsOn() const { return isOn; }
    // Sets the state; listeners and bindings run only when it changes and `notify` is set.
    void SetIsOn(bool on, bool notify = true);
    void AddValueChangedListener(std::function<void(bool)> listener) { mChanged.push_back(std::move(listener)); }
    void Click() {
        if (interactable) SetIsOn(!isOn);
    }

    void OnCreated() override;

private:
    void ShowState();
    std::vector<std::function<void(bool)>> mChanged;
};

// A horizontal scroll view. Its viewport is the Graphic on the same object (or `size`),
// and it clips what it shows to it; `content` is moved sideways by drags. The content's
// extent is the union of its children's graphics. horizontalNormalizedPosition is 0 with
// the content's left edge at the viewport's left edge and 1 with the right edges aligned.
class ScrollView : public Component {
public:
    Ref<GameObject> content;
    Vec2 size;
    bool horizontal = true;
    bool clip = true;
    float dragThreshold = 12;  // design points before a press turns into a drag
    std::vector<UIEventBinding> onBeginDrag;
    std::vector<UIEventBinding> onEndDrag;

    float GetHorizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float position);
    bool IsDragging() const { return mDragging; }
    Rect ViewportRect() const;
    Rect ContentRect() const;

    void AddBeginDragListener(std::function<void()> listener) { mBegin.push_back(std::move(listener)); }
    void AddEndDragListener(std::function<void()> listener) { mEnd.push_back(std::move(listener)); }
    // As a touch would: begin a drag, move the content by dx design points, end it.
    void BeginDrag();
    void DragBy(float dx);
    void EndDrag();

    void OnCreated() override;

private:
    std::vector<std::function<void()>> mBegin, mEnd;
    bool mDragging = false;
};

// Places the active children of its object in a row from the left: child i at
// x = padding + i * (cellWidth + spacing) (+ half a cell, so the cells' centres line up),
// y = 0. Runs when the object is activated and whenever Arrange is called; a container
// whose children change calls Arrange.
class HorizontalLayout : public Component {
public:
    float cellWidth = 100;
    float spacing = 0;
    float padding = 0;

    void Arrange();
    void OnActivated() override { Arrange(); }
};

// UI focus: the direction actions move a visible focus frame between the buttons and
// toggles a touch could reach (the topmost element at their centre), Confirm presses the
// focused one as a tap would, Back presses a reachable `cancel` button. The first
// direction or Confirm shows the focus on the largest reachable element; a touch hides it.
namespace UIFocus {
// The focused element's object, or nullptr.
GameObject* Focused();
// Moves the focus to `element` (a button's or toggle's object); nullptr hides it.
void SetFocus(GameObject* element);
}  // namespace UIFocus

// Registers every engine component type with the ComponentRegistry so templates can use
// them: SpriteRenderer, Canvas, Image, Text, Button, Toggle, ScrollView,
// HorizontalLayout, AnimationPlayer, ParticleSystem, AudioSource, Camera. Safe to call
// more than once.
void RegisterPresentationComponents(ComponentRegistry& registry);

}  // namespace Engine
