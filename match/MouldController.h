// The mould of a table: builds a kit's model with its pre-placed parts, takes parts in, celebrates and clears.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "match/MouldPart.h"
#include "match/MouldTemplate.h"
#include "platform/core/GameObject.h"
#include "toolkit/Delegates.h"

namespace eng {
class Animator;
}

/// Lives on the table's mould object, which also carries (directly or through the model it builds) a
/// collider on the layer "CheckArea". Templates it loads: the model "Entities/Prefabs/<mouldPrefab>" (an
/// Animator with the states "BlockSuccess" and "BlockWrong", children "HintLayer" with "1".."N" and "Root")
/// and the parts "Entities/Prefabs/<mouldPrefab>/<n>".
///
/// Life of a mould: InitMould builds it (hints shown except for the pre-placed parts) -> AddOnePart calls
/// -> full: onCheckComplete, the "BlockSuccess" celebration and a burst -> 1.5 s later "Root" and its parts
/// are destroyed and onRemoveAllDone is raised -> the next InitMould replaces the model.
///
/// Completion is reported at most once per fill, and only when no added part is still flying into its
/// slot: with two parts added less than 0.4 s apart, the first landing does not report, the second does.
/// A mould whose pre-placed parts already fill it completes by itself right after InitMould (at the
/// next tween step), as if its last part had landed.
/// A clearing or a landing that belongs to a mould replaced since (InitMould) does nothing.
/// Configuration errors (no part record, a missing template) are logged and end the operation.
class MouldController : public eng::Component {
public:
    const char* TypeName() const override { return "MouldController"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

    /// The "Root" child of the current model; placed parts are its children. Null after clearing.
    eng::Ref<eng::Transform> _partParentTrans;
    /// Parts in the mould: the pre-placed ones and every part added since.
    std::vector<eng::Ref<MouldPart>> list_part;
    /// Record of the current mould.
    MouldTemplate::Ptr mouldTemplate;
    /// Group of the owning table (0 is the player's).
    std::int32_t groupId = 0;
    /// Names ("1".."N") of the parts placed from the start.
    std::vector<std::string> list_firstSetPrefabName;
    /// Names of the parts still to be brought in, ascending: the pool's correct parts.
    std::vector<std::string> list_rightPrefabName;
    /// Raised when the mould has become full.
    ED_Void onCheckComplete;
    /// Raised when a full mould has been cleared.
    ED_Void onRemoveAllDone;
    /// Raised when a part added with AddOnePart has finished moving into its slot.
    ED_Void onSetOneDone;
    /// Raised by the wrong-part shake.
    ED_Void onSetWrong;
    /// Animator of the current model.
    eng::Ref<eng::Animator> _mouldAnimator;
    /// The "HintLayer" child of the current model.
    eng::Ref<eng::Transform> _hintLayerTrans;
    /// Number of parts of the current mould.
    std::int32_t _totalNum = 0;

    /// Builds a fresh mould for record `tem` owned by group `gId`: destroys the old model (at frame end),
    /// picks tem->firstSetNum random parts to pre-place, and calls SetFixedPart.
    void InitMould(MouldTemplate::Ptr tem, std::int32_t gId);
    /// Builds the model and places the pre-placed parts (kinematic, named "correctPart", hints hidden).
    void SetFixedPart();
    /// Takes `newPart` in: kinematic, onSetDone raised, re-parented under "Root" keeping its world pose,
    /// then rotated to zero (0..0.2 s) and moved to zero (0.2..0.4 s); at 0.4 s onSetOneDone and the
    /// completion test. A dead part, a part already in the mould, or a mould without "Root" is refused
    /// with a warning.
    void AddOnePart(MouldPart* newPart);
    /// True when the mould is full (part count equals _totalNum), after raising onCheckComplete.
    bool CheckComplete();
    /// Celebrates a full mould and clears it 1.5 s later.
    void RemoveAllParts();
    /// Plays "BlockWrong" and raises onSetWrong; nothing else changes.
    void WrongShake();

    /// Parts added with AddOnePart whose move into the slot has not ended yet.
    int PartsInFlight() const { return mInFlight; }

private:
    void OnPartLanded(std::uint64_t generation);

    std::uint64_t mGeneration = 0;  // bumped by InitMould: late landings and clearings of older moulds drop out
    int mInFlight = 0;
    bool mCompletionReported = false;
};
