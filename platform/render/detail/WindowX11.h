// The size an X11 window really has, asked of the display server (SDL reports the display mode it assumed
// after a switch to full screen, even when no window manager carried the switch out).
#pragma once

struct SDL_Window;

namespace eng::detail {

/// True, with the window's size in pixels, when `window` is an X11 window and the server answered.
bool X11WindowSize(SDL_Window* window, int& width, int& height);

}  // namespace eng::detail
