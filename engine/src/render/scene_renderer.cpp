/*
 * Draws the current world into a renderer, and offers the same drawing offscreen for screenshots.
 * Walk sorts the active graphics of the scene into world graphics and canvas items, CollectAll
 * orders them, and DrawScene draws the world through the main camera, then the canvases in design
 * points, then the GUI. Cameras enter and leave a list held by their world as they are activated
 * and deactivated, and MainCamera chooses from it. The draw list and the last frame's statistics
 * are also kept in the world's presentation part.
 */
#include "scene_renderer.h"

#include <algorithm>
#include <memory>

#include <engine/display.h>
#include <engine/game_object.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/scene.h>
#include <engine/transform.h>
#include <engine/ui.h>

#include <SDL_image.h>

#include "../world_parts.h"
#include "fonts.h"
#include "gui_internal.h"
#include "texture.h"

namespace Engine {
namespace {

std::vector<Ref<Camera>>& Cameras(World& world) { return world.GetParts().presentation.cameras; }

struct WorldEntry {
    Graphic* graphic;
    int order;
    std::size_t sequence;
};

// One outermost canvas with its graphics in hierarchy order, which is also their draw order; a
// graphic's own sortingOrder is not consulted inside a canvas.
struct CanvasEntry {
    int order;
    std::size_t sequence;
    std::vector<UIEntry> items;
};

struct Collected {
    std::vector<WorldEntry> world;
    std::vector<CanvasEntry> canvases;
};

// No value in `a` means unclipped, so `b` is the result. Areas that do not overlap give a zero
// size instead of a negative one: x from 0 to 100 against 150 to 200 gives x0 = 150, x1 = 100 and
// width 0.
std::optional<Rect> Intersect(const std::optional<Rect>& a, const Rect& b) {
    if (!a) {
        return b;
    }
    float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    float x1 = std::min(a->XMax(), b.XMax()), y1 = std::min(a->YMax(), b.YMax());
    return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Visits an object and its descendants depth first, parents before children. `canvas` is an index
// into out.canvases, or -1 outside any canvas; an index stays valid when the vector grows, where a
// pointer would not.
void Walk(GameObject& object, Collected& out, int canvas, std::optional<Rect> clip) {
    if (!object.ActiveSelf()) {
        return;
    }
    // Only the outermost canvas opens an entry; the graphics of a canvas nested in it join that
    // entry, and the nested sortingOrder has no effect.
    if (canvas < 0) {
        if (Canvas* c = object.GetComponent<Canvas>()) {
            out.canvases.push_back({c->sortingOrder, out.canvases.size(), {}});
            canvas = static_cast<int>(out.canvases.size()) - 1;
        }
    }
    // A scroll view clips its children only: graphics on the same object keep the inherited clip,
    // whatever the order of the components.
    std::optional<Rect> childClip = clip;
    for (const auto& component : object.Components()) {
        if (!component->IsAlive()) {
            continue;
        }
        if (auto* graphic = dynamic_cast<Graphic*>(component.get())) {
            if (canvas >= 0) {
                out.canvases[static_cast<std::size_t>(canvas)].items.push_back({graphic, clip});
            } else {
                out.world.push_back({graphic, graphic->sortingOrder, out.world.size()});
            }
        } else if (auto* scroll = dynamic_cast<ScrollView*>(component.get()); scroll && scroll->clip && canvas >= 0) {
            childClip = Intersect(clip, scroll->ViewportRect());
        }
    }
    for (Transform* child : object.GetTransform().Children()) {
        Walk(child->GetGameObject(), out, canvas, childClip);
    }
}

Collected CollectAll(Scene& scene) {
    Collected out;
    for (GameObject* root : scene.Roots()) {
        // Ancestors are checked here once; further down ActiveSelf is enough, because Walk does
        // not descend past an inactive object.
        if (root->ActiveInHierarchy()) {
            Walk(*root, out, -1, std::nullopt);
        }
    }
    // The sort must be stable: entries of equal order keep their hierarchy order, so later ones
    // are drawn on top.
    std::stable_sort(out.world.begin(), out.world.end(),
                     [](const WorldEntry& a, const WorldEntry& b) { return a.order < b.order; });
    std::stable_sort(out.canvases.begin(), out.canvases.end(),
                     [](const CanvasEntry& a, const CanvasEntry& b) { return a.order < b.order; });
    return out;
}

}  // namespace

// ---- Camera

Camera* Presentation::MainCamera(World& world) {
    Camera* first = nullptr;
    auto& cameras = Cameras(world);
    // Empty references are dropped first, since the loop below uses the pointer from Get without a
    // check.
    std::erase_if(cameras, [](const Ref<Camera>& c) { return c.IsEmpty(); });
    for (const Ref<Camera>& ref : cameras) {
        Camera* camera = ref.Get();
        if (!camera->IsActive()) {
            continue;
        }
        // A camera tagged MainCamera wins wherever it stands in the list; without one, the first
        // active camera is used, and nullptr is returned when there is none.
        if (camera->GetGameObject().GetTag() == "MainCamera") {
            return camera;
        }
        if (!first) {
            first = camera;
        }
    }
    return first;
}

Camera* Camera::Main() { return Presentation::MainCamera(CurrentWorld()); }

void Camera::OnActivated() {
    auto& cameras = Cameras(GetGameObject().GetWorld());
    // The search keeps a camera from being listed twice.
    if (std::find(cameras.begin(), cameras.end(), Ref<Camera>(this)) == cameras.end()) {
        cameras.emplace_back(this);
    }
}

void Camera::OnDeactivated() { std::erase(Cameras(GetGameObject().GetWorld()), Ref<Camera>(this)); }

// World units covered by one design point; orthographicSize is half the visible height, so 5 on a
// height of 1000 gives 0.01. The fallback of 1 keeps WorldToScreenPoint from dividing by zero.
float Camera::UnitsPerPoint() const {
    float height = static_cast<float>(Display::Current().height);
    return orthographicSize > 0 && height > 0 ? orthographicSize * 2 / height : 1;
}

// Screen points have their origin at the lower left with y upwards, and the screen's centre lands
// on the camera's position. The camera's rotation plays no part, and z passes through unchanged.
Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Display::Settings& d = Display::Current();
    Vec3 eye = GetTransform().GetPosition();
    float upp = UnitsPerPoint();
    return {eye.x + (screen.x - static_cast<float>(d.width) / 2) * upp,
            eye.y + (screen.y - static_cast<float>(d.height) / 2) * upp, screen.z};
}

// The inverse of ScreenToWorldPoint; the two must change together.
Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Display::Settings& d = Display::Current();
    Vec3 eye = GetTransform().GetPosition();
    float upp = UnitsPerPoint();
    return {(world.x - eye.x) / upp + static_cast<float>(d.width) / 2,
            (world.y - eye.y) / upp + static_cast<float>(d.height) / 2, world.z};
}

