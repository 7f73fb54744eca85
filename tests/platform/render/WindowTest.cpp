// The SDL window: key and coordinate mapping always; opening, drawing and events when a display exists
// (run under xvfb-run to cover them).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cstdlib>

#include "RenderTestSupport.h"
#include "platform/input/Input.h"
#include "platform/render/RenderContext.h"
#include "platform/render/Window.h"
#include "platform/render/detail/WindowX11.h"

using namespace eng;

// Checks the window layer in two groups: the static mapping functions run without a display, while
// the fixture tests open a real window and are skipped when none can be had. The event tests put
// synthetic SDL events in the queue; window.PumpEvents() drains them, and the results are then
// read from Input, Screen, a probe component or the window itself. The current GL context, the
// Screen size and the RenderContext kind are global state, so the fixture closes the window and
// sets Screen back to 540 by 960 afterwards.
TEST(WindowMapping, KeysTheGameUses) {
    struct Case { int sdl; KeyCode key; };
    // Several SDL keys may share one KeyCode: the back key counts as Escape and keypad Enter as
    // Return. The last two rows pin down that a key without a mapping gives None.
    const Case cases[] = {
        {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_AC_BACK, KeyCode::Escape}, {SDLK_F5, KeyCode::F5},
        {SDLK_F11, KeyCode::F11},       {SDLK_RETURN, KeyCode::Return},  {SDLK_KP_ENTER, KeyCode::Return},
        {SDLK_SPACE, KeyCode::Space},   {SDLK_a, KeyCode::A},            {SDLK_z, KeyCode::Z},
        {SDLK_0, KeyCode::Alpha0},      {SDLK_9, KeyCode::Alpha9},       {SDLK_LEFT, KeyCode::Left},
        {SDLK_F1, KeyCode::None},       {SDLK_LSHIFT, KeyCode::None},
    };
    for (const Case& c : cases) EXPECT_EQ(Window::KeyFromSdl(c.sdl), c.key) << SDL_GetKeyName(c.sdl);
}

// Window points count y from the top and screen pixels count it from the bottom, so the top row 0
// of 960 becomes 959.
TEST(WindowMapping, WindowPointsBecomeBottomLeftPixels) {
    // 1:1, and a high-density display with twice the pixels.
    EXPECT_EQ(Window::WindowToScreen(0, 0, 540, 960, 540, 960), Vector2(0, 959));
    EXPECT_EQ(Window::WindowToScreen(539, 959, 540, 960, 540, 960), Vector2(539, 0));
    // With twice the pixels, x 10 becomes 20 and y 20 becomes row 40 from the top, which is 1920 -
    // 1 - 40 = 1879 from the bottom.
    EXPECT_EQ(Window::WindowToScreen(10, 20, 540, 960, 1080, 1920), Vector2(20, 1879));
}

namespace {

class FocusProbe : public Component {
public:
    // The conditional picks the counter itself, so one increment serves both directions.
    void OnApplicationFocus(bool f) override { (f ? gained : lost)++; }
    // Counts entries into pause; a resume arrives with false and adds nothing.
    void OnApplicationPause(bool p) override { pauses += p ? 1 : 0; }
    int gained = 0, lost = 0, pauses = 0;
};

// SDL copies the event into its queue, so the local struct may go out of scope before PumpEvents
// reads it.
void PushWindowEvent(SDL_Window* w, Uint8 ev) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = ev;
    e.window.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&e);
}

}  // namespace

class WindowOnDisplay : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        // Either variable is enough to go on. A skip here ends SetUp and keeps the test body from
        // running.
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no display (run the tests under xvfb-run to open a window)";
        WindowOptions o;
        o.width = 120;
        o.height = 200;
        o.vsync = false;
        if (!window.Open(o)) GTEST_SKIP() << "the display refused a window with OpenGL 3.3 core";
    }
    // GoogleTest runs this after a skip in SetUp too, so Close must cope with a window that never
    // opened.
    void TearDown() override {
        window.Close();
        // An open window makes Screen follow its drawable size, and that must not leak into tests
        // that lay out for 540 by 960.
        Screen::SetSize(540, 960);
        test::WorldTest::TearDown();
    }
    Window window;
};

