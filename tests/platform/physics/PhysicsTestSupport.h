// Shared fixture for the physics tests: a fresh world plus helpers that build bodies and colliders.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CylinderCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace test {

/// Records every OnTriggerEnter it hears, and can run an action from inside the callback.
class TriggerRecorder : public eng::Component {
public:
    std::vector<std::string> entered;  // names of the other colliders' objects
    std::function<void(eng::Component*)> onEnter;
    void OnTriggerEnter(eng::Component* other) override {
        entered.push_back(other ? other->gameObject()->GetName() : "<null>");
        if (onEnter) onEnter(other);
    }
};

class PhysicsTest : public WorldTest {
protected:
    static constexpr int kMouldPart = 8;
    static constexpr int kCheckArea = 9;

    /// A static box (no rigidbody).
    eng::GameObject* StaticBox(const std::string& name, eng::Vector3 pos, eng::Vector3 size, int layer = 0) {
        auto* go = eng::GameObject::Create(name);
        go->SetLayer(layer);
        go->transform()->SetPosition(pos);
        go->AddComponent<eng::BoxCollider>()->SetSize(size);
        return go;
    }
    /// A box with a rigidbody (dynamic unless `kinematic`).
    eng::Rigidbody* BodyBox(const std::string& name, eng::Vector3 pos, eng::Vector3 size = {1, 1, 1},
                            bool kinematic = false, int layer = 0) {
        auto* go = eng::GameObject::Create(name);
        go->SetLayer(layer);
        go->transform()->SetPosition(pos);
        go->AddComponent<eng::BoxCollider>()->SetSize(size);
        auto* rb = go->AddComponent<eng::Rigidbody>();
        rb->SetIsKinematic(kinematic);
        return rb;
    }
    /// A trigger box with a recorder on its object.
    TriggerRecorder* TriggerBox(const std::string& name, eng::Vector3 pos, eng::Vector3 size, int layer = kCheckArea) {
        auto* go = StaticBox(name, pos, size, layer);
        go->GetComponent<eng::BoxCollider>()->SetIsTrigger(true);
        return go->AddComponent<TriggerRecorder>();
    }
    /// The ground: a 10 x 1 x 10 static box whose top face is at y = 0.5.
    eng::GameObject* Ground() { return StaticBox("Ground", {0, 0, 0}, {10, 1, 10}); }

    /// Name of the object a downward ray from high above (x, z) hits first, or "" for none.
    std::string HitBelow(float x, float z, int mask = eng::Physics::AllLayers) {
        eng::RaycastHit hit;
        if (!eng::Physics::Raycast({x, 50, z}, eng::Vector3::Down(), hit, 100.0f, mask)) return "";
        return hit.gameObject()->GetName();
    }
};

}  // namespace test
