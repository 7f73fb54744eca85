// Spawns particle-effect templates and removes an effect's object once its particles have finished.
#pragma once

#include <functional>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"

namespace eng {
class ParticleSystem;
}

/// Every 0.5 s of game time while enabled ("CheckIfAlive"), looks at the ParticleSystem on its object:
/// when it is no longer alive (child systems counted), is stopped, or is not playing (paused), it calls
/// DestroyCall (if set) and destroys its object. An object without a particle system goes at the first
/// check. Each enabling starts a fresh check (a disabled component checks nothing).
class AutoDestructParticleSystem : public eng::Component {
public:
    using ED_Void = std::function<void()>;

    const char* TypeName() const override { return "AutoDestructParticleSystem"; }
    void OnEnable() override;
    void OnDisable() override;

    /// Runs just before the effect's object is destroyed; unset unless some code assigns it.
    ED_Void DestroyCall;

    /// An instance of the effect template at `particlepath` as a scene root at `positionInWorld`, unrotated
    /// and at unit scale, given this component when it lacks one. Returns its particle system (on the
    /// root, else the first in its children), or nullptr with an error line when there is no template.
    static eng::ParticleSystem* Generate(const std::string& particlepath, eng::Vector3 positionInWorld);
    /// The same as a child of `parent` at local zero pose, unit scale and `parent`'s layer. With
    /// `justoneInGameobject`, `parent`'s current children are first detached to the scene root (they keep
    /// playing and destroy themselves as usual), so the new effect is its only child.
    static eng::ParticleSystem* Generate(eng::GameObject* parent, const std::string& particlepath,
                                         bool justoneInGameobject);

private:
    eng::Routine CheckIfAlive();
    static eng::ParticleSystem* Finish(eng::GameObject* instance);
    eng::RoutineHandle mCheck;
};
