// SDL2 window, GL context and event translation.
#include "platform/render/Window.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/World.h"
#include "platform/render/Png.h"
#include "platform/lazy/LazyLibrary.h"
#include "platform/render/RenderContext.h"
#include "platform/render/detail/FilePages.h"
#include "platform/render/detail/WindowX11.h"

namespace eng {

namespace {

// The GL driver is by far the largest library a window needs: the software renderer's, with its code
// generator, takes some 30 ms of relocations and initialisers to open. Opened on a thread of its own, that
// overlaps SDL's connection to the display (round trips to the server, the input method's tables); the GL
// library's own loader then finds it open. Mesa builds every one of its drivers into one file under several
// names, so the file is the same whichever driver the display asks for; with another vendor's GL (or no
// such file) this opens nothing and costs nothing but the try.
class DriverPreload {
public:
    void Start() {
        // With no display named SDL's start fails at once and no driver is needed.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
        const std::string file = DriverFile();
        if (file.empty()) return;
        try {
            mThread = std::thread([file] { dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL); });
        } catch (const std::system_error&) {
            // No thread to be had: the GL library's loader opens the driver in its turn, as it always could.
        }
    }
    void Wait() {
        if (mThread.joinable()) mThread.join();
    }
    ~DriverPreload() { Wait(); }

private:
    // Mesa's loader looks in LIBGL_DRIVERS_PATH first, then in the folder it was built for.
    static std::string DriverFile() {
        std::vector<std::string> dirs;
        if (const char* env = std::getenv("LIBGL_DRIVERS_PATH"); env && *env) {
            const std::string list = env;
            dirs.push_back(list.substr(0, list.find(':')));
        }
        for (const char* d : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib64/dri", "/usr/lib/dri"}) dirs.push_back(d);
        for (const std::string& d : dirs) {
            const std::string f = d + "/swrast_dri.so";
            if (access(f.c_str(), R_OK) == 0) return f;
        }
        return {};
    }
    std::thread mThread;
};

// SDL's video start, with the GL driver opening meanwhile. SDL is called through its own address: the first
// call of a deferred library's stand-in asks the dynamic linker for it, which would wait for the driver.
int InitVideo() {
    using InitFn = int (*)(Uint32);
    InitFn init = &SDL_InitSubSystem;
    if (MR_LAZY_SDL2) {
        void* handle = dlopen(MR_LAZY_SDL2, RTLD_LAZY | RTLD_NOLOAD);
        if (void* f = handle ? dlsym(handle, "SDL_InitSubSystem") : nullptr) init = reinterpret_cast<InitFn>(f);
    }
    // SDL opens the X input method here, which reads the locale's compose table (thousands of lines, about
    // 10 ms) for typed text; the game takes none. Unless the user names a table, an empty one is read. The
    // variable is set before the driver's thread starts and cleared once it has ended, so no child process
    // or later reader sees it.
    const bool composeNamed = std::getenv("XCOMPOSEFILE") != nullptr;
    if (!composeNamed) setenv("XCOMPOSEFILE", "/dev/null", 1);
    DriverPreload preload;
    preload.Start();
    const int result = init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    preload.Wait();
    if (!composeNamed) unsetenv("XCOMPOSEFILE");
    return result;
}

// Video and the GL library start once and stay for the run: a closed window never unloads the driver
// (reloading costs time, and the driver's one-time allocations would be left dangling).
bool StartVideo() {
    static int state = 0;  // 0 not tried, 1 running, -1 unavailable
    if (state == 0) {
        state = -1;
        if (!LazyLibrary::Load(MR_LAZY_SDL2, "SDL_InitSubSystem") || !LazyLibrary::Load(MR_LAZY_OPENGL, "glGetString")) {
            Log::Info("Window: no display (the window libraries are missing)");
            return false;
        }
        if (InitVideo() != 0) {
            Log::Info(std::string("Window: no display (") + SDL_GetError() + ")");
            return false;
        }
        // Without a display SDL falls back to drivers that show nothing; that is no window for a person,
        // so the host should run headless instead (unless such a driver was asked for by name).
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") && !(asked && driver == asked)) {
            Log::Info("Window: no display (only the " + driver + " video driver is available)");
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return false;
        }
        if (SDL_GL_LoadLibrary(nullptr) != 0) {
            Log::Info(std::string("Window: no OpenGL library (") + SDL_GetError() + ")");
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return false;
        }
        state = 1;
    }
    return state == 1;
}

}  // namespace

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool closeRequested = false;
    bool vsync = false;
    bool fullscreen = false;
    bool minimised = false;
    int presented = 0;  // frames shown since the window opened (counted to 2)
    SDL_FingerID primaryFinger = 0;
    std::array<bool, Input::kMaxButtons> held{};  // fed down and not yet up
    Vector2 lastPointer;
    bool fingerDown = false;

    // The sizes the window really has, refreshed by SyncScreen: window points and drawable pixels.
    int winW = 0, winH = 0, drawW = 0, drawH = 0;
    WindowGeometry windowed;

    void MeasureSize() {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        // SDL's own figures follow the display mode a full-screen switch assumes; the X server knows better.
        // X11 windows are never scaled, so there the drawable is the window.
        int rw = 0, rh = 0;
        if (detail::X11WindowSize(window, rw, rh)) ww = dw = rw, wh = dh = rh;
        if (ww > 0 && wh > 0 && dw > 0 && dh > 0) winW = ww, winH = wh, drawW = dw, drawH = dh;
    }
    void SyncScreen() {
        const int beforeW = drawW, beforeH = drawH;
        MeasureSize();
        if (drawW > 0 && drawH > 0 && (drawW != Screen::width() || drawH != Screen::height())) Screen::SetSize(drawW, drawH);
        if (drawW != beforeW || drawH != beforeH)
            Log::Debug("Window: drawable " + std::to_string(drawW) + " x " + std::to_string(drawH) + " pixels, window " +
                       std::to_string(winW) + " x " + std::to_string(winH) + (fullscreen ? ", full screen" : ""));
        if (!fullscreen && winW > 0) {
            SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
            windowed.width = winW;
            windowed.height = winH;
        }
    }
    Vector2 ToScreen(float x, float y) { return WindowToScreen(x, y, winW, winH, drawW, drawH); }
    Vector2 FingerToScreen(float nx, float ny) { return {nx * drawW, (1.0f - ny) * drawH}; }
    void ApplyFullScreen(bool on) {
        if (on == fullscreen) return;
        if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            Log::Warning(std::string("Window: full screen cannot be changed (") + SDL_GetError() + ")");
            Screen::SetFullScreen(fullscreen);
            return;
        }
        fullscreen = on;
        Screen::SetFullScreen(on);
        Log::Info(std::string("Window: full screen ") + (on ? "on" : "off"));
        SyncScreen();
    }
    void SetIcon(const std::string& file) {
        if (file.empty()) return;
        PixelImage img;
        std::string err;
        if (!LoadPng(file, img, &err)) {
            Log::Warning("Window: icon " + file + " cannot be read (" + err + ")");
            return;
        }
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, img.width(), img.height(), 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface) return;
        // Our pictures keep the bottom row first; surfaces the top one.
        const auto* src = img.pixels().data();
        for (int row = 0; row < img.height(); ++row)
            std::copy_n(src + static_cast<size_t>(img.height() - 1 - row) * img.width() * 4, img.width() * 4,
                        static_cast<std::uint8_t*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch);
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
};