Rect Camera::WorldRect() const {
    const Display::Settings& d = Display::Current();
    Vec3 lowerLeft = ScreenToWorldPoint({0, 0, 0});
    float upp = UnitsPerPoint();
    return {lowerLeft.x, lowerLeft.y, static_cast<float>(d.width) * upp, static_cast<float>(d.height) * upp};
}

// ---- Drawing

void CollectUI(Scene& scene, std::vector<UIEntry>& out) {
    Collected all = CollectAll(scene);
    for (CanvasEntry& canvas : all.canvases) {
        out.insert(out.end(), canvas.items.begin(), canvas.items.end());
    }
}

void DrawScene(SDL_Renderer* renderer, std::uint64_t rendererId, SDL_Rect viewport) {
    // Done before anything is drawn, because this frame's pieces of text may use cached textures
    // until the list is flushed.
    TrimTextCache();
    const Display::Settings& d = Display::Current();
    float W = static_cast<float>(d.width), H = static_cast<float>(d.height);
    float k = static_cast<float>(viewport.w) / W;
    World& drawn = CurrentWorld();
    Camera* camera = Presentation::MainCamera(drawn);

    // A clip rectangle left on the renderer would cut the background fill. The whole target is
    // then cleared to black, which leaves the bars around the viewport.
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Color bg = ToSdl(camera ? camera->backgroundColor : Color{0.05f, 0.07f, 0.16f, 1});
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
    SDL_RenderFillRect(renderer, &viewport);

    Collected all = CollectAll(drawn.GetScene());
    // The list is created on the world's first draw and reused by later frames; Reset ties it to
    // the renderer being drawn to now.
    std::shared_ptr<DrawList>& held = drawn.GetParts().presentation.drawList;
    if (!held) {
        held = std::make_shared<DrawList>();
    }
    DrawList& list = *held;
    list.Reset(renderer, rendererId);
    SDL_Rect screenClip = viewport;
    ClipRect viewportClip{screenClip.x, screenClip.y, screenClip.w, screenClip.h};

    DrawContext world;
    float upp = camera ? camera->UnitsPerPoint() : 1;
    Vec3 eye = camera ? camera->GetTransform().GetPosition() : Vec3{W / 2, H / 2, 0};
    // The offsets place the camera's position at the viewport's centre, and the negative y scale
    // turns upward world y into downward pixels. With W = 1000, k = 2, upp = 0.01, eye.x = 3 and
    // viewport.x = 0, scaleX is 200 and offsetX is 400, so world x = 3 lands on 600 + 400 = 1000,
    // the middle of 2000 pixels. Without a camera, world units equal design points.
    world.scaleX = k / upp;
    world.scaleY = -k / upp;
    world.offsetX = static_cast<float>(viewport.x) + (W / 2 - eye.x / upp) * k;
    world.offsetY = static_cast<float>(viewport.y) + (H / 2 + eye.y / upp) * k;
    world.pixelsPerPoint = k / upp;
    int graphics = 0;
    list.SetClip(viewportClip);
    for (const WorldEntry& entry : all.world) {
        entry.graphic->Draw(list, world);
        ++graphics;
    }

    DrawContext ui;
    ui.ui = true;
    ui.scaleX = k;
    ui.scaleY = -k;
    ui.offsetX = static_cast<float>(viewport.x);
    // Design y = 0 is the bottom edge, so the offset is the viewport's lower side.
    ui.offsetY = static_cast<float>(viewport.y) + H * k;
    ui.pixelsPerPoint = k;
    for (const CanvasEntry& canvas : all.canvases) {
        for (const UIEntry& entry : canvas.items) {
            if (entry.clip) {
                // Since y is flipped, the rectangle's YMax gives the upper edge in pixels: `a` is
                // the upper-left corner and `b` the lower-right one.
                Vec2 a = ui.Map({entry.clip->x, entry.clip->YMax()});
                Vec2 b = ui.Map({entry.clip->XMax(), entry.clip->y});
                list.SetClip(ClipRect{static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)),
                                      static_cast<int>(std::ceil(b.x - a.x)), static_cast<int>(std::ceil(b.y - a.y))});
            } else {
                list.SetClip(viewportClip);
            }
            entry.graphic->Draw(list, ui);
            ++graphics;
        }
    }
    // Flushed before the batch and triangle counts are read, and before the GUI draws, so that the
    // GUI lies over the scene.
    list.Flush();
    drawn.GetParts().presentation.lastFrame = {graphics, list.Batches(), list.Triangles()};
    GuiInternal::Render(renderer, rendererId, viewport, k);
}

