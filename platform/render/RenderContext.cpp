// OpenGL context management: the window's context when attached, else EGL surfaceless off-screen.
#include "platform/render/RenderContext.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <malloc.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/core/Log.h"
#include "platform/lazy/LazyLibrary.h"
#include "platform/render/detail/GL.h"

namespace eng {
namespace {

// Keeps the process's choice of OpenGL context and makes it current for drawing code. The
// functions share one state object reached through S(). Ensure reuses the window's or the
// off-screen context, or else tries EGL and remembers a failure. DropOffscreen and DetachWindow
// run the release listeners while the old context is still current, and only then forget it. Each
// switch raises the generation number, by which holders of GPU objects learn that theirs belong to
// a context that is gone.
struct ContextState {
    RenderContext::Kind kind = RenderContext::Kind::None;
    // Starts at 1, so a cache can use 0 for "holds nothing yet".
    std::uint64_t generation = 1;
    std::string renderer;
    bool failed = false;  // making an off-screen context failed (logged once)
    bool offscreenAllowed = true;
    // Window.
    std::function<void()> windowMakeCurrent;
    std::function<void(int&, int&)> windowSize;
    // EGL.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::map<int, std::function<void()>> releaseListeners;
    int nextListener = 1;
};

// Never destroyed: render textures held in statics release their GPU side during exit.
ContextState& S() {
    static ContextState* s = new ContextState;
    return *s;
}

// The software renderers build each frame's command bins in fresh heap blocks and free them when the
// frame is drawn; with the C library's default trim threshold (128 kB) the heap's top is then handed back
// to the kernel every frame and faulted in again on the next (about a fifth of the drawing thread's time).
// Keeping up to this much free at the top costs no more at the peak than the frame already used.
constexpr int kSoftwareTrimThreshold = 64 << 20;

// Needs a current context, since glGetString gives null without one; the name is then left empty.
void NoteRenderer() {
    const GLubyte* r = glGetString(GL_RENDERER);
    const GLubyte* v = glGetString(GL_VERSION);
    S().renderer = r ? reinterpret_cast<const char*>(r) : "";
    if (v) S().renderer += std::string(" / ") + reinterpret_cast<const char*>(v);
    // mallopt changes the whole process, so once is enough, however many contexts follow.
    static bool trimSet = false;
    if (!trimSet && RenderContext::IsSoftwareRenderer(S().renderer)) {
        trimSet = true;
        mallopt(M_TRIM_THRESHOLD, kSoftwareTrimThreshold);
    }
}

void RunReleaseListeners() {
    // Runs over a copy, so a listener may add or remove listeners without breaking the loop. Ids
    // grow, so listeners run in the order they were registered.
    auto copy = S().releaseListeners;
    for (auto& [id, fn] : copy) fn();
}

std::string EglErrorText() {
    // eglGetError also resets the error, so this must run right after the failing call, before any
    // clean-up such as eglTerminate.
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(eglGetError()));
    return buf;
}

// Tries one display; on success the context is current.
bool TryDisplay(EGLDisplay dpy, std::string& why) {
    if (dpy == EGL_NO_DISPLAY) {
        why = "no EGL display";
        return false;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(dpy, &major, &minor)) {
        why = "eglInitialize failed (" + EglErrorText() + ")";
        return false;
    }
    const char* ext = eglQueryString(dpy, EGL_EXTENSIONS);
    std::string exts = ext ? ext : "";
    if (exts.find("EGL_KHR_surfaceless_context") == std::string::npos) {
        why = "EGL without surfaceless contexts";
        eglTerminate(dpy);
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        why = "EGL cannot bind desktop OpenGL";
        eglTerminate(dpy);
        return false;
    }
    EGLConfig config = nullptr;
    // With either extension a context needs no configuration; otherwise one that can render
    // desktop OpenGL has to be chosen first.
    const bool configless = exts.find("EGL_KHR_no_config_context") != std::string::npos ||
                            exts.find("EGL_MESA_configless_context") != std::string::npos;
    if (!configless) {
        const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint n = 0;
        if (!eglChooseConfig(dpy, want, &config, 1, &n) || n < 1) {
            why = "no EGL configuration for desktop OpenGL";
            eglTerminate(dpy);
            return false;
        }
    }
    const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, configless ? EGL_NO_CONFIG_KHR : config, EGL_NO_CONTEXT, attrs);
    if (ctx == EGL_NO_CONTEXT) {
        why = "no OpenGL 3.3 core context (" + EglErrorText() + ")";
        eglTerminate(dpy);
        return false;
    }
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
        why = "eglMakeCurrent failed (" + EglErrorText() + ")";
        eglDestroyContext(dpy, ctx);
        eglTerminate(dpy);
        return false;
    }
    // Stored only after every step succeeded; the failures above undo what they had set up and
    // leave the shared state alone.
    S().display = dpy;
    S().context = ctx;
    return true;
}

