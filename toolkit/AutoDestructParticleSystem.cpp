// Effect spawning and the lifetime check that cleans finished effects up.
#include "toolkit/AutoDestructParticleSystem.h"

#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Serialization.h"
#include "platform/particles/ParticleSystem.h"

using namespace eng;

// Spawns effects from templates and lets a component on each instance destroy it when its
// particles are done. Both Generate overloads create the instance, overwrite its pose and hand it
// to Finish, which makes sure the component is there and picks the particle system to return. From
// then on the component works alone: enabling it starts the CheckIfAlive coroutine, and mCheck
// keeps the handle so that disabling can stop it.
MR_REGISTER_COMPONENT(AutoDestructParticleSystem);

namespace {
// Also the longest delay in noticing the end: an effect that finishes 0.6 s after enabling is
// found at the 1.0 s check.
constexpr float kCheckInterval = 0.5f;

GameObject* InstantiateEffect(const std::string& path, Transform* parent) {
    auto tmpl = Resources::LoadTemplate(path);
    if (!tmpl) {
        Log::Error("AutoDestructParticleSystem: no effect template \"" + path + "\"");
        return nullptr;
    }
    return Instantiate(*tmpl, parent);
}
}  // namespace

void AutoDestructParticleSystem::OnEnable() { mCheck = StartCoroutine(CheckIfAlive()); }

void AutoDestructParticleSystem::OnDisable() {
    // One check per enabling: a re-enable must not leave two checks racing to destroy the object.
    if (mCheck.Running()) StopCoroutine(mCheck);
}

Routine AutoDestructParticleSystem::CheckIfAlive() {
    while (true) {
        // Waiting comes before the first look, which leaves the caller of Generate time to assign
        // DestroyCall or start the particles.
        co_await WaitForSeconds(kCheckInterval);
        // Looked up again on each pass, so no pointer to the particle system is held across the
        // wait.
        ParticleSystem* ps = GetComponent<ParticleSystem>();
        if (ps && ps->IsAlive(true) && !ps->isStopped() && ps->isPlaying()) continue;
        break;
    }
    // Called first, while the object and its components still exist for the callback to use.
    if (DestroyCall) DestroyCall();
    Object::Destroy(gameObject());
}

ParticleSystem* AutoDestructParticleSystem::Finish(GameObject* instance) {
    // A template may already carry the component; a second one would run its own check on the same
    // object.
    if (!instance->GetComponent<AutoDestructParticleSystem>()) instance->AddComponent<AutoDestructParticleSystem>();
    if (auto* ps = instance->GetComponent<ParticleSystem>()) return ps;
    return instance->GetComponentInChildren<ParticleSystem>(true);
}

ParticleSystem* AutoDestructParticleSystem::Generate(const std::string& particlepath, Vector3 positionInWorld) {
    GameObject* go = InstantiateEffect(particlepath, nullptr);
    if (!go) return nullptr;
    Transform* t = go->transform();
    t->SetLocalScale(Vector3::One());
    t->SetLocalRotation(Quaternion::Identity());
    t->SetPosition(positionInWorld);
    return Finish(go);
}

ParticleSystem* AutoDestructParticleSystem::Generate(GameObject* parent, const std::string& particlepath,
                                                     bool justoneInGameobject) {
    if (!parent) {
        Log::Error("AutoDestructParticleSystem: Generate(\"" + particlepath + "\") without a parent");
        return nullptr;
    }
    if (justoneInGameobject) {
        // Copied because each SetParent below takes a child out of the parent's own list.
        std::vector<Transform*> children = parent->transform()->children();
        for (Transform* child : children) child->SetParent(nullptr, true);
    }
    GameObject* go = InstantiateEffect(particlepath, parent->transform());
    if (!go) return nullptr;
    Transform* t = go->transform();
    t->SetLocalScale(Vector3::One());
    t->SetLocalRotation(Quaternion::Identity());
    t->SetLocalPosition(Vector3::Zero());
    go->SetLayer(parent->layer());
    return Finish(go);
}
