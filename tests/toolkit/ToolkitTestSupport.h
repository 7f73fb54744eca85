// Shared bits of the toolkit tests: real-time control and a stand-in main camera with a known projection.
#pragma once

#include "TestWorld.h"
#include "platform/ui/UICamera.h"

namespace toolkit_test {

/// Screen = world scaled by 100 around (500, 500); depth = z + 10. Its inverse undoes exactly that.
class FakeCamera : public eng::IUICamera {
public:
    eng::Vector3 WorldToScreenPoint(eng::Vector3 w) const override { return {w.x * 100 + 500, w.y * 100 + 500, w.z + 10}; }
    eng::Vector3 ScreenToWorldPoint(eng::Vector3 s) const override {
        return {(s.x - 500) / 100, (s.y - 500) / 100, s.z - 10};
    }
    eng::Vector3 ViewportToWorldPoint(eng::Vector3 v) const override { return v; }
    bool orthographic() const override { return true; }
    float orthographicSize() const override { return 5; }
    void SetOrthographicSize(float) override {}
    eng::Rect pixelRect() const override { return {0, 0, 1000, 1000}; }
};

/// Moves real time since start-up to `seconds` (it only goes forward).
inline void RealTimeTo(double seconds) {
    double now = eng::Time::realtimeSinceStartup();
    eng::Time::Advance(0.0, seconds - now);
}

}  // namespace toolkit_test
