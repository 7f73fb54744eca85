// The OpenGL context drawing uses: the window's, or an off-screen one made without any display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace eng {

/// Process-wide. Drawing needs a current OpenGL 3.3 core context: a windowed host attaches its window's
/// context; otherwise the first Ensure() makes an off-screen context through EGL surfaceless (Mesa's
/// llvmpipe works without a display). When no context can be made, Ensure() logs one info line and keeps
/// returning false, and drawing is skipped. Main thread only.
class RenderContext {
public:
    enum class Kind { None, Window, Headless };

    /// Makes a context current (the window's when attached, else the off-screen one, created on first
    /// use); false when none is available.
    static bool Ensure();
    static Kind kind();
    /// True while some context is current (after a successful Ensure).
    static bool active() { return kind() != Kind::None; }
    /// "llvmpipe (LLVM 15...)" and the like; "" without a context.
    static const std::string& rendererName();
    /// True for the names Mesa's software renderers give (llvmpipe, softpipe, swrast). When the context
    /// is one of them the heap's top is kept between frames (see NoteRenderer in the source).
    static bool IsSoftwareRenderer(const std::string& name);
    /// Bumped whenever the current context changes; caches of GPU objects compare it to know theirs died.
    static std::uint64_t generation();

    /// Window side: `makeCurrent` makes the window's context current; `drawableSize` reports its drawable
    /// in pixels. Drawing to the screen then targets framebuffer 0.
    static void AttachWindow(std::function<void()> makeCurrent, std::function<void(int&, int&)> drawableSize);
    /// Destroys the off-screen context, if any (GPU caches dropped first). A window calls it before it
    /// makes its own context, since one thread should not juggle both kinds.
    static void DropOffscreen();
    /// Called before the window's context is destroyed: GPU caches are dropped while it is still current.
    static void DetachWindow();
    /// The window's drawable size (0 x 0 without a window).
    static void WindowDrawableSize(int& w, int& h);

    /// Registers a callback run (with the dying context current) before a context goes away; returns an id.
    static int AddReleaseListener(std::function<void()> fn);
    static void RemoveReleaseListener(int id);

    /// Tests: forget that making a context failed, so the next Ensure tries again.
    static void ResetFailure();
    /// With false, Ensure refuses to make an off-screen context (as on a machine without OpenGL); the
    /// environment variable MOULDRUSH_NO_GL=1 does the same. An attached window is not affected.
    static void SetOffscreenAllowed(bool allowed);
};

}  // namespace eng
