#include "window_front_end.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <engine/audio.h>
#include <engine/display.h>
#include <engine/errors.h>
#include <engine/input.h>
#include <engine/platform_log.h>
#include <engine/render.h>
#include <engine/runtime.h>

#include "render/scene_renderer.h"
#include "render/texture.h"

namespace Engine {

Letterbox ComputeLetterbox(int windowWidth, int windowHeight, int designWidth, int designHeight, float pixelRatio) {
    Letterbox box;
    box.pixelRatio = pixelRatio > 0 ? pixelRatio : 1;
    if (windowWidth <= 0 || windowHeight <= 0 || designWidth <= 0 || designHeight <= 0) {
        box.scale = 1;
        box.viewport = {0, 0, static_cast<float>(designWidth), static_cast<float>(designHeight)};
        return box;
    }
    float sx = static_cast<float>(windowWidth) / static_cast<float>(designWidth);
    float sy = static_cast<float>(windowHeight) / static_cast<float>(designHeight);
    box.scale = std::min(sx, sy);
    float w = static_cast<float>(designWidth) * box.scale;
    float h = static_cast<float>(designHeight) * box.scale;
    box.viewport = {(static_cast<float>(windowWidth) - w) / 2, (static_cast<float>(windowHeight) - h) / 2, w, h};
    return box;
}

Vec2 WindowToDesign(const Letterbox& box, Vec2 windowPoint, int designHeight) {
    float x = (windowPoint.x - box.viewport.x) / box.scale;
    float yDown = (windowPoint.y - box.viewport.y) / box.scale;
    return {x, static_cast<float>(designHeight) - yDown};
}

Vec2 DesignToWindow(const Letterbox& box, Vec2 designPoint, int designHeight) {
    return {box.viewport.x + designPoint.x * box.scale,
            box.viewport.y + (static_cast<float>(designHeight) - designPoint.y) * box.scale};
}

namespace {

// The design screen is drawn letterboxed into the window; window points map back to
// design points (origin at the lower left) for touch input. Mouse and touch events are
// in window points, drawing in drawable pixels: on a high-density display these differ.
class WindowFrontEnd final : public FrontEnd {
public:
    explicit WindowFrontEnd(const RuntimeOptions& options) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            throw InvalidOperationError(std::string("Cannot start the video system: ") + SDL_GetError());
        }
        mWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.windowWidth, options.windowHeight,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!mWindow) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            throw InvalidOperationError(std::string("Cannot open a window: ") + SDL_GetError());
        }
        mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!mRenderer) {
            mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!mRenderer) {
            SDL_DestroyWindow(mWindow);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            throw InvalidOperationError(std::string("Cannot create a renderer: ") + SDL_GetError());
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(mRenderer, &info) == 0) {
            mVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        }
        mRendererId = RenderTargets::Register(mRenderer);
        Audio::OpenDevice();
    }
    ~WindowFrontEnd() override {
        RenderTargets::Unregister(mRendererId);
        SDL_DestroyRenderer(mRenderer);
        SDL_DestroyWindow(mWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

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
            switch (event.type) {
                case SDL_QUIT: keepRunning = false; break;
                case SDL_WINDOWEVENT:
                    if (event.window.windowID == SDL_GetWindowID(mWindow)) {
                        OnWindowEvent(event.window.event);
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
                        mPointerDown = true;
                        pressedThisFrame = true;
                        Input::PressFinger(0, ToDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (mPointerDown && event.motion.which != SDL_TOUCH_MOUSEID) {
                        Input::PressFinger(0, ToDesign(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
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
                        Input::PressFinger(0, FingerToDesign(event.tfinger.x, event.tfinger.y));
                        mFinger.reset();
                        Release(pressedThisFrame);
                    }
                    break;
                default: break;
            }
        }
        return keepRunning;
    }

    void Render() override {
        int pixelW = 0, pixelH = 0;
        SDL_GetRendererOutputSize(mRenderer, &pixelW, &pixelH);
        const Display::Settings& d = Display::Current();
        Letterbox pixels = ComputeLetterbox(pixelW, pixelH, d.width, d.height);
        SDL_Rect viewport{static_cast<int>(std::lround(pixels.viewport.x)), static_cast<int>(std::lround(pixels.viewport.y)),
                          static_cast<int>(std::lround(pixels.viewport.width)),
                          static_cast<int>(std::lround(pixels.viewport.height))};
        DrawScene(mRenderer, mRendererId, viewport);
        SDL_RenderPresent(mRenderer);
    }

    bool PacesFrames() const override { return mVsync; }

private:
    // Focus and minimising reach the runtime, which tells the components.
    static void OnWindowEvent(Uint8 what) {
        Runtime* runtime = Runtime::Current();
        if (!runtime) {
            return;
        }
        switch (what) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: runtime->SetApplicationFocus(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: runtime->SetApplicationFocus(false); break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN: runtime->SetMinimized(true); break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN: runtime->SetMinimized(false); break;
            default: break;
        }
    }

    void Release(bool pressedThisFrame) {
        if (pressedThisFrame) {
            mReleasePending = true;
        } else {
            Input::ReleaseFinger(0);
        }
    }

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
    std::optional<SDL_FingerID> mFinger;
};

// Runs without a display. It draws only the frame it is to capture, into a software
// renderer on a 720 x 1280 surface, and writes that as PNG.
class OffscreenFrontEnd final : public FrontEnd {
public:
    OffscreenFrontEnd(std::string path, std::int64_t captureFrame) : mPath(std::move(path)), mCaptureFrame(captureFrame) {}
    bool PumpEvents() override { return true; }
    void Render() override {
        Runtime* runtime = Runtime::Current();
        if (mPath.empty() || mWritten || !runtime || mCaptureFrame < 0 || runtime->FramesRun() != mCaptureFrame) {
            return;
        }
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

std::unique_ptr<FrontEnd> CreateWindowFrontEnd(const RuntimeOptions& options) {
    return std::make_unique<WindowFrontEnd>(options);
}

std::unique_ptr<FrontEnd> CreateOffscreenFrontEnd(std::string screenshotPath, std::int64_t captureFrame) {
    return std::make_unique<OffscreenFrontEnd>(std::move(screenshotPath), captureFrame);
}

}  // namespace Engine
