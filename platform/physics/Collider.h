// Base of the physics shapes attached to game objects: trigger flag, centre, owning body and bounds.
#pragma once

#include <memory>

#include "platform/core/GameObject.h"
#include "platform/physics/Bounds.h"
#include "platform/physics/Ray.h"

class btCollisionShape;

namespace eng {

class Rigidbody;
class PhysicsWorld;
struct RaycastHit;
namespace detail { struct PhysicsProxy; }

/// A collision shape on a game object.
///
/// While the component is enabled on an active object it takes part in physics: with a Rigidbody on
/// the same object (or on the nearest ancestor that has one) it is part of that body, otherwise it is
/// static and follows its transform when the object is moved. Its object's layer is its collision
/// group. A trigger (`isTrigger`) never pushes anything; it raises OnTriggerEnter(other collider) on
/// the components of its object (and of its body's object) once each time a collider starts to
/// overlap it, as long as one of the two belongs to a Rigidbody. Shapes are scaled by the object's
/// lossy scale (absolute values). Changes of fields take effect at the next query or physics step.
/// Fields in files (every kind): "isTrigger" (false), "center" ([0,0,0]), "enabled" (true).
class Collider : public Component {
public:
    Collider() = default;
    ~Collider() override;

    bool isTrigger() const { return mIsTrigger; }
    void SetIsTrigger(bool trigger);
    /// Centre of the shape in the object's local space (scaled with the object).
    Vector3 center() const { return mCenter; }
    void SetCenter(Vector3 c);

    /// The body this collider belongs to, or nullptr when it is static or not in physics.
    Rigidbody* attachedRigidbody() const;
    /// World-space box around the shape as physics sees it now; empty (zero extents at the object's
    /// position) while the collider is disabled or its object inactive.
    Bounds bounds() const;
    /// Casts a ray against this collider only (layers and trigger flag ignored).
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

    /// Builds the shape for a lossy scale `scale` (absolute values); nullptr when the fields make no
    /// usable shape (the reason is logged). The caller owns the shape. Physics side.
    virtual std::unique_ptr<btCollisionShape> CreateShape(Vector3 scale) const = 0;
    /// The shape for `scale` as physics holds it: by default one built by CreateShape, but a kind whose shapes
    /// are costly to build may hand out one shared with every collider of the same fields and scale (shapes are
    /// never changed once built). nullptr as CreateShape. Physics side.
    virtual std::shared_ptr<btCollisionShape> SharedShape(Vector3 scale) const;

protected:
    /// Subclasses call this when a field that changes the shape was set.
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    bool mIsTrigger = false;
    Vector3 mCenter{};
    // Physics side: set while registered with the world.
    bool mRegistered = false;
    detail::PhysicsProxy* mProxy = nullptr;  // own collision object when static or a trigger
    Rigidbody* mAttached = nullptr;          // owning body (also for triggers)
    bool mInCompound = false;                // part of mAttached's compound shape
};

}  // namespace eng
