// Shared base of the round colliders laid along one local axis (capsules and cylinders).
#pragma once

#include "platform/physics/Collider.h"

namespace eng {

/// Fields in files: "center", "radius" (0.5), "height" (2, end to end), "direction" (0 = x, 1 = y, 2 = z,
/// or "X"/"Y"/"Z"; default y), "isTrigger". The height scales with the axis of `direction`, the radius
/// with the larger of the other two axes.
class AxialCollider : public Collider {
public:
    float radius() const { return mRadius; }
    void SetRadius(float r);
    float height() const { return mHeight; }
    void SetHeight(float h);
    /// 0 = x, 1 = y, 2 = z; other values are refused with a warning.
    int direction() const { return mDirection; }
    void SetDirection(int axis);
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

protected:
    /// The radius and the end-to-end height under a lossy scale `scale`; false (logged) when not finite.
    bool ScaledSize(Vector3 scale, float& radius, float& height) const;

private:
    float mRadius = 0.5f;
    float mHeight = 2.0f;
    int mDirection = 1;
};

}  // namespace eng
