// Test support: luminance contrast of colours as the usual accessibility rule defines it (sRGB channels
// linearised), and a see-through colour blended over an opaque one as the renderer blends it.
#pragma once

#include <cmath>
#include <string>
#include <utility>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/render/MeshRenderer.h"

namespace test {

inline float Luminance(eng::Color c) {
    auto lin = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

/// From 1 (the same) to 21 (black on white).
inline float Contrast(eng::Color a, eng::Color b) {
    float la = Luminance(a), lb = Luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05f) / (lb + 0.05f);
}

/// `top` (straight alpha) over an opaque `under`.
inline eng::Color Over(eng::Color top, eng::Color under) {
    return eng::Color(top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
                      top.b * top.a + under.b * (1 - top.a), 1);
}

/// The colour of the first mesh under `root` (itself included, hidden ones too) whose object's name starts
/// with `prefix`; clear when there is none.
inline eng::Color FirstColour(eng::GameObject* root, const std::string& prefix) {
    if (root)
        for (eng::MeshRenderer* r : root->GetComponentsInChildren<eng::MeshRenderer>(true))
            if (r->gameObject()->GetName().rfind(prefix, 0) == 0) return r->color;
    return eng::Color::Clear();
}

}  // namespace test
