// The game's window over SDL2: an OpenGL 3.3 core context, pointer, touch and keys fed to Input, focus
// and size changes passed on to the world and the screen.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/input/Input.h"

namespace eng {

struct WindowOptions {
    int width = 540;   ///< window size in screen points (the drawable may have more pixels)
    int height = 960;
    bool fullscreen = false;
    bool vsync = true;
    std::string title = "Mould Rush";
    /// Top-left corner in desktop coordinates; used only when `positioned` and the window would then lie
    /// on one of the current displays (otherwise centred, with a warning).
    bool positioned = false;
    int x = 0, y = 0;
    /// PNG shown as the window's icon ("" for none; a file that cannot be read: a warning, no icon).
    std::string iconFile;
};

/// Where the window is while not full screen, in screen points (what a later Open can restore).
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

/// One window at a time; main thread only.
///
/// Events, as PumpEvents delivers them:
/// - mouse buttons (left = 0, right = 1, middle = 2), motion and wheel, and the first finger of a touch
///   screen (as button 0), go to Input with positions in drawable pixels, origin bottom-left;
/// - keys go to Input as KeyCode (Escape and the phone's back key both as Escape); F11 also toggles
///   full screen;
/// - focus gained or lost goes to World::SendApplicationFocus (losing it also releases held buttons, whose
///   release would otherwise never come), minimising and restoring to
///   World::SendApplicationPause;
/// - the drawable size goes to Screen::SetSize (at Open and on every change); a change of
///   Screen::fullScreen() made by the game is applied on the next PumpEvents. The size is the one the
///   window really has (on X11 asked of the display server), never the display mode that a switch to full
///   screen assumes: a display that ignores the switch (no window manager) leaves size and layout as they were;
/// - F12 calls `onScreenshotKey`.
class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Opens the window and makes its context current (attached to RenderContext). False, with one info
    /// line, when there is no display or no OpenGL 3.3 core context; nothing is left open then.
    bool Open(const WindowOptions& options);
    /// Detaches the context from drawing, then closes the window (idempotent). SDL's video and the GL
    /// library stay loaded for the rest of the run.
    void Close();
    bool isOpen() const;

    /// Handles every pending event; false once closing was asked for (window closed, or SDL_QUIT).
    bool PumpEvents();
    /// Shows the frame drawn into the back buffer (waits for the display's refresh with vsync).
    void Present();
    bool closeRequested() const;
    /// True when swaps wait for the display (so the host need not sleep to keep the frame rate).
    bool vsyncActive() const;

    void SetFullScreen(bool on);
    bool fullScreen() const;
    /// The drawable's size in pixels as the window really has it (see above).
    void DrawableSize(int& w, int& h) const;
    /// Drawable pixels per window point (above 1 on high-density displays that scale windows).
    float pixelRatio() const;
    /// The last size and position the window had while not full screen.
    WindowGeometry windowedGeometry() const;

    /// Called from PumpEvents when F12 is pressed.
    std::function<void()> onScreenshotKey;

    /// True when the rectangle overlaps one of the current displays by at least 48 x 48 points (enough to
    /// grab it); false when video is not running.
    static bool OnSomeDisplay(int x, int y, int w, int h);
    /// SDL key code to ours (None for keys the game does not use).
    static KeyCode KeyFromSdl(int sdlKeycode);
    /// A point in window coordinates (points, origin top-left) to screen pixels (origin bottom-left).
    static Vector2 WindowToScreen(float x, float y, int windowW, int windowH, int drawableW, int drawableH);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace eng