TEST_F(WindowOnDisplay, OpensWithItsContextAndDrawsToTheBackBuffer) {
    EXPECT_TRUE(window.isOpen());
    EXPECT_EQ(RenderContext::kind(), RenderContext::Kind::Window);
    int w = 0, h = 0;
    window.DrawableSize(w, h);
    EXPECT_EQ(Screen::width(), w);
    EXPECT_EQ(Screen::height(), h);
    auto* go = GameObject::Create("Cam");
    auto* cam = go->AddComponent<Camera>();
    cam->backgroundColor = {0, 1, 0, 1};
    PixelImage img;
    ASSERT_TRUE(Capture::ScreenNow(img));
    EXPECT_EQ(img.width(), w);
    EXPECT_TRUE(rtest::Near(rtest::At(img, w / 2, h / 2), {0, 255, 0}));
    window.Present();
    // TearDown closes the window again, so a second Close has to be harmless.
    window.Close();
    EXPECT_EQ(RenderContext::kind(), RenderContext::Kind::None) << "closing detaches the context from drawing";
}

TEST_F(WindowOnDisplay, TheDriversLoadTimePagesGoBackOnceAfterTheSecondFrameAndDrawingGoesOn) {
    // A guard object rather than two plain calls: a failing ASSERT returns from the test early,
    // and the destructor still turns debug logging off for the tests after it.
    struct DebugLines {
        DebugLines() { Log::SetDebugEnabled(true); }
        ~DebugLines() { Log::SetDebugEnabled(false); }
    } debugOn;
    LogCapture log;
    // Counts afresh on each call over all debug messages captured so far; each match adds 1, since
    // the comparison yields a bool.
    auto handedBack = [&] {
        int n = 0;
        for (const std::string& m : log.Messages(LogLevel::Debug)) n += m.find("clean library pages handed back") != std::string::npos;
        return n;
    };
    auto* cam = GameObject::Create("Cam")->AddComponent<Camera>();
    cam->backgroundColor = {1, 0, 0, 1};
    PixelImage img;
    ASSERT_TRUE(Capture::ScreenNow(img));
    window.Present();
    EXPECT_EQ(handedBack(), 0) << "not before the second frame: the first one is shown as early as it can be";
    window.Present();
    EXPECT_EQ(handedBack(), 1);
    // The driver faults its code back in as it draws: the next picture comes out right.
    cam->backgroundColor = {0, 0, 1, 1};
    ASSERT_TRUE(Capture::ScreenNow(img));
    EXPECT_TRUE(rtest::Near(rtest::At(img, img.width() / 2, img.height() / 2), {0, 0, 255}));
    window.Present();
    EXPECT_EQ(handedBack(), 1) << "once per window";
}

TEST_F(WindowOnDisplay, PointerKeysFocusAndCloseReachTheGame) {
    auto* probe = GameObject::Create("Probe")->AddComponent<FocusProbe>();
    // Opening the window left its context current on this thread, which is how the test gets at
    // the raw SDL handle.
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl, nullptr);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(sdl, &ww, &wh);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = 10;
    e.button.y = 20;
    e.button.windowID = SDL_GetWindowID(sdl);
    SDL_PushEvent(&e);
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_F5;
    k.key.windowID = SDL_GetWindowID(sdl);
    SDL_PushEvent(&k);
    // No button release is pushed, so the single Up event expected below has to come from the
    // handling of the lost focus.
    PushWindowEvent(sdl, SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(sdl, SDL_WINDOWEVENT_MINIMIZED);
    // The display may add pointer motion of its own; the button's own position is what counts.
    std::vector<InputEvent> downs, ups;
    int listener = Input::AddFeedListener([&](const InputEvent& ev, std::int64_t) {
        if (ev.type == InputEventType::Down) downs.push_back(ev);
        if (ev.type == InputEventType::Up) ups.push_back(ev);
    });
    EXPECT_TRUE(window.PumpEvents());
    // The listener holds references to the local vectors, so it is removed before they go out of
    // scope.
    Input::RemoveFeedListener(listener);
    // The pump has already delivered both Down and Up, yet polling shows the press in this frame
    // and the release in the next, so a quick click is not lost.
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    const Vector2 expected = Window::WindowToScreen(10, 20, ww, wh, Screen::width(), Screen::height());
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].button, 0);
    EXPECT_EQ(downs[0].position, expected);
    // Focus went while the button was held: it is let go of, so no drag stays stuck.
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].button, 0);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::F5));
    Frames(1);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_GE(probe->lost, 1);
    // Exactly one pause from the minimise; losing focus by itself must not count as a second.
    EXPECT_EQ(probe->pauses, 1);
    PushWindowEvent(sdl, SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(window.PumpEvents());
    EXPECT_TRUE(window.closeRequested());
}

