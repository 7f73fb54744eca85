// Screen size and safe area as the window or the headless host reports them.
#include "platform/core/Screen.h"

namespace eng {
namespace {
struct ScreenState {
    int w = 540, h = 960;
    bool hasSafe = false;
    Rect safe;
    bool full = false;
};
ScreenState& S() {
    static ScreenState s;
    return s;
}
}  // namespace

int Screen::width() { return S().w; }
int Screen::height() { return S().h; }
void Screen::SetSize(int w, int h) {
    S().w = w > 0 ? w : 1;
    S().h = h > 0 ? h : 1;
}
Rect Screen::safeArea() {
    if (S().hasSafe) return S().safe;
    return Rect{0, 0, static_cast<float>(S().w), static_cast<float>(S().h)};
}
void Screen::SetSafeArea(Rect r) {
    S().safe = r;
    S().hasSafe = r.width > 0 && r.height > 0;
}
float Screen::dpi() { return 96.0f; }
bool Screen::fullScreen() { return S().full; }
void Screen::SetFullScreen(bool on) { S().full = on; }

}  // namespace eng