namespace Render {

FrameStats LastFrameStats() { return CurrentWorld().GetParts().presentation.lastFrame; }

// The renderer draws into the surface's pixels, so the surface has to outlive it. Either pointer
// stays null when its creation fails.
struct OffscreenImage::Impl {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::uint64_t id = 0;
};

OffscreenImage::OffscreenImage() : mImpl(std::make_unique<Impl>()) {
    const Display::Settings& d = Display::Current();
    // ARGB8888: the software blitters have fast paths for it as a target.
    mImpl->surface = SDL_CreateRGBSurfaceWithFormat(0, d.width, d.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!mImpl->surface) {
        PlatformLog::Write(LogCategory::Error, std::string("Cannot make an offscreen image: ") + SDL_GetError());
        return;
    }
    mImpl->renderer = SDL_CreateSoftwareRenderer(mImpl->surface);
    if (!mImpl->renderer) {
        PlatformLog::Write(LogCategory::Error, std::string("Cannot draw offscreen: ") + SDL_GetError());
        return;
    }
    mImpl->id = RenderTargets::Register(mImpl->renderer);
}

OffscreenImage::~OffscreenImage() {
    // Unregistered while the renderer still exists, then destroyed, and the surface it draws into
    // is freed last.
    if (mImpl->renderer) {
        RenderTargets::Unregister(mImpl->id);
        SDL_DestroyRenderer(mImpl->renderer);
    }
    if (mImpl->surface) {
        SDL_FreeSurface(mImpl->surface);
    }
}

bool OffscreenImage::IsValid() const { return mImpl->renderer != nullptr; }

void OffscreenImage::Draw() {
    if (!IsValid()) {
        return;
    }
    DrawScene(mImpl->renderer, mImpl->id, SDL_Rect{0, 0, mImpl->surface->w, mImpl->surface->h});
    // SDL may hold drawing commands back until the present; SavePng reads the surface directly and
    // needs them carried out.
    SDL_RenderPresent(mImpl->renderer);
}

bool OffscreenImage::SavePng(const std::string& pngPath) const {
    if (!mImpl->surface) {
        return false;
    }
    bool ok = IMG_SavePNG(mImpl->surface, pngPath.c_str()) == 0;
    if (!ok) {
        PlatformLog::Write(LogCategory::Error, "Cannot write the screenshot '" + pngPath + "': " + IMG_GetError());
    }
    return ok;
}

// Draws the current world afresh instead of copying the window, so it needs no window; the image
// has the design size.
bool SaveScreenshot(const std::string& pngPath) {
    OffscreenImage image;
    if (!image.IsValid()) {
        return false;
    }
    image.Draw();
    return image.SavePng(pngPath);
}

}  // namespace Render
}  // namespace Engine