TEST_F(WindowOnDisplay, FullScreenRequestsFromTheGameAreApplied) {
    Screen::SetFullScreen(true);
    // The request is carried out by the pump, so fullScreen() is read after it.
    window.PumpEvents();
    EXPECT_TRUE(window.fullScreen());
    Screen::SetFullScreen(false);
    window.PumpEvents();
    EXPECT_FALSE(window.fullScreen());
}

namespace {
void PushKey(SDL_Window* w, SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&e);
    // The same struct is reused for the release, keeping the key and window id of the press.
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

// A window manager carries a switch out a moment later: give it a few frames.
void PumpAWhile(Window& window) {
    // Ten rounds of 20 ms give the window manager about 200 ms.
    for (int i = 0; i < 10; ++i) {
        window.PumpEvents();
        SDL_Delay(20);
    }
}
}  // namespace

TEST_F(WindowOnDisplay, F11TwiceKeepsTheScreenAtTheSizeTheWindowReallyHasAndReturnsToIt) {
    SDL_Window* sdl = SDL_GL_GetCurrentWindow();
    ASSERT_NE(sdl, nullptr);
    const int w0 = Screen::width(), h0 = Screen::height();
    for (bool expectFull : {true, false}) {
        PushKey(sdl, SDLK_F11);
        PumpAWhile(window);
        EXPECT_EQ(window.fullScreen(), expectFull);
        EXPECT_EQ(Screen::fullScreen(), expectFull);
        // Whatever the display did with the request, the game lays out for the pixels the window has.
        int rw = 0, rh = 0;
        // The comparison is made just when the helper can report a size; the drawable check below
        // runs regardless.
        if (detail::X11WindowSize(sdl, rw, rh)) {
            EXPECT_EQ(Screen::width(), rw) << (expectFull ? "full screen" : "back in the window");
            EXPECT_EQ(Screen::height(), rh);
        }
        int dw = 0, dh = 0;
        RenderContext::WindowDrawableSize(dw, dh);
        EXPECT_EQ(dw, Screen::width()) << "drawing covers what the layout was made for";
        EXPECT_EQ(dh, Screen::height());
    }
    EXPECT_EQ(Screen::width(), w0) << "F11 twice returns to the window and its layout";
    EXPECT_EQ(Screen::height(), h0);
}

TEST_F(WindowOnDisplay, F12CallsTheScreenshotHandlerOnce) {
    int calls = 0;
    window.onScreenshotKey = [&] { ++calls; };
    PushKey(SDL_GL_GetCurrentWindow(), SDLK_F12);
    window.PumpEvents();
    // PushKey sends a press and a release, so a count of 1 shows that just one of the two triggers
    // the handler.
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowOnDisplay, APositionIsOnADisplayOnlyWhenEnoughOfTheWindowShows) {
    SDL_Rect b{};
    // Positions are taken relative to the display's own bounds, as its origin need not be 0, 0.
    ASSERT_EQ(SDL_GetDisplayBounds(0, &b), 0);
    EXPECT_TRUE(Window::OnSomeDisplay(b.x + 10, b.y + 10, 200, 200));
    EXPECT_TRUE(Window::OnSomeDisplay(b.x + b.w - 60, b.y + 10, 200, 200)) << "60 points still show";
    EXPECT_FALSE(Window::OnSomeDisplay(b.x + b.w - 20, b.y + 10, 200, 200)) << "a 20 point sliver cannot be grabbed";
    EXPECT_FALSE(Window::OnSomeDisplay(-50000, 90000, 540, 960));
    // The rectangle ends 100 points before the display's left and top edges, so no part of it
    // overlaps this display.
    EXPECT_FALSE(Window::OnSomeDisplay(b.x - 200, b.y - 200, 100, 100));
}

#if defined(__SANITIZE_ADDRESS__)
// The system's D-Bus library, which SDL's video uses, keeps a read buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif
