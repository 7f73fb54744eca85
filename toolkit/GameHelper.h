// Small game helpers: colour <-> hex text, time formatting and a touch point turned into a world point.
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "toolkit/GameHelperMedia.h"

namespace eng {
class GameObject;
}

/// All static; main thread only.
class GameHelper : public GameHelperMedia {
public:
    /// "RRGGBBAA", upper-case, no number sign: each channel x 255 rounded half to even (clamped to 0..255).
    static std::string ColorToHex(eng::Color color);
    /// The colour of eight hex digits "RRGGBBAA" (no number sign), each byte / 255. Throws
    /// std::invalid_argument for fewer than eight characters or a non-hex digit among the eight.
    static eng::Color HexToColor(const std::string& hex);
    /// "hh:mm:ss" with each part zero-padded to two digits; hours may have more digits (36000 -> 10:00:00).
    static std::string FormatTimeHMS(long long totalSeconds);
    /// "mm:ss" with whole minutes not limited to 59 (3725 -> 62:05).
    static std::string FormatTimeMS(long long totalSeconds);
    /// The world point under a screen point at the depth of `refGameObject` as seen by the main camera.
    /// Without a main camera (or a reference object) the screen point counts as the world x, y, at the
    /// reference's z (0 without one).
    static eng::Vector3 GetMouseTouchWorldPoint(eng::GameObject* refGameObject, eng::Vector3 mousePosition);
};