Window::Window() : mImpl(std::make_unique<Impl>()) {}
Window::~Window() { Close(); }

bool Window::isOpen() const { return mImpl->window != nullptr; }
bool Window::closeRequested() const { return mImpl->closeRequested; }
bool Window::vsyncActive() const { return mImpl->vsync; }
bool Window::fullScreen() const { return mImpl->fullscreen; }
WindowGeometry Window::windowedGeometry() const { return mImpl->windowed; }
float Window::pixelRatio() const {
    return mImpl->winW > 0 ? static_cast<float>(mImpl->drawW) / static_cast<float>(mImpl->winW) : 1.0f;
}

bool Window::OnSomeDisplay(int x, int y, int w, int h) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const int need = 48;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b{};
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        const int ow = std::min(x + w, b.x + b.w) - std::max(x, b.x);
        const int oh = std::min(y + h, b.y + b.h) - std::max(y, b.y);
        if (ow >= std::min(need, w) && oh >= std::min(need, h)) return true;
    }
    return false;
}

bool Window::Open(const WindowOptions& o) {
    Close();
    Impl& d = *mImpl;
    // Loading the GL library and creating the window make probing GL contexts current: no other may be.
    RenderContext::DropOffscreen();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    if (!StartVideo()) return false;
    const Clock::time_point videoUp = Clock::now();
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (o.positioned) {
        if (OnSomeDisplay(o.x, o.y, o.width, o.height)) {
            x = o.x;
            y = o.y;
        } else {
            Log::Warning("Window: the position " + std::to_string(o.x) + ", " + std::to_string(o.y) +
                         " is off every display, the window is centred instead");
        }
    }
    d.window = SDL_CreateWindow(o.title.c_str(), x, y, o.width, o.height, flags);
    if (!d.window) {
        Log::Info(std::string("Window: cannot be opened (") + SDL_GetError() + ")");
        Close();
        return false;
    }
    d.context = SDL_GL_CreateContext(d.window);
    if (!d.context) {
        Log::Info(std::string("Window: no OpenGL 3.3 core context (") + SDL_GetError() + ")");
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(d.window, d.context);
    auto ms = [](Clock::duration t) { return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t).count()); };
    Log::Debug("Window: video and the GL library up in " + ms(videoUp - start) + " ms, window and context in " +
               ms(Clock::now() - videoUp) + " ms");
    d.SetIcon(o.iconFile);
    SDL_SetWindowMinimumSize(d.window, 64, 64);  // smaller leaves no room for any layout
    d.vsync = o.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!d.vsync) SDL_GL_SetSwapInterval(0);
    d.fullscreen = o.fullscreen;
    d.windowed = {0, 0, o.width, o.height};
    SDL_GetWindowPosition(d.window, &d.windowed.x, &d.windowed.y);
    Screen::SetFullScreen(o.fullscreen);
    d.SyncScreen();
    SDL_Window* win = d.window;
    SDL_GLContext ctx = d.context;
    Impl* impl = &d;
    RenderContext::AttachWindow([win, ctx] { if (SDL_GL_GetCurrentContext() != ctx) SDL_GL_MakeCurrent(win, ctx); },
                                [impl](int& w, int& h) { w = impl->drawW, h = impl->drawH; });
    Log::Info("Window: " + std::to_string(Screen::width()) + " x " + std::to_string(Screen::height()) + " pixels on " +
              driver + ", " +
              RenderContext::rendererName() + (d.vsync ? ", vsync" : "") +
              (d.winW > 0 && d.drawW != d.winW ? ", " + std::to_string(d.drawW * 100 / d.winW) + " % density" : ""));
    return true;
}

