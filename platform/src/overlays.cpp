/*
 * Draws the consent dialog, the full-screen ad and the banner strip on canvases that survive scene
 * changes. InstallWindowOverlays hands the dialog to Consent and creates a driver object whose
 * AdOverlay component compares the ad simulator's state with what is on screen each frame. The ad
 * buttons only tell the simulator what was pressed; the overlay is built or removed when OnFrame
 * next sees the changed state. The dialog works differently: its buttons remove it and pass on the
 * answer themselves. Positions are laid out for a 720 by 1280 screen with y growing upwards.
 */
#include <cmath>
#include <functional>
#include <string>

#include <engine/game_object.h>
#include <engine/graphic.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <engine/ui.h>
#include <platform/ads.h>
#include <platform/consent.h>
#include <platform/overlays.h>

namespace Platform {
namespace {

constexpr int kOverlayOrder = 1000;  // above every screen of the game

// The centre is local to the parent, so the same numbers mean a screen position under a root at
// the origin and an offset under a button.
Engine::GameObject& Child(Engine::GameObject& parent, const char* name, Engine::Vec2 centre) {
    Engine::GameObject& object = Engine::CreateGameObject(name, &parent.GetTransform());
    object.GetTransform().SetLocalPosition({centre.x, centre.y, 0});
    return object;
}

Engine::Image& Box(Engine::GameObject& parent, const char* name, Engine::Vec2 centre, Engine::Vec2 size,
                   Engine::Color color, float radius = 0) {
    Engine::Image& image = Child(parent, name, centre).AddComponent<Engine::Image>();
    image.size = size;
    image.color = color;
    image.cornerRadius = radius;
    // With radius 0 the image keeps its default shape.
    if (radius > 0) {
        image.shape = Engine::ShapeKind::RoundedRectangle;
    }
    return image;
}

Engine::Text& Label(Engine::GameObject& parent, const char* name, Engine::Vec2 centre, const std::string& text,
                    int size, float width = 0, const char* font = "Fonts/body") {
    Engine::Text& label = Child(parent, name, centre).AddComponent<Engine::Text>();
    label.text = text;
    label.fontSize = size;
    label.font = font;
    label.size = {width, 0};
    // Text takes no touches itself, so a caption does not block the button it lies on.
    label.raycastTarget = false;
    return label;
}

Engine::Button& ButtonBox(Engine::GameObject& parent, const char* name, Engine::Vec2 centre, Engine::Vec2 size,
                          Engine::Color color, const std::string& caption, std::function<void()> onClick) {
    Engine::Image& box = Box(parent, name, centre, size, color, 18);
    Engine::Button& button = box.GetGameObject().AddComponent<Engine::Button>();
    button.AddClickListener(std::move(onClick));
    // The caption is a child of the box, so {0, 0} puts it in the middle of the button wherever
    // that stands.
    Label(box.GetGameObject(), "Caption", {0, 0}, caption, 40, 0, "Fonts/display");
    return button;
}

// The common base of the dialog and the ad overlay. The backdrop, centred on {360, 640} with size
// 720 by 1280, covers the layout from edge to edge. Callers add their parts under the returned
// root and remove the whole overlay through it.
Engine::GameObject& Root(const char* name) {
    Engine::GameObject& root = Engine::CreateGameObject(name);
    Engine::SurviveSceneChange(root);
    root.AddComponent<Engine::Canvas>().sortingOrder = kOverlayOrder;
    // The dimmed backdrop takes every touch, so nothing below reacts.
    Box(root, "Backdrop", {360, 640}, {720, 1280}, {0.02f, 0.03f, 0.08f, 0.88f});
    return root;
}

void ShowConsentDialog(std::function<void(bool)> answer) {
    Engine::GameObject& root = Root("ConsentDialog");
    // The buttons hold this Ref instead of a plain reference, so finish can tell whether the
    // dialog still exists when it is clicked.
    Engine::Ref<Engine::GameObject> handle(root);
    Box(root, "Panel", {360, 660}, {620, 640}, {0.13f, 0.16f, 0.27f, 1}, 28);
    Label(root, "Title", {360, 900}, "Your data, your choice", 54, 560, "Fonts/display");
    Label(root, "Body", {360, 720},
          "Skyblast shows adverts and counts how the game is played, to keep it free. "
          "Agree to personalised adverts and analytics, or refuse and leave the game.",
          28, 540);
    auto finish = [handle, answer = std::move(answer)](bool agreed) {
        if (Engine::GameObject* object = handle.Get()) {
            // Removal waits for the end of the frame because this runs inside the click listener
            // of a button under the same root. Destroying it at once could free the listener, and
            // the answer it holds, before answer is called below.
            Engine::DestroyAtFrameEnd(object);
        }
        answer(agreed);
    };
    // Each button keeps its own copy of finish, and with it a copy of answer.
    ButtonBox(root, "Agree", {360, 520}, {440, 100}, {0.18f, 0.62f, 0.38f, 1}, "AGREE", [finish] { finish(true); });
    ButtonBox(root, "Refuse", {360, 395}, {440, 90}, {0.45f, 0.2f, 0.24f, 1}, "REFUSE", [finish] { finish(false); });
}

// Mirrors the simulator's ad on screen: builds the overlay when an ad starts, keeps its
// countdown current, and removes it when the ad ends.
class AdOverlay : public Engine::Component {
public:
    void OnCreated() override { SetFrameHooks(Engine::kFrameHook); }
    void OnFrame() override {
        // Comes first because the rest returns early when no full-screen ad is showing, and the
        // banner has to follow its own state even then.
        UpdateBanner();
        Ads::ShowingAd ad;
        bool showing = Ads::Simulator::GetShowing(ad);
        if (!showing) {
            if (Engine::GameObject* root = mRoot.Get()) {
                Engine::Destroy(root);
            }
            return;
        }
        // Relies on a Ref testing false once its object is destroyed: mRoot is not cleared by hand
        // when an ad ends, yet the next ad must be built.
        if (!mRoot) {
            Build(ad);
        }
        if (Engine::Text* countdown = mCountdown.Get()) {
            // With shownAt 100, duration 5 and a clock at 102.3, 2.7 seconds are left and ceil
            // shows 3. The clamp keeps an overdue ad at 0 instead of a negative number.
            double left = ad.shownAt + ad.duration - Engine::Time::RealTimeSinceStartup();
            int seconds = static_cast<int>(std::ceil(std::max(0.0, left)));
            countdown->text = ad.kind == Ads::AdKind::RewardedVideo ? "Reward in " + std::to_string(seconds) + " s"
                                                                    : "Closes in " + std::to_string(seconds) + " s";
        }
    }

private:
    // A strip across the screen at the banner's edge (top codes 0, 2, 3; centre 6).
    void UpdateBanner() {
        int position = 0;
        bool visible = Ads::Simulator::GetVisibleBanner(position);
        // A strip is never moved. When the position changes the old one is destroyed here, and the
        // code below builds a new one in the same frame.
        if (!visible || position != mBannerPosition) {
            if (Engine::GameObject* strip = mBanner.Get()) {
                Engine::Destroy(strip);
            }
            mBannerPosition = visible ? position : -1;
        }
        // Nothing to build when the banner is hidden or its strip is already in the right place.
        if (!visible || mBanner) {
            return;
        }
        // Built without Root, which would add the backdrop and block the game beneath the banner.
        Engine::GameObject& root = Engine::CreateGameObject("BannerAd");
        Engine::SurviveSceneChange(root);
        // 999, one below the dialog and the full-screen ad, so both cover the banner.
        root.AddComponent<Engine::Canvas>().sortingOrder = kOverlayOrder - 1;
        // The strip is 80 high, so a centre of 1240 fills 1200 to 1280 at the top edge and 40
        // fills 0 to 80 at the bottom. Codes not listed go to the bottom.
        float y = position == 0 || position == 2 || position == 3 ? 1240.0f : position == 6 ? 640.0f : 40.0f;
        Engine::Image& strip = Box(root, "Strip", {360, y}, {720, 80}, {0.95f, 0.78f, 0.2f, 1});
        strip.GetGameObject().AddComponent<Engine::Button>().AddClickListener([] { Ads::Simulator::ClickBanner(); });
        Engine::Text& text = Label(root, "Text", {360, y}, "AD  Sky Armada 2 - play free", 30, 680);
        text.color = {0.1f, 0.1f, 0.15f, 1};
        mBanner = Engine::Ref<Engine::GameObject>(root);
    }

