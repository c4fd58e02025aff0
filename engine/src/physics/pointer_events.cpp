// Pointer events on world objects: the first touch, mapped through the main camera to a
// world point, and the trigger areas under it (a point overlap) give each object's
// components OnPointerEnter / OnPointerOver (every frame while over it) / OnPointerExit,
// OnPointerDown when the touch begins over it, and OnPointerDrag while that touch is held
// (also once it has moved off the object), until it ends.

#include <algorithm>
#include <array>

#include <engine/game_object.h>
#include <engine/input.h>
#include <engine/physics.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/scene.h>

namespace Engine::Physics2D {
namespace {

using Hook = void (Component::*)();

void Tell(GameObject& object, Hook hook, const char* name) {
    std::vector<Ref<Component>> receivers;
    for (const auto& component : object.Components()) {
        receivers.emplace_back(component.get());
    }
    for (const Ref<Component>& ref : receivers) {
        Component* c = ref.Get();
        if (!c || !c->IsActiveAndEnabled()) {
            continue;
        }
        try {
            (c->*hook)();
        } catch (const std::exception& e) {
            PlatformLog::Write(LogCategory::Exception,
                               std::string(name) + " of '" + object.GetName() + "' failed: " + DescribeException(e));
        }
    }
}

struct PointerState {
    std::vector<Ref<GameObject>> over;
    Ref<GameObject> pressed;
    bool holding = false;
};

void RunPointerEvents(PointerState& state);

// The pass lives on its own object, and so does its state.
class PointerEvents final : public Component {
public:
    PointerEvents() { SetFrameHooks(kFrameHook); }
    void OnFrame() override { RunPointerEvents(mState); }

private:
    PointerState mState;
};

void RunPointerEvents(PointerState& state) {
    std::vector<Ref<GameObject>> now;
    bool touching = Input::TouchCount() > 0;
    Touch touch = Input::GetTouch(0);
    Camera* camera = Camera::Main();
    if (touching && camera && touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled) {
        Vec3 world = camera->ScreenToWorldPoint({touch.position.x, touch.position.y, 0});
        std::array<TriggerArea*, 16> found{};
        int count = OverlapBox({world.x, world.y}, {0.01f, 0.01f}, 0, found);
        for (int i = 0; i < count; ++i) {
            Ref<GameObject> object(&found[static_cast<std::size_t>(i)]->GetGameObject());
            if (std::find(now.begin(), now.end(), object) == now.end()) {
                now.push_back(object);
            }
        }
    }
    for (const Ref<GameObject>& old : state.over) {
        if (std::find(now.begin(), now.end(), old) == now.end()) {
            if (GameObject* object = old.Get()) {
                Tell(*object, &Component::OnPointerExit, "OnPointerExit");
            }
        }
    }
    std::vector<Ref<GameObject>> before = std::move(state.over);
    state.over = now;
    for (const Ref<GameObject>& ref : now) {
        GameObject* object = ref.Get();
        if (!object) {
            continue;
        }
        if (std::find(before.begin(), before.end(), ref) == before.end()) {
            Tell(*object, &Component::OnPointerEnter, "OnPointerEnter");
        }
        if (GameObject* still = ref.Get()) {
            Tell(*still, &Component::OnPointerOver, "OnPointerOver");
        }
    }
    bool began = touching && touch.phase == TouchPhase::Began;
    bool held = touching && (touch.phase == TouchPhase::Moved || touch.phase == TouchPhase::Stationary);
    if (began) {
        state.pressed.Reset();
        state.holding = false;
        if (!now.empty()) {
            state.pressed = now.front();
            state.holding = true;
            if (GameObject* object = state.pressed.Get()) {
                Tell(*object, &Component::OnPointerDown, "OnPointerDown");
            }
        }
    } else if (held && state.holding) {
        if (GameObject* object = state.pressed.Get()) {
            Tell(*object, &Component::OnPointerDrag, "OnPointerDrag");
        }
    } else if (!held) {
        state.pressed.Reset();
        state.holding = false;
    }
}

}  // namespace

void InstallPointerEvents() {
    // One finder per world: a second would tell every object of each event twice.
    if (GameObject* existing = FindGameObject("PointerEvents"); existing && existing->GetComponent<PointerEvents>()) {
        return;
    }
    GameObject& object = CreateGameObject("PointerEvents");
    object.GetScene().SurviveSceneChange(object);
    object.AddComponent<PointerEvents>();
}

}  // namespace Engine::Physics2D
