/*
 * Puts the engine on a screen through SDL, or runs it with no display at all. The windowed front
 * end opens at the size kept from the last launch, turns SDL events into calls on Input, the GUI
 * and the Runtime while pumping, then draws the scene scaled and centred on the design screen's
 * shape. One letterbox calculation serves both directions, so pointer positions and drawing agree.
 * Mouse and touch share finger 0, and a small state record carries the windowed size and
 * fullscreen choice to the file read at the next start. The offscreen front end takes no input and
 * draws at most one frame, as a screenshot.
 */
#include "window_front_end.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <engine/audio.h>
#include <engine/dev_overlay.h>
#include <engine/display.h>
#include <engine/errors.h>
#include <engine/files.h>
#include <engine/input.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/runtime.h>

#include <SDL.h>

#include "render/gui_internal.h"
#include "render/scene_renderer.h"
#include "render/texture.h"

namespace Engine {

// Fits the design screen into the window without distortion and centres it. A 1000 x 1280 window
// with a 720 x 1280 design gives ratios 1.39 and 1, so the scale is 1 and the viewport is 720 x
// 1280 at x = 140, y = 0, with a bar of 140 on each side.
Letterbox ComputeLetterbox(int windowWidth, int windowHeight, int designWidth, int designHeight, float pixelRatio) {
    Letterbox box;
    box.pixelRatio = pixelRatio > 0 ? pixelRatio : 1;
    // A size of zero or less would give a scale of zero or a division by zero here, and
    // WindowToDesign divides by the scale later. Scale 1 keeps that division finite.
    if (windowWidth <= 0 || windowHeight <= 0 || designWidth <= 0 || designHeight <= 0) {
        box.scale = 1;
        box.viewport = {0, 0, static_cast<float>(designWidth), static_cast<float>(designHeight)};
        return box;
    }
    float sx = static_cast<float>(windowWidth) / static_cast<float>(designWidth);
    float sy = static_cast<float>(windowHeight) / static_cast<float>(designHeight);
    // The smaller ratio makes both sides fit; the larger one would push part of the design screen
    // outside the window.
    box.scale = std::min(sx, sy);
    float w = static_cast<float>(designWidth) * box.scale;
    float h = static_cast<float>(designHeight) * box.scale;
    box.viewport = {(static_cast<float>(windowWidth) - w) / 2, (static_cast<float>(windowHeight) - h) / 2, w, h};
    return box;
}

// Undoes the letterbox, then turns y over, because window y grows downwards and design y upwards.
// With the 140 wide bars above, window point (500, 320) becomes (360, 960). Nothing is clamped: a
// point on the left bar, such as x = 100, gives x = -40.
Vec2 WindowToDesign(const Letterbox& box, Vec2 windowPoint, int designHeight) {
    float x = (windowPoint.x - box.viewport.x) / box.scale;
    float yDown = (windowPoint.y - box.viewport.y) / box.scale;
    return {x, static_cast<float>(designHeight) - yDown};
}

// The inverse of WindowToDesign, to be changed together with it: (360, 960) goes back to (140 +
// 360, 1280 - 960) = (500, 320).
Vec2 DesignToWindow(const Letterbox& box, Vec2 designPoint, int designHeight) {
    return {box.viewport.x + designPoint.x * box.scale,
            box.viewport.y + (static_cast<float>(designHeight) - designPoint.y) * box.scale};
}

namespace {

// What the window remembers between launches.
struct WindowState {
    // Zero for both sizes means that no usable size was remembered, and the constructor then keeps
    // the size from the options.
    int width = 0;
    int height = 0;
    bool fullscreen = false;
};

// "width=405", "height=720", "fullscreen=0", a line each; anything else is ignored, and a
// size outside 200..16384 counts as none.
std::optional<WindowState> ReadWindowState(const std::string& path) {
    if (path.empty() || !Files::Exists(path)) {
        // A pipe or a device in its place would block the start or never end: none.
        std::error_code error;
        // The error_code form does not throw. The warning is for something that exists but is no
        // file; a path with nothing there returns quietly.
        if (!path.empty() && std::filesystem::exists(path, error)) {
            PlatformLog::Write(LogCategory::Warning, "The window's size is not read from " + path + ": not a file");
        }
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    WindowState state;
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, eq);
        std::string text = line.substr(eq + 1);
        // A file with Windows line ends leaves a '\r' on the value, and the check for a complete
        // number below would then reject the line.
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        int value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The number must fill the whole text: "405px" parses as 405 but stops early, so the line
        // is skipped, as are an empty value and one too large for an int. When a key comes twice,
        // the later valid line wins.
        if (error != std::errc() || end != text.data() + text.size()) {
            continue;
        }
        if (key == "width") {
            state.width = value;
        } else if (key == "height") {
            state.height = value;
        } else if (key == "fullscreen") {
            state.fullscreen = value != 0;
        }
    }
    auto sane = [](int v) { return v >= 200 && v <= 16384; };
    // Width and height stand or fall together: 405 x 100 becomes 0 x 0, not a mix of remembered
    // and default sizes. The fullscreen choice survives a bad size.
    if (!sane(state.width) || !sane(state.height)) {
        state.width = state.height = 0;
    }
    return state;
}

void WriteWindowState(const std::string& path, const WindowState& state) {
    if (path.empty()) {
        return;
    }
    std::error_code error;
    // Opening a pipe for writing can block until someone reads it, so anything there that is not a
    // file is left alone.
    if (std::filesystem::exists(path, error) && !Files::Exists(path)) {
        PlatformLog::Write(LogCategory::Warning, "Cannot keep the window's size in " + path + ": not a file");
        return;
    }
    std::ofstream out(path, std::ios::trunc);
    out << "width=" << state.width << "\nheight=" << state.height << "\nfullscreen=" << (state.fullscreen ? 1 : 0)
        << "\n";
    // If the open failed, the stream is already in a failed state and the writes above did
    // nothing, so one check after them covers that too.
    if (!out) {
        PlatformLog::Write(LogCategory::Warning, "Cannot keep the window's size in " + path);
    }
}

// Input sources: the keyboard, then one per controller.
constexpr int kKeyboardSource = 0;
// Maps an id to a source in 1..62, so no controller lands on the keyboard's 0 and releasing one
// leaves held keys alone. Ids 62 apart share a source: 0 and 62 both give 1. The unsigned cast
// keeps the remainder from being negative.
int ControllerSource(SDL_JoystickID id) { return 1 + static_cast<int>(static_cast<unsigned>(id) % 62u); }

// These are key codes, which follow the keyboard layout, not key positions: SDLK_a is the key that
// types an "a", wherever it sits.
std::optional<Action> KeyAction(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
        case SDLK_a: return Action::Left;
        case SDLK_RIGHT:
        case SDLK_d: return Action::Right;
        case SDLK_UP:
        case SDLK_w: return Action::Up;
        case SDLK_DOWN:
        case SDLK_s: return Action::Down;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE: return Action::Confirm;
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE: return Action::Back;
        case SDLK_p: return Action::Pause;
        default: return std::nullopt;
    }
}

