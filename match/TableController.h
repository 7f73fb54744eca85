// One table of the match: its mould and heap, the walk through the level's moulds, and the opponent's moves.
#pragma once

#include <cstdint>
#include <vector>

#include "match/CheckArea.h"
#include "match/MouldController.h"
#include "match/MouldPart.h"
#include "match/MouldTemplate.h"
#include "match/PartPoolController.h"
#include "platform/core/GameObject.h"
#include "toolkit/Delegates.h"

namespace eng {
class Animator;
}

/// Sits on a table object. Scene fields: "groupId", "mouldController" and "poolController" (references to
/// the objects carrying them), "handTrans" (the hand object; an Animator in it or below it has the states
/// "Catch" and "Idle"), "_CheckArea" (reference, kept and not read).
///
/// Set-ups: RefreshGuideTable (the guide mould, player only) or RefreshTable (the level's next mould);
/// both keep `inInit` true for 0.5 s. The table turns its mould's events into onSetDone(true, groupId)
/// for a completed level mould, onSetDone(false, groupId) for a wrong-part shake, and onGuideSetDone for
/// the completed guide. MoveSetOnePart moves one heap part for a computer opponent (0.9 s for a correct
/// part, 1.2 s for a wrong one, `inSetting` true meanwhile); it checks neither flag itself.
class TableController : public eng::Component {
public:
    const char* TypeName() const override { return "TableController"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    /// Subscribes to the mould's four events.
    void Start() override;
    /// Keeps the hand on the moving part's "handPoint" (after the frame's tweens, so it never lags); with no
    /// part to carry, and none held by the player's input on this hand, glides the hand to its rest pose.
    void LateUpdate() override;

    std::int32_t groupId = 0;
    eng::Ref<MouldController> mouldController;
    eng::Ref<PartPoolController> poolController;
    eng::Ref<eng::Transform> handTrans;
    eng::Ref<CheckArea> _CheckArea;
    /// True during the 0.5 s after a mould and heap have been set up.
    bool inInit = false;
    /// True while a part move started by MoveSetOnePart is in progress.
    bool inSetting = false;
    /// Index of the next mould to take from the level's mould list.
    std::int32_t mouldRefreshTimes = 0;
    /// True while the table shows the guide mould.
    bool _inGuideTable = false;
    /// (true, groupId): a level mould of this table completed; (false, groupId): its mould shook.
    ED_Void_Bool_I onSetDone;
    /// The guide mould was completed.
    ED_Void onGuideSetDone;
    /// The part being moved by MoveSetOnePart, until it reaches the mould.
    eng::Ref<MouldPart> _curMovePart;
    /// The "handPoint" child of that part.
    eng::Ref<eng::Transform> _handPointTrans;
    /// Where the idle hand waits, in the table's own axes from the mould's origin: beside the mould (x runs
    /// along the table) and above it, so it never covers a slot. Scene field "handRestOffset".
    eng::Vector3 handRestOffset{1.15f, 0.45f, 0.0f};

    /// The idle hand's place in the world (beside the mould wherever the mould now stands).
    eng::Vector3 HandRestPosition() const;
    /// True while the player's input holds a part with this table's hand.
    bool HandHeldByInput() const;

    /// Sets the table up with the guide mould (GameManager.firstGuideMouldTemp).
    void RefreshGuideTable();
    /// Sets the table up with the next mould of the current level. Needs GameManager.curLevelTem.
    void RefreshTable();
    /// The level's next mould record (and advances mouldRefreshTimes, wrapping to 0 after the last);
    /// nullptr (with an error line) when the level or the key is missing.
    MouldTemplate::Ptr GetCurMouldTemplate();
    /// Moves one random loose part of the requested kind to the mould: into it when correct, to it and
    /// back when wrong (the mould shakes at once). Nothing moves when the heap gives out nothing.
    void MoveSetOnePart(bool isCorrect);

    void OnMouldSetWrong();
    void OnMouldCheckComplete();
    void OnMouldSetComplete();
    void OnSetOneComplete();

private:
    void SetUp(const MouldTemplate::Ptr& tem);
    void PlayHand(const char* state);
    eng::Animator* HandAnimator() const;

    // The inputs of the last HandRestPosition answer, and the answer.
    struct RestMemo {
        std::uint64_t mould = 0, mouldVersion = 0, tableVersion = 0;
        eng::Vector3 offset, rest;
    };

    // The idle hand's last snap onto its rest: where it was set, and the hand's stamp right after. While both
    // stand, the next snap would write the same pose again (the parent's inverse and the rest are the same).
    struct HandSnap {
        std::uint64_t version = 0;
        eng::Vector3 rest;
        bool kept = false;
    };

    std::uint64_t mInitToken = 0;
    mutable RestMemo mRest;
    HandSnap mHandSnap;
    mutable std::vector<eng::Ref<eng::Component>> mInputs;  // the input controllers driving this hand
    mutable bool mInputsFound = false;  // the latest set-up; an older set-up's timer leaves inInit alone
};
