// A 2D polygon outline (one or more paths) on an object, with a point-in-polygon test.
#pragma once

#include <vector>

#include "platform/core/GameObject.h"

namespace eng {

/// Paths are in the object's local xy plane. Only the outline data and the containment test exist;
/// the 3D physics world does not simulate 2D shapes.
class PolygonCollider2D : public Component {
public:
    const char* TypeName() const override { return "PolygonCollider2D"; }
    void Deserialize(const nlohmann::json& f, LoadContext& ctx) override;

    int pathCount() const { return static_cast<int>(mPaths.size()); }
    void SetPathCount(int n) { mPaths.resize(n > 0 ? n : 0); }
    std::vector<Vector2> GetPath(int i) const { return i >= 0 && i < pathCount() ? mPaths[i] : std::vector<Vector2>{}; }
    void SetPath(int i, const std::vector<Vector2>& pts);
    /// The first path (the usual single outline).
    std::vector<Vector2> points() const { return GetPath(0); }
    void SetPoints(const std::vector<Vector2>& pts) { SetPathCount(1); mPaths[0] = pts; }
    /// Even-odd test of a local point against all paths.
    bool OverlapLocalPoint(Vector2 p) const;
    bool isTrigger = false;

private:
    std::vector<std::vector<Vector2>> mPaths;
};

}  // namespace eng