    void Build(const Ads::ShowingAd& ad) {
        Engine::GameObject& root = Root("AdOverlay");
        mRoot = Engine::Ref<Engine::GameObject>(root);
        bool video = ad.kind == Ads::AdKind::RewardedVideo;
        Engine::Image& art =
            Box(root, "Art", {360, 700}, {600, 760},
                video ? Engine::Color{0.36f, 0.2f, 0.55f, 1} : Engine::Color{0.12f, 0.42f, 0.6f, 1}, 30);
        art.GetGameObject().AddComponent<Engine::Button>().AddClickListener([] { Ads::Simulator::ClickShowing(); });
        Label(root, "Kind", {360, 960}, video ? "REWARDED VIDEO" : "ADVERTISEMENT", 56, 560, "Fonts/display");
        Label(root, "Pitch", {360, 720}, "Sky Armada 2 - tap to learn more", 34, 520);
        // Starts empty; OnFrame writes the countdown right after Build returns, in the same frame.
        mCountdown = Engine::Ref<Engine::Text>(Label(root, "Countdown", {360, 520}, "", 36, 520));
        // Only tells the simulator to close. The overlay goes when a later OnFrame finds no ad
        // showing, so the button is not destroyed within its own listener.
        ButtonBox(root, "Close", {620, 1200}, {160, 80}, {0.3f, 0.3f, 0.35f, 1}, video ? "SKIP" : "CLOSE",
                  [] { Ads::Simulator::CloseShowing(); });
    }

    Engine::Ref<Engine::GameObject> mRoot;
    Engine::Ref<Engine::Text> mCountdown;
    Engine::Ref<Engine::GameObject> mBanner;
    // -1 means no banner, since 0 is itself a position code.
    int mBannerPosition = -1;
};

}  // namespace

// Call once: a second call would add another driver with its own Refs, and each ad and banner
// would be drawn twice.
void InstallWindowOverlays() {
    Consent::SetDialogPresenter([](std::function<void(bool)> answer) { ShowConsentDialog(std::move(answer)); });
    Engine::GameObject& object = Engine::CreateGameObject("AdOverlayDriver");
    Engine::SurviveSceneChange(object);
    object.AddComponent<AdOverlay>();
}

}  // namespace Platform
