// Colour <-> hex text, time formatting and touch point to world point.
#include "toolkit/GameHelper.h"

#include <cmath>
#include <stdexcept>

#include "platform/core/GameObject.h"
#include "platform/ui/UICamera.h"

using namespace eng;

namespace {

// Turns a channel into 0..255. For 0.5 the product is 127.5, which rounds to the even 128.
int Byte(float channel) {
    // nearbyint rounds half to even in the default rounding mode.
    const float v = std::nearbyint(channel * 255.0f);
    // Written as a negated test because each comparison with NaN is false. Both limits are applied
    // before the cast, as converting NaN or an out-of-range float to int is undefined.
    if (!(v >= 0.0f)) return 0;  // negative or NaN
    return v > 255.0f ? 255 : static_cast<int>(v);
}

// Returns 0..15, or -1 for any other character, which HexToColor turns into an exception.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pads 0..9 only: 7 gives "07", while 100 stays "100".
std::string TwoDigits(long long v) {
    std::string s = std::to_string(v);
    return (v >= 0 && v < 10) ? "0" + s : s;
}

}  // namespace

std::string GameHelper::ColorToHex(Color color) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (float c : {color.r, color.g, color.b, color.a}) {
        const int b = Byte(c);
        // Byte keeps b within 0..255, so both halves index the sixteen digits; 128 gives "80".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

Color GameHelper::HexToColor(const std::string& hex) {
    // Guards the reads up to index 7 below. Characters after the eighth are ignored, not rejected.
    if (hex.size() < 8)
        throw std::invalid_argument("GameHelper::HexToColor: \"" + hex + "\" has fewer than eight hex digits");
    float channel[4];
    for (int i = 0; i < 4; ++i) {
        const int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw std::invalid_argument("GameHelper::HexToColor: \"" + hex + "\" is not hex \"RRGGBBAA\"");
        // "80" gives 8 * 16 + 0 = 128, so about 0.502, which ColorToHex writes as "80" again.
        channel[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return {channel[0], channel[1], channel[2], channel[3]};
}

std::string GameHelper::FormatTimeHMS(long long totalSeconds) {
    const long long h = totalSeconds / 3600;
    // For 3725: h is 1, the remaining 125 seconds give m = 2, and s = 5, so the text is
    // "01:02:05".
    const long long m = (totalSeconds - 3600 * h) / 60;
    const long long s = totalSeconds - 3600 * h - 60 * m;
    return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

std::string GameHelper::FormatTimeMS(long long totalSeconds) {
    const long long m = totalSeconds / 60;
    const long long s = totalSeconds - 60 * m;
    return TwoDigits(m) + ":" + TwoDigits(s);
}

Vector3 GameHelper::GetMouseTouchWorldPoint(GameObject* refGameObject, Vector3 mousePosition) {
    const IUICamera* main = UICameras::Main();
    const Vector3 ref = refGameObject ? refGameObject->transform()->position() : Vector3::Zero();
    if (!main) return {mousePosition.x, mousePosition.y, ref.z};
    // The screen point's z is the distance from the camera. Reusing the reference's own z puts the
    // result at the same depth as the reference, so an object moved there stays at its distance.
    const float depth = refGameObject ? main->WorldToScreenPoint(ref).z : 0.0f;
    return main->ScreenToWorldPoint({mousePosition.x, mousePosition.y, depth});
}
