// Scene queries and global physics settings: ray casts against layer masks, the layer collision matrix.
#pragma once

#include <limits>
#include <vector>

#include "platform/core/Object.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Ray.h"

namespace eng {

class Rigidbody;

/// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction {
    UseGlobal,  ///< as Physics::queriesHitTriggers() says (true unless changed)
    Ignore,
    Collide,
};

/// One ray hit. `collider` is a weak reference: it turns null if the collider is destroyed later.
struct RaycastHit {
    Ref<Collider> collider;
    Vector3 point;   ///< world space
    Vector3 normal;  ///< world space, unit length, facing the ray
    float distance = 0;  ///< metres from the ray origin

    /// The hit collider's object / transform / body; nullptr when there was no hit or it is gone.
    GameObject* gameObject() const;
    Transform* transform() const;
    Rigidbody* rigidbody() const;
};

/// Static entry points. Queries see every change made so far in the frame (moved transforms, new,
/// removed or disabled colliders); a query made before any collider exists simply finds nothing.
class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    /// Every layer but "Ignore Raycast".
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = ~0;

    /// Nearest hit along the ray within `maxDistance` on the layers of `layerMask`. Rays that start
    /// inside a collider do not hit it. A zero direction, a non-positive or NaN distance give no hit.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// True if anything is hit (no details).
    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, float maxDistance = kInfinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Every collider hit (once each, at its nearest hit), nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    /// Makes layers `a` and `b` (0..31) pass through each other (or collide again). Ray casts are not
    /// affected. Out-of-range layers are refused with an error log.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    static bool GetIgnoreLayerCollision(int a, int b);

    /// World gravity in m/s^2; (0, -9.81, 0) by default.
    static Vector3 gravity();
    static void SetGravity(Vector3 g);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    /// Pushes pending transform and collider changes into the physics world now (queries do it anyway).
    static void SyncTransforms();
};

}  // namespace eng