bool MakeOffscreen() {
    const char* env = std::getenv("MOULDRUSH_NO_GL");
    // An empty value or "0" counts as not set; anything else, such as "1", switches off-screen
    // drawing off.
    if (!S().offscreenAllowed || (env && *env && std::string(env) != "0")) {
        Log::Info("Render: no OpenGL context (off-screen drawing is switched off); drawing is skipped");
        return false;
    }
    // Checked before the first EGL and GL calls, so a machine without these libraries gets a log
    // line and a plain false.
    if (!LazyLibrary::Load(MR_LAZY_EGL, "eglGetProcAddress") || !LazyLibrary::Load(MR_LAZY_OPENGL, "glGetString")) {
        Log::Info("Render: no OpenGL context (the OpenGL libraries are missing); drawing is skipped");
        return false;
    }
    std::string why = "EGL has no display";
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    bool ok = false;
    // The surfaceless platform is tried first because it needs no display server; the default
    // display is the fallback.
    if (getPlatformDisplay) ok = TryDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr), why);
    if (!ok) {
        std::string why2;
        ok = TryDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY), why2);
        if (!ok && why.empty()) why = why2;
    }
    if (!ok) {
        Log::Info("Render: no OpenGL context (" + why + "); drawing is skipped");
        return false;
    }
    NoteRenderer();
    Log::Info("Render: off-screen OpenGL context, " + S().renderer);
    return true;
}

}  // namespace

bool RenderContext::Ensure() {
    ContextState& s = S();
    // An attached window wins, and its context is made current again on each call, in case
    // something else was bound meanwhile.
    if (s.kind == Kind::Window) {
        if (s.windowMakeCurrent) s.windowMakeCurrent();
        return true;
    }
    if (s.kind == Kind::Headless) {
        if (eglGetCurrentContext() != s.context) eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context);
        return true;
    }
    // A failure sticks until ResetFailure, so drawing code may call this each frame without new
    // attempts or repeated log lines.
    if (s.failed) return false;
    if (!MakeOffscreen()) {
        s.failed = true;
        return false;
    }
    s.kind = Kind::Headless;
    ++s.generation;
    return true;
}

bool RenderContext::IsSoftwareRenderer(const std::string& name) {
    for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

RenderContext::Kind RenderContext::kind() { return S().kind; }
const std::string& RenderContext::rendererName() { return S().renderer; }
std::uint64_t RenderContext::generation() { return S().generation; }

void RenderContext::DropOffscreen() {
    ContextState& s = S();
    if (s.kind != Kind::Headless) return;
    // The listeners delete GL objects, which needs the dying context current; the context is
    // unbound and destroyed only after they ran.
    Ensure();
    RunReleaseListeners();
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.display, s.context);
    s.context = EGL_NO_CONTEXT;
    s.kind = Kind::None;
    s.renderer.clear();
    ++s.generation;
}

void RenderContext::AttachWindow(std::function<void()> makeCurrent, std::function<void(int&, int&)> drawableSize) {
    ContextState& s = S();
    // The off-screen context goes first, while `kind` is still Headless; once `kind` says Window,
    // DropOffscreen would return without doing anything.
    DropOffscreen();
    s.windowMakeCurrent = std::move(makeCurrent);
    s.windowSize = std::move(drawableSize);
    s.kind = Kind::Window;
    ++s.generation;
    if (s.windowMakeCurrent) s.windowMakeCurrent();
    NoteRenderer();
}

void RenderContext::DetachWindow() {
    ContextState& s = S();
    if (s.kind != Kind::Window) return;
    // Same order as in DropOffscreen: make current, let the listeners free their objects, then
    // forget the callbacks. The window itself destroys its context afterwards.
    if (s.windowMakeCurrent) s.windowMakeCurrent();
    RunReleaseListeners();
    s.windowMakeCurrent = nullptr;
    s.windowSize = nullptr;
    s.kind = Kind::None;
    s.renderer.clear();
    ++s.generation;
}

void RenderContext::WindowDrawableSize(int& w, int& h) {
    w = h = 0;
    if (S().kind == Kind::Window && S().windowSize) S().windowSize(w, h);
}

int RenderContext::AddReleaseListener(std::function<void()> fn) {
    // Ids start at 1 and are not reused, so removing an old id cannot hit a newer listener.
    int id = S().nextListener++;
    S().releaseListeners[id] = std::move(fn);
    return id;
}

void RenderContext::RemoveReleaseListener(int id) { S().releaseListeners.erase(id); }
void RenderContext::ResetFailure() { S().failed = false; }
// Affects only contexts still to be made: an existing one stays. Allowing it again after Ensure
// was refused also takes ResetFailure, because the refusal was remembered as a failure.
void RenderContext::SetOffscreenAllowed(bool allowed) { S().offscreenAllowed = allowed; }

}  // namespace eng