void Window::Close() {
    Impl& d = *mImpl;
    if (d.context) {
        RenderContext::DetachWindow();
        SDL_GL_MakeCurrent(d.window, nullptr);
        SDL_GL_DeleteContext(d.context);
        d.context = nullptr;
    }
    if (d.window) {
        SDL_DestroyWindow(d.window);
        d.window = nullptr;
    }
    d.fingerDown = false;
    d.presented = 0;
    d.held = {};
    d.winW = d.winH = d.drawW = d.drawH = 0;
}

void Window::SetFullScreen(bool on) {
    if (mImpl->window) mImpl->ApplyFullScreen(on);
}

void Window::DrawableSize(int& w, int& h) const {
    w = h = 0;
    if (mImpl->window) w = mImpl->drawW, h = mImpl->drawH;
}

void Window::Present() {
    Impl& d = *mImpl;
    if (!d.window) return;
    SDL_GL_SwapWindow(d.window);
    if (d.presented >= 2) return;
    // After the second frame, so that the first one is shown as early as it can be.
    if (++d.presented < 2) return;
    // Loading the GL driver read its relocation and symbol tables and ran its initialisers once (a software
    // driver's code generator alone is some 40 MB of such pages). Those pages are the files' own: handed
    // back, they cost nothing but a fault from the page cache when the driver needs one of them again.
    const auto t0 = std::chrono::steady_clock::now();
    const long kb = detail::DropCleanFilePages();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    Log::Debug("Window: " + std::to_string(kb / 1024) + " MB of clean library pages handed back after the first frames (" +
               std::to_string(ms) + " ms)");
}

