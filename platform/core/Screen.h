// The screen: size in pixels of the window's drawable (or of the headless frame), and the safe area.
#pragma once

#include "platform/core/Math.h"

namespace eng {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

class Screen {
public:
    /// Defaults to 540 x 960 (portrait) until the window or the headless host sets it.
    static int width();
    static int height();
    static void SetSize(int width, int height);
    /// Area not covered by notches and system bars, in pixels from the bottom-left; the whole screen on desktop.
    static Rect safeArea();
    static void SetSafeArea(Rect r);
    static float dpi();
    static bool fullScreen();
    static void SetFullScreen(bool on);  ///< the window follows on its next frame
};

}  // namespace eng
