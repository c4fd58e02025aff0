#include "window_front_end.h"

#include <SDL.h>

#include <engine/display.h>
#include <engine/errors.h>
#include <engine/input.h>

namespace Engine {
namespace {

// The design screen is drawn letterboxed into the window; window points map back to
// design points (origin at the lower left) for touch input.
class WindowFrontEnd final : public FrontEnd {
public:
    explicit WindowFrontEnd(const RuntimeOptions& options) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            throw InvalidOperationError(std::string("Cannot start the video system: ") + SDL_GetError());
        }
        mWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options.windowWidth, options.windowHeight,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!mWindow) {
            throw InvalidOperationError(std::string("Cannot open a window: ") + SDL_GetError());
        }
        mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!mRenderer) {
            mRenderer = SDL_CreateRenderer(mWindow, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!mRenderer) {
            throw InvalidOperationError(std::string("Cannot create a renderer: ") + SDL_GetError());
        }
        SDL_RenderSetLogicalSize(mRenderer, Display::Current().width, Display::Current().height);
    }
    ~WindowFrontEnd() override {
        if (mRenderer) {
            SDL_DestroyRenderer(mRenderer);
        }
        if (mWindow) {
            SDL_DestroyWindow(mWindow);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    bool PumpEvents() override {
        SDL_Event event;
        bool keepRunning = true;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT: keepRunning = false; break;
                case SDL_MOUSEBUTTONDOWN:
                    if (event.button.button == SDL_BUTTON_LEFT) {
                        mMouseDown = true;
                        Input::PressFinger(0, ToDesign(event.button.x, event.button.y));
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (mMouseDown) {
                        Input::PressFinger(0, ToDesign(event.motion.x, event.motion.y));
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (event.button.button == SDL_BUTTON_LEFT) {
                        mMouseDown = false;
                        Input::ReleaseFinger(0);
                    }
                    break;
                default: break;
            }
        }
        return keepRunning;
    }

    void Render() override {
        SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
        SDL_RenderClear(mRenderer);
        SDL_Rect canvas{0, 0, Display::Current().width, Display::Current().height};
        SDL_SetRenderDrawColor(mRenderer, 22, 34, 66, 255);
        SDL_RenderFillRect(mRenderer, &canvas);
        SDL_RenderPresent(mRenderer);
    }

    bool PacesFrames() const override { return false; }

private:
    // SDL's logical size already maps mouse events into the logical canvas, top-down.
    Vec2 ToDesign(int x, int y) const {
        return {static_cast<float>(x), static_cast<float>(Display::Current().height - y)};
    }

    SDL_Window* mWindow = nullptr;
    SDL_Renderer* mRenderer = nullptr;
    bool mMouseDown = false;
};

}  // namespace

std::unique_ptr<FrontEnd> CreateWindowFrontEnd(const RuntimeOptions& options) {
    return std::make_unique<WindowFrontEnd>(options);
}

}  // namespace Engine