KeyCode Window::KeyFromSdl(int k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return KeyCode::Escape;
        case SDLK_F5: return KeyCode::F5;
        case SDLK_F11: return KeyCode::F11;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return KeyCode::Return;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_LEFT: return KeyCode::Left;
        case SDLK_RIGHT: return KeyCode::Right;
        case SDLK_UP: return KeyCode::Up;
        case SDLK_DOWN: return KeyCode::Down;
        default: return KeyCode::None;
    }
}

Vector2 Window::WindowToScreen(float x, float y, int ww, int wh, int dw, int dh) {
    const float sx = ww > 0 ? static_cast<float>(dw) / ww : 1.0f, sy = wh > 0 ? static_cast<float>(dh) / wh : 1.0f;
    // Pixel rows count up from the bottom: the top row of the window is row dh - 1.
    return {x * sx, static_cast<float>(dh) - 1.0f - y * sy};
}

bool Window::PumpEvents() {
    Impl& d = *mImpl;
    if (!d.window) return false;
    if (Screen::fullScreen() != d.fullscreen) d.ApplyFullScreen(Screen::fullScreen());
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: d.closeRequested = true; break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: d.closeRequested = true; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: World::Get().SendApplicationFocus(true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: {
                        // A button held while focus goes would never see its release: let go of it here.
                        for (int b = 0; b < Input::kMaxButtons; ++b)
                            if (d.held[b]) Input::FeedPointerUp(b, d.lastPointer);
                        d.held = {};
                        d.fingerDown = false;
                        World::Get().SendApplicationFocus(false);
                        break;
                    }
                    case SDL_WINDOWEVENT_MINIMIZED:
                        if (!d.minimised) World::Get().SendApplicationPause(true);
                        d.minimised = true;
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        if (d.minimised) World::Get().SendApplicationPause(false);
                        d.minimised = false;
                        d.SyncScreen();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                    case SDL_WINDOWEVENT_MOVED: d.SyncScreen(); break;
                    default: break;
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID) {
                    d.lastPointer = d.ToScreen(float(e.motion.x), float(e.motion.y));
                    Input::FeedPointerMove(d.lastPointer);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                if (e.button.which == SDL_TOUCH_MOUSEID) break;  // the finger events below carry touches
                const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
                if (b < 0) break;
                const Vector2 p = d.ToScreen(float(e.button.x), float(e.button.y));
                d.lastPointer = p;
                d.held[b] = e.type == SDL_MOUSEBUTTONDOWN;
                if (e.type == SDL_MOUSEBUTTONDOWN) Input::FeedPointerDown(b, p);
                else Input::FeedPointerUp(b, p);
                break;
            }
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                const float k = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                Input::FeedScroll({e.wheel.x * k, e.wheel.y * k});
                break;
            }
            case SDL_FINGERDOWN:
                if (!d.fingerDown) {
                    d.fingerDown = true;
                    d.primaryFinger = e.tfinger.fingerId;
                    const Vector2 p = d.FingerToScreen(e.tfinger.x, e.tfinger.y);
                    d.lastPointer = p;
                    d.held[0] = true;
                    Input::FeedPointerMove(p);
                    Input::FeedPointerDown(0, p);
                }
                break;
            case SDL_FINGERMOTION:
                if (d.fingerDown && e.tfinger.fingerId == d.primaryFinger) {
                    d.lastPointer = d.FingerToScreen(e.tfinger.x, e.tfinger.y);
                    Input::FeedPointerMove(d.lastPointer);
                }
                break;
            case SDL_FINGERUP:
                if (d.fingerDown && e.tfinger.fingerId == d.primaryFinger) {
                    d.fingerDown = false;
                    d.held[0] = false;
                    d.lastPointer = d.FingerToScreen(e.tfinger.x, e.tfinger.y);
                    Input::FeedPointerUp(0, d.lastPointer);
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.repeat) break;
                const KeyCode k = KeyFromSdl(e.key.keysym.sym);
                if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) d.ApplyFullScreen(!d.fullscreen);
                if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && onScreenshotKey) onScreenshotKey();
                if (k == KeyCode::None) break;
                if (e.type == SDL_KEYDOWN) Input::FeedKeyDown(k);
                else Input::FeedKeyUp(k);
                break;
            }
            default: break;
        }
    }
    d.SyncScreen();
    return !d.closeRequested;
}

}  // namespace eng
