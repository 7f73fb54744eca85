// A simulated body: mass, kinematic or dynamic (switchable at run time), velocities, drag and sleep.
#pragma once

#include "platform/core/GameObject.h"

namespace eng {

class PhysicsWorld;
namespace detail { struct PhysicsProxy; }

/// Bits for Rigidbody::SetConstraints, combined with |.
struct RigidbodyConstraints {
    enum : int {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = 14,
        FreezeRotation = 112,
        FreezeAll = 126,
    };
};

/// How AddForce / AddTorque interpret their argument.
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

/// Makes its object (and the colliders on it and on child objects without a body of their own) one
/// rigid body of the physics world.
///
/// Dynamic bodies fall under gravity and write their world pose to the transform after each physics
/// step; setting the transform from game code teleports them. Kinematic bodies are moved only by their
/// transform (they sweep to the new pose over the next step, pushing dynamic bodies) and never by
/// forces. `SetIsKinematic` switches either way at any time; a body switched back to dynamic starts at
/// rest and falls again. Values set while the object is inactive are kept and applied when it becomes
/// active; deactivation stops the body (velocities are cleared).
/// Fields in files: "mass" (1), "drag" (0), "angularDrag" (0.05), "useGravity" (true), "isKinematic"
/// (false), "constraints" (an int or a list of names such as "FreezeRotation"), "velocity".
class Rigidbody : public Component {
public:
    Rigidbody() = default;
    ~Rigidbody() override;
    const char* TypeName() const override { return "Rigidbody"; }

    /// Kilograms; values below 1e-4 are raised to 1e-4.
    float mass() const { return mMass; }
    void SetMass(float mass);
    bool isKinematic() const { return mIsKinematic; }
    void SetIsKinematic(bool kinematic);
    bool useGravity() const { return mUseGravity; }
    void SetUseGravity(bool on);
    /// Linear damping per second (0 = none): velocity shrinks by 1 / (1 + drag * dt) each step.
    float drag() const { return mDrag; }
    void SetDrag(float drag);
    float angularDrag() const { return mAngularDrag; }
    void SetAngularDrag(float drag);
    /// RigidbodyConstraints bits: frozen world axes of motion and rotation.
    int constraints() const { return mConstraints; }
    void SetConstraints(int bits);

    /// World-space metres per second; setting it on a kinematic body has no effect on its motion.
    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    /// World-space radians per second.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

    /// Puts the body to sleep (it stays still until touched or woken); WakeUp undoes it.
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    /// The body's pose (equal to its transform's after each step).
    Vector3 position() const;
    Quaternion rotation() const;
    /// Moves a kinematic body to the pose over the next step (sets the transform; dynamic bodies teleport).
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);
    /// Centre of mass in world space (the volume-weighted centre of the body's colliders).
    Vector3 worldCenterOfMass() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    friend class PhysicsWorld;
    float mMass = 1.0f;
    float mDrag = 0.0f;
    float mAngularDrag = 0.05f;
    bool mUseGravity = true;
    bool mIsKinematic = false;
    int mConstraints = 0;
    Vector3 mVelocity{};         // kept while no body exists
    Vector3 mAngularVelocity{};
    bool mWantSleep = false;
    // Physics side: set while registered with the world.
    bool mRegistered = false;
    detail::PhysicsProxy* mProxy = nullptr;
};

}  // namespace eng
