// Asks the X server for a window's size. Kept apart from the window code: Xlib's macros (None, Bool, ...)
// clash with the engine's names. libX11 is the one SDL has loaded; it is looked up, not linked.
#include "platform/render/detail/WindowX11.h"

#include <dlfcn.h>

#include <SDL2/SDL.h>
#ifndef SDL_VIDEO_DRIVER_X11
#define SDL_VIDEO_DRIVER_X11 1
#endif
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace eng::detail {

namespace {
using GetAttributes = Status (*)(Display*, ::Window, XWindowAttributes*);
GetAttributes Lookup() {
    static GetAttributes fn = [] {
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return lib ? reinterpret_cast<GetAttributes>(dlsym(lib, "XGetWindowAttributes")) : nullptr;
    }();
    return fn;
}
}  // namespace

bool X11WindowSize(SDL_Window* window, int& width, int& height) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    GetAttributes get = Lookup();
    if (!get) return false;
    XWindowAttributes a{};
    if (!get(info.info.x11.display, info.info.x11.window, &a) || a.width <= 0 || a.height <= 0) return false;
    width = a.width;
    height = a.height;
    return true;
}

}  // namespace eng::detail
