// Test support: screen rectangles of UI objects and of meshes seen through a camera, and their overlap.
#pragma once

#include <algorithm>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/RectTransform.h"

namespace test {
using namespace eng;

struct Box {
    std::string name;
    float x0, y0, x1, y1;  // screen pixels
};

inline std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << b.name << " [" << b.x0 << ", " << b.y0 << " .. " << b.x1 << ", " << b.y1 << "]";
}

inline bool Overlap(const Box& a, const Box& b) {
    // Touching edges do not count: rows and badges may sit flush.
    const float e = 0.5f;
    return a.x0 + e < b.x1 && b.x0 + e < a.x1 && a.y0 + e < b.y1 && b.y0 + e < a.y1;
}

inline Box RectOf(const std::string& name, GameObject* go) {
    auto* rt = RectTransform::Of(go);
    if (!rt) return {name + " (missing)", 0, 0, 0, 0};
    const auto c = rt->GetWorldCorners();
    Box b{name, c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Vector3& p : c) {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

// The screen rectangle that the meshes under `root` cover through `cam` (each mesh's local bounds).
inline Box ProjectedMeshes(const std::string& name, const Camera& cam, const std::vector<Transform*>& roots) {
    const float inf = std::numeric_limits<float>::infinity();
    Box b{name, inf, inf, -inf, -inf};
    for (Transform* root : roots) {
        if (!root) continue;
        for (MeshRenderer* mr : root->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
            auto mesh = Meshes::Get(mr->mesh);
            if (!mesh || mr->backFaces) continue;
            const Matrix4x4& m = mr->transform()->localToWorldMatrix();
            for (int i = 0; i < 8; ++i) {
                const Vector3 local(i & 1 ? mesh->boundsMax.x : mesh->boundsMin.x,
                                    i & 2 ? mesh->boundsMax.y : mesh->boundsMin.y,
                                    i & 4 ? mesh->boundsMax.z : mesh->boundsMin.z);
                const Vector3 s = cam.WorldToScreenPoint(m.MultiplyPoint3x4(local));
                if (s.z <= 0) return {name + " (behind the camera)", -inf, -inf, inf, inf};
                b.x0 = std::min(b.x0, s.x), b.y0 = std::min(b.y0, s.y);
                b.x1 = std::max(b.x1, s.x), b.y1 = std::max(b.y1, s.y);
            }
        }
    }
    return b;
}

}  // namespace test
