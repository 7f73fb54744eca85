// Box collider: a btBoxShape sized by the scaled half extents.
#include "platform/physics/BoxCollider.h"

#include <cmath>

#include <btBulletCollisionCommon.h>

#include "platform/core/Serialization.h"

namespace eng {

void BoxCollider::SetSize(Vector3 s) {
    if (s == mSize) return;
    mSize = s;
    ShapeChanged();
}

void BoxCollider::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Collider::Deserialize(fields, ctx);
    Vector3 s = mSize;
    if (ReadField(fields, "size", s, &ctx)) SetSize(s);
}

std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(Vector3 scale) const {
    Vector3 half = Vector3::Scale(mSize, scale) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(half[i])) {
            Log::Error("Physics: BoxCollider on \"" + GetName() + "\" has a non-finite size; it takes no part in physics");
            return nullptr;
        }
        // A flat box still blocks rays and bodies; keep it a sliver thick so Bullet can work with it.
        half[i] = std::max(std::fabs(half[i]), 5e-4f);
    }
    auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
    float minHalf = std::min(half.x, std::min(half.y, half.z));
    // Bullet keeps the margin inside the box; it must not exceed the smallest half extent.
    shape->setMargin(std::min(0.04f, minHalf * 0.5f));
    return shape;
}

MR_REGISTER_COMPONENT(BoxCollider)

}  // namespace eng
