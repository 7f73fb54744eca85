// A part of a kit, loose on a table or placed in a mould, and the callback list that hands it over.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/GameObject.h"

class MouldPart;

/// Callback list whose callbacks take the part (`part`) that was handed over.
using ED_Void_MouldPart = eng::Event<MouldPart*>;

/// Sits on the top object of every part template, next to its Rigidbody and its colliders on the layer
/// "MouldPart", so that a ray hit finds it on the object it hits.
/// Fields in files: "isCorrect", "isSet", "groupId" (the pool and the mould set them at run time anyway).
class MouldPart : public eng::Component {
public:
    const char* TypeName() const override { return "MouldPart"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

    /// The part belongs in its own table's current mould.
    bool isCorrect = false;
    /// The part sits in a mould (pre-placed or added); such a part cannot be picked up.
    bool isSet = false;
    /// Group of the table the part belongs to (0 is the player's).
    std::int32_t groupId = 0;
    /// Raised with the part itself when a mould takes it; the part pool listens to drop it from its lists.
    ED_Void_MouldPart onSetDone;
    /// Raised with the part itself when it is destroyed (a kill volume, a rebuild, a scene change); the part
    /// pool listens to replace a lost part its mould still needs.
    ED_Void_MouldPart onDestroyed;
    /// The template the part was made from ("Entities/Prefabs/<folder>/<n>"); set by the part pool.
    std::string prefabPath;
    /// Seconds the part has lain at rest where the player cannot reach it (the part pool's bookkeeping).
    float _outOfReachTime = 0.0f;
    /// Where the part's centre was at the last reach check that found it loose and free, so a part shaking in
    /// place (its speed flicking up and down) counts as lying there; valid only while `_reachCentreKnown`.
    eng::Vector3 _reachCentre;
    bool _reachCentreKnown = false;
    /// Game time of the part's last return onto the heap (-1: never), so one that keeps leaving is set down
    /// in the heap's middle rather than on the same edge point again.
    double _lastReturnAt = -1.0;

    /// Raises onSetDone with this part (nothing happens without listeners).
    void OnSetToMould();
    void OnDestroy() override;
};
