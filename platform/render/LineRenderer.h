// A line drawn through ordered points (in the object's local space unless useWorldSpace).
#pragma once

#include <vector>

#include "platform/anim/ColorTarget.h"
#include "platform/core/GameObject.h"

namespace eng {

/// Drawn as a camera-facing ribbon, its width going from startWidth to endWidth along its length, in
/// `color`; `loop` joins the last point to the first. A colour track of an animation drives `color`.
class LineRenderer : public Component, public IColorTarget {
public:
    const char* TypeName() const override { return "LineRenderer"; }
    void Deserialize(const nlohmann::json& f, LoadContext& ctx) override;

    int positionCount() const { return static_cast<int>(mPoints.size()); }
    void SetPositionCount(int n) { mPoints.resize(n > 0 ? n : 0); }
    Vector3 GetPosition(int i) const { return i >= 0 && i < positionCount() ? mPoints[i] : Vector3{}; }
    void SetPosition(int i, Vector3 p) { if (i >= 0 && i < positionCount()) mPoints[i] = p; }
    void SetPositions(const std::vector<Vector3>& pts) { mPoints = pts; }
    const std::vector<Vector3>& GetPositions() const { return mPoints; }

    float startWidth = 0.1f, endWidth = 0.1f;
    Color color = Color::White();
    bool useWorldSpace = false;
    bool loop = false;

    Color GetColor() const override { return color; }
    void SetColor(const Color& c) override { color = c; }

private:
    std::vector<Vector3> mPoints;
};

}  // namespace eng