std::optional<Action> ControllerAction(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Action::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Action::Right;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Action::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Action::Down;
        case SDL_CONTROLLER_BUTTON_A: return Action::Confirm;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK: return Action::Back;
        case SDL_CONTROLLER_BUTTON_START: return Action::Pause;
        default: return std::nullopt;
    }
}

// A stick axis in [-1, 1], zero inside the dead zone and rescaled outside it.
float StickAxis(Sint16 raw) {
    constexpr float kDeadZone = 0.25f;
    // The lowest raw value, -32768, divides to slightly below -1, hence the clamp.
    float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
    float magnitude = std::fabs(v);
    if (magnitude < kDeadZone) {
        return 0;
    }
    // Rescaling starts the output from 0 at the dead zone's edge instead of jumping to 0.25, and
    // still reaches 1 at full tilt. A raw 16384 is about 0.5, which gives (0.5 - 0.25) / 0.75, or
    // about 0.33.
    return std::copysign((magnitude - kDeadZone) / (1 - kDeadZone), v);
}

// The design screen is drawn letterboxed into the window; window points map back to
// design points (origin at the lower left) for touch input. Mouse and touch events are
// in window points, drawing in drawable pixels: on a high-density display these differ.
class WindowFrontEnd final : public FrontEnd {
public:
    // A constructor that throws gets no destructor call, so each failure below has to undo the
    // steps before it by hand. A new step that can fail needs the same care.
    explicit WindowFrontEnd(const RuntimeOptions& options) {
        // SDL reads this hint when a texture is created, so it is set before there is a renderer;
        // "1" asks for linear filtering.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        // Stops SDL from making mouse events out of touches, which would report one touch twice.
        // The mouse handlers also check for SDL_TOUCH_MOUSEID.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            throw InvalidOperationError(std::string("Cannot start the video system: ") + SDL_GetError());
        }
        mStatePath = options.windowStateFile;
        mState = {options.windowWidth, options.windowHeight, false};
        if (auto remembered = ReadWindowState(mStatePath)) {
            // Testing the width is enough, because ReadWindowState clears both sizes when either
            // is out of range.
            if (remembered->width > 0) {
                mState.width = remembered->width;
                mState.height = remembered->height;
            }
            mState.fullscreen = remembered->fullscreen;
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (mState.fullscreen) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
        mWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mState.width,
                                   mState.height, flags);
        if (!mWindow) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            throw InvalidOperationError(std::string("Cannot open a window: ") + SDL_GetError());
        }
        mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // Without an accelerated renderer the game still runs in software, where vsync is not
        // asked for.
        if (!mRenderer) {
            mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!mRenderer) {
            SDL_DestroyWindow(mWindow);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            throw InvalidOperationError(std::string("Cannot create a renderer: ") + SDL_GetError());
        }
        SDL_RendererInfo info;
        // Asks what the renderer really has rather than what was requested; PacesFrames answers
        // from this.
        if (SDL_GetRendererInfo(mRenderer, &info) == 0) {
            mVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        }
        mRendererId = RenderTargets::Register(mRenderer);
        GuiInternal::AttachWindow(mWindow);
        // Window points per design point times pixels per window point gives pixels per design
        // point, so there is a value before the first Render. A 360 x 640 window with 720 x 1280
        // pixels and a 720 x 1280 design gives 0.5 * 2 = 1.
        Display::SetPixelsPerPoint(WindowBox().scale * WindowBox().pixelRatio);
        Audio::OpenDevice();
        // Controllers are optional: without the subsystem the keyboard and mouse still play.
        // Controllers already plugged in are announced as added on the first events.
        mControllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (!mControllers) {
            PlatformLog::Write(LogCategory::Warning, std::string("No game controllers: ") + SDL_GetError());
        }
    }
    // Takes things down in dependency order: the GUI lets go of the window first, controllers
    // close before their subsystem quits, and the renderer is unregistered while it still exists
    // and destroyed before its window.
    ~WindowFrontEnd() override {
        GuiInternal::DetachWindow();
        // Resizing changes mState in memory alone, so this write is what keeps the last size.
        WriteWindowState(mStatePath, mState);
        for (auto& [id, controller] : mOpenControllers) {
            SDL_GameControllerClose(controller);
        }
        if (mControllers) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
        RenderTargets::Unregister(mRendererId);
        SDL_DestroyRenderer(mRenderer);
        SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    // Handles all waiting events in one go. A quit event changes the result to false but does not
    // stop the loop, so events queued behind it are still handled.
    bool PumpEvents() override {
        // A press and release inside one frame would never be seen as a touch: the
        // release waits for the next frame.
        if (mReleasePending) {
            Input::ReleaseFinger(0);
            mReleasePending = false;
        }
        bool pressedThisFrame = false;
        SDL_Event event;
        bool keepRunning = true;
        while (SDL_PollEvent(&event)) {
            // The GUI sees each event first, but does not consume it: the switch below handles it
            // as well.
            ForwardToGui(event);
            switch (event.type) {
                case SDL_QUIT: keepRunning = false; break;
                case SDL_MOUSEBUTTONDOWN:
                    if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                        mPointerDown = true;
                        pressedThisFrame = true;
                        Input::PressFinger(
                            0, ToDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
                    }
                    break;
                case SDL_MOUSEMOTION:
                    // Motion counts as a drag only while the left button is held; hovering reaches
                    // the GUI alone.
                    if (mPointerDown && event.motion.which != SDL_TOUCH_MOUSEID) {
                        Input::PressFinger(
                            0, ToDesign(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                        mPointerDown = false;
                        Release(pressedThisFrame);
                    }
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                    // The first finger down is followed until it lifts. Further fingers meanwhile
                    // match no id and are ignored, so they cannot make the pointer jump.
                    if (event.type == SDL_FINGERDOWN && !mFinger) {
                        mFinger = event.tfinger.fingerId;
                        pressedThisFrame = true;
                    }
                    if (mFinger && *mFinger == event.tfinger.fingerId) {
                        Input::PressFinger(0, FingerToDesign(event.tfinger.x, event.tfinger.y));
                    }
                    break;
                case SDL_FINGERUP:
                    if (mFinger && *mFinger == event.tfinger.fingerId) {
                        // The lift may be at a new place, so the position is updated before the
                        // release.
                        Input::PressFinger(0, FingerToDesign(event.tfinger.x, event.tfinger.y));
                        mFinger.reset();
                        Release(pressedThisFrame);
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP: Key(event.key); break;
                // SDL's "which" is a device index in the added event but an instance id in the
                // removed one, so the two handlers take different kinds of number.
                case SDL_CONTROLLERDEVICEADDED: OpenController(event.cdevice.which); break;
                case SDL_CONTROLLERDEVICEREMOVED: CloseController(event.cdevice.which); break;
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP:
                    if (auto action = ControllerAction(event.cbutton.button)) {
                        int source = ControllerSource(event.cbutton.which);
                        if (event.type == SDL_CONTROLLERBUTTONDOWN) {
                            Input::PressAction(*action, source);
                        } else {
                            Input::ReleaseAction(*action, source);
                        }
                    }
                    break;
                case SDL_CONTROLLERAXISMOTION:
                    if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                        // Each event carries one axis, so mStick keeps the other and both are sent
                        // together.
                        mStick.x = StickAxis(event.caxis.value);
                        Input::SetStick(mStick);
                    } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                        mStick.y = -StickAxis(event.caxis.value);  // the stick's y grows downwards
                        Input::SetStick(mStick);
                    }
                    break;
                case SDL_WINDOWEVENT: WindowEvent(event.window); break;
                default: break;
            }
        }
        return keepRunning;
    }

    // Works in output pixels throughout, so the letterbox scale is already pixels per design point
    // and needs no pixel ratio. The size is read again each frame, which is how a resize takes
    // effect.
    void Render() override {
        int pixelW = 0, pixelH = 0;
        SDL_GetRendererOutputSize(mRenderer, &pixelW, &pixelH);
        const Display::Settings& d = Display::Current();
        Letterbox pixels = ComputeLetterbox(pixelW, pixelH, d.width, d.height);
        SDL_Rect viewport{static_cast<int>(std::lround(pixels.viewport.x)),
                          static_cast<int>(std::lround(pixels.viewport.y)),
                          static_cast<int>(std::lround(pixels.viewport.width)),
                          static_cast<int>(std::lround(pixels.viewport.height))};
        Display::SetPixelsPerPoint(pixels.scale);
        DrawScene(mRenderer, mRendererId, viewport);
        SDL_RenderPresent(mRenderer);
    }

    bool PacesFrames() const override { return mVsync; }

private:
    // The GUI takes the keyboard, text and wheel events, and the mouse position in
    // design points (top-left origin); presses reach it as touches.
    void ForwardToGui(const SDL_Event& event) {
        if (event.type == SDL_MOUSEMOTION) {
            Vec2 p = ToDesign(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            // ToDesign measures y from the bottom and the GUI from the top: with a height of 1280,
            // y = 960 becomes 320. The array lives only until the end of this block.
            float point[2] = {p.x, static_cast<float>(Display::Current().height) - p.y};
            GuiInternal::ProcessEvent(event, point);
        } else {
            GuiInternal::ProcessEvent(event, nullptr);
        }
    }

    void Key(const SDL_KeyboardEvent& key) {
        bool down = key.type == SDL_KEYDOWN;
        if (down && !key.repeat && key.keysym.sym == SDLK_F3) {
            DevOverlay::Toggle();
            return;
        }
        // Caught before KeyAction, since Alt+Enter would otherwise also count as Confirm.
        if (down && !key.repeat &&
            (key.keysym.sym == SDLK_F11 || (key.keysym.sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0))) {
            ToggleFullscreen();
            return;
        }
        auto action = KeyAction(key.keysym.sym);
        if (!action) {
            return;
        }
        // Held keys send repeated key-downs; dropping those makes one press of a key one press of
        // its action.
        if (!down) {
            Input::ReleaseAction(*action, kKeyboardSource);
        } else if (!key.repeat) {
            Input::PressAction(*action, kKeyboardSource);
        }
    }

    void ToggleFullscreen() {
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this test
        // recognises both kinds.
        bool fullscreen = (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN) != 0;
        // On failure the function returns before mState changes, so the file does not record a
        // mode the window is not in.
        if (SDL_SetWindowFullscreen(mWindow, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            PlatformLog::Write(LogCategory::Warning, std::string("Cannot change to fullscreen: ") + SDL_GetError());
            return;
        }
        mState.fullscreen = !fullscreen;
        if (fullscreen && mState.width > 0 && mState.height > 0) {
            // A window opened fullscreen has no windowed size of its own yet.
            SDL_SetWindowSize(mWindow, mState.width, mState.height);
        }
        WriteWindowState(mStatePath, mState);
    }

    void WindowEvent(const SDL_WindowEvent& window) {
        switch (window.event) {
            // Focus and minimising reach the runtime, which tells the components.
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // No key-up comes for keys held while the focus is elsewhere.
                Input::ReleaseSource(kKeyboardSource);
                if (Runtime* runtime = Runtime::Current()) {
                    runtime->SetApplicationFocus(false);
                }
                break;
            // Shown and hidden also come while the window is being made (a pause and a
            // resume before the first frame); minimised and restored are what the user does.
            case SDL_WINDOWEVENT_MINIMIZED:
                // Same reason as for lost focus: a key let go while minimised may send no key-up
                // and would stay held.
                Input::ReleaseSource(kKeyboardSource);
                if (Runtime* runtime = Runtime::Current()) {
                    runtime->SetMinimized(true);
                }
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                if (Runtime* runtime = Runtime::Current()) {
                    runtime->SetApplicationFocus(true);
                }
                break;
            case SDL_WINDOWEVENT_RESTORED:
                if (Runtime* runtime = Runtime::Current()) {
                    runtime->SetMinimized(false);
                }
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // The windowed size is what the next launch opens at.
                if ((SDL_GetWindowFlags(mWindow) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) == 0 &&
                    window.data1 > 0 && window.data2 > 0) {
                    // Fullscreen and maximised sizes are skipped, so mState still holds the
                    // windowed size that ToggleFullscreen restores.
                    mState.width = window.data1;
                    mState.height = window.data2;
                }
                break;
            default: break;
        }
    }

    void OpenController(int deviceIndex) {
        if (!mControllers || !SDL_IsGameController(deviceIndex)) {
            return;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
        if (!controller) {
            PlatformLog::Write(LogCategory::Warning, std::string("Cannot open a game controller: ") + SDL_GetError());
            return;
        }
        // The index can change as devices come and go; the instance id stays with this connection
        // and is what later button and removal events carry.
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        // SDL counts opens of the same device, so closing the extra one leaves the handle in the
        // map usable.
        if (!mOpenControllers.emplace(id, controller).second) {
            SDL_GameControllerClose(controller);  // announced twice: already open
            return;
        }
        PlatformLog::Write(LogCategory::Log,
                           std::string("Game controller connected: ") +
                               (SDL_GameControllerName(controller) ? SDL_GameControllerName(controller) : "?"));
    }

    void CloseController(SDL_JoystickID id) {
        auto it = mOpenControllers.find(id);
        if (it == mOpenControllers.end()) {
            return;
        }
        SDL_GameControllerClose(it->second);
        mOpenControllers.erase(it);
        // Buttons held when the controller was unplugged would otherwise leave their actions
        // pressed.
        Input::ReleaseSource(ControllerSource(id));
        // All controllers share this one stick value, so it is centred whichever of them goes; a
        // tilt at that moment would otherwise last.
        mStick = {};
        Input::SetStick(mStick);
    }

    // A tap whose press and release arrive in one pump keeps finger 0 down for that frame, and the
    // next PumpEvents lifts it before reading new events. A release in a later pump than its press
    // takes effect at once.
    void Release(bool pressedThisFrame) {
        if (pressedThisFrame) {
            mReleasePending = true;
        } else {
            Input::ReleaseFinger(0);
        }
    }

    // Computed afresh on each call from the current sizes, in window points. A window 800 points
    // wide with 1600 pixels has ratio 2; a width of zero gives 1 instead of dividing.
    Letterbox WindowBox() const {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(mWindow, &w, &h);
        SDL_GetRendererOutputSize(mRenderer, &pw, &ph);
        const Display::Settings& d = Display::Current();
        return ComputeLetterbox(w, h, d.width, d.height, w > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1);
    }
    Vec2 ToDesign(float x, float y) const { return WindowToDesign(WindowBox(), {x, y}, Display::Current().height); }
    // Touch positions come normalised to the window.
    Vec2 FingerToDesign(float nx, float ny) const {
        // A touch at 0.5 across a 1000 point window is at 500, and from there takes the same path
        // as a mouse position.
        int w = 0, h = 0;
        SDL_GetWindowSize(mWindow, &w, &h);
        return ToDesign(nx * static_cast<float>(w), ny * static_cast<float>(h));
    }

    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    std::uint64_t mRendererId = 0;
    bool mVsync = false;
    bool mPointerDown = false;
    bool mReleasePending = false;
    // Empty while no finger is being followed.
    std::optional<SDL_FingerID> mFinger;
    // When empty, nothing is read at the start and nothing is written later.
    std::string mStatePath;
    WindowState mState;
    bool mControllers = false;
    // Holds the open handles by instance id; each is closed in CloseController or in the
    // destructor.
    std::map<SDL_JoystickID, SDL_GameController*> mOpenControllers;
    Vec2 mStick;
};

// Runs without a display. It draws only the frame it is to capture, into a software
// renderer on a 720 x 1280 surface, and writes that as PNG.
class OffscreenFrontEnd final : public FrontEnd {
public:
    OffscreenFrontEnd(std::string path, std::int64_t captureFrame)
        : mPath(std::move(path)), mCaptureFrame(captureFrame) {}
    bool PumpEvents() override { return true; }
    void Render() override {
        Runtime* runtime = Runtime::Current();
        // The frame number must match exactly, so a negative one or an empty path means no
        // capture.
        if (mPath.empty() || mWritten || !runtime || mCaptureFrame < 0 || runtime->FramesRun() != mCaptureFrame) {
            return;
        }
        // Set before the attempt, so a failed screenshot is not tried again.
        mWritten = true;
        if (Render::SaveScreenshot(mPath)) {
            PlatformLog::Write(LogCategory::Log, "Screenshot written to " + mPath);
        }
    }

private:
    std::string mPath;
    std::int64_t mCaptureFrame;
    bool mWritten = false;
};

}  // namespace

// Throws InvalidOperationError when the video system, the window or both kinds of renderer fail;
// missing controllers are just logged.
std::unique_ptr<FrontEnd> CreateWindowFrontEnd(const RuntimeOptions& options) {
    return std::make_unique<WindowFrontEnd>(options);
}

std::unique_ptr<FrontEnd> CreateOffscreenFrontEnd(std::string screenshotPath, std::int64_t captureFrame) {
    return std::make_unique<OffscreenFrontEnd>(std::move(screenshotPath), captureFrame);
}

}  // namespace Engine
