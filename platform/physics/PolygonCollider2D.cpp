// 2D polygon outlines.
#include "platform/physics/PolygonCollider2D.h"

#include "platform/core/Serialization.h"

namespace eng {

// Loads a polygon outline from a flat coordinate list and tests local points against all paths
// with one shared even-odd flag, so a path nested in another cuts a hole.
MR_REGISTER_COMPONENT(PolygonCollider2D);

void PolygonCollider2D::Deserialize(const nlohmann::json& f, LoadContext& ctx) {
    ReadField(f, "isTrigger", isTrigger, &ctx);
    if (f.contains("points")) {
        std::vector<float> flat;
        // An odd count would leave an x without its y, so the whole list is refused and SetPoints
        // is not called.
        if (ReadField(f, "points", flat, &ctx) && flat.size() % 2 == 0) {
            std::vector<Vector2> pts;
            for (size_t i = 0; i + 1 < flat.size(); i += 2) pts.push_back({flat[i], flat[i + 1]});
            SetPoints(pts);
        } else {
            ctx.Error("field 'points' should be a flat list [x0, y0, x1, y1, ...]");
        }
    }
}

void PolygonCollider2D::SetPath(int i, const std::vector<Vector2>& pts) {
    if (i < 0) return;
    if (i >= pathCount()) SetPathCount(i + 1);
    mPaths[i] = pts;
}

bool PolygonCollider2D::OverlapLocalPoint(Vector2 p) const {
    bool inside = false;
    for (auto& path : mPaths) {
        size_t n = path.size();
        // j trails i from the last point, which closes the outline; on an empty path n - 1 wraps,
        // but the body never runs.
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const Vector2 &a = path[i], &b = path[j];
            // Counts edges crossed to the right of p. The y comparison skips horizontal edges, so
            // the divisor is not zero. In a square from (0,0) to (2,2), point (1,1) crosses only
            // the x = 2 edge, so it is inside.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
    }
    return inside;
}

}  // namespace eng
