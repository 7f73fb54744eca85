// The heap of loose parts next to a mould: built, scattered and slid in for each mould, slid out when full.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/MouldPart.h"
#include "match/MouldTemplate.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"

class MouldController;
namespace eng {
class BoxCollider;
}

/// Lives on a table's pool object, whose local z points up and local x runs along the table. The heap is
/// a child "partParent" that arrives from local x = 8 (sliding 0.5 s to 1.0 s after InitPartPool) and
/// leaves to x = -8 over 0.5 s when the mould is full. Parts are dynamic bodies, so they settle under
/// physics; the slides need a surface under the whole slide path.
///
/// A part leaves its list when a mould takes it (OnPartSetDone) or when it is destroyed (OnPartDestroyed);
/// a destroyed correct part is needed by its mould, so a fresh copy is dropped onto the heap on the next
/// frame. Configuration errors (bad wrongNum, a folder without a part record, a missing template) are logged
/// and end the operation.
///
/// Every loose part stays where the player can take it (PartReach): the scatter uses only points the
/// table's camera sees on the table, far enough apart to not land on each other; while the heap rests at
/// x = 0, a part lying still where it cannot be reached, or past the heap's reach toward the mould
/// (HeapReachAcross), for kReturnDelay is lifted back onto the heap over kReturnTime, and when no needed part can be touched (each is covered by others, as the camera sees it)
/// for kCoverDelay, the covering parts are nudged aside.
class PartPoolController : public eng::Component {
public:
    const char* TypeName() const override { return "PartPoolController"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    /// Replaces lost parts, brings back parts out of reach and spreads a heap that hides its needed parts.
    void Update() override;

    /// Seconds a part lies still out of reach before it is brought back, and the length of the return.
    static constexpr float kReturnDelay = 1.0f;
    static constexpr float kReturnTime = 0.5f;
    /// Seconds every needed part stays covered before the heap is spread.
    static constexpr float kCoverDelay = 3.0f;

    /// Record of the mould the heap belongs to.
    MouldTemplate::Ptr mouldTemplate;
    /// Loose parts that belong in the mould.
    std::vector<eng::Ref<MouldPart>> list_correct_part;
    /// Loose wrong parts.
    std::vector<eng::Ref<MouldPart>> list_other_part;
    /// Group of the owning table.
    std::int32_t groupId = 0;
    /// The "partParent" object that holds the loose parts.
    eng::Ref<eng::Transform> _partParentTrans;

    /// Builds a fresh heap for `tem` of group `gId` from the name lists of `mouldController`, which must
    /// have been initialised for the same record: the wrong parts first (their number drawn from
    /// tem->wrongNum "a,b" as a..b-1, exactly a when a == b), then every part the mould still lacks.
    /// Subscribes RemoveAll to the mould's onCheckComplete (once per mould controller).
    void InitPartPool(MouldTemplate::Ptr tem, std::int32_t gId, MouldController* mouldController);
    /// Creates one loose part from the template at `prefabPath` under "partParent" at a random pose:
    /// rotation (0, 0, -180..180), position in (-1.5..1.5, -0.2..0.2) near a reachable point of the heap
    /// (the best of a few draws, as far as possible from the parts scattered before it), at a height of
    /// 0..1 (`dropHeight` + 0..0.3 when given). Returns it, or nullptr (logged).
    MouldPart* AddOnePart(const std::string& prefabPath, bool isCorrect, float dropHeight = -1.0f);
    /// Drops `part` from the list of its kind (the listener of each loose part's onSetDone).
    void OnPartSetDone(MouldPart* part);
    /// Drops a destroyed `part` from its list; a correct one is replaced by a fresh copy dropped onto the
    /// heap on the next frame (the listener of each loose part's onDestroyed).
    void OnPartDestroyed(MouldPart* part);
    /// A uniformly drawn loose part of the requested kind, left in its list; an empty reference when there
    /// are no correct parts left (whichever kind is asked for) or the requested list is empty.
    eng::Ref<MouldPart> GetOnePart(bool isCorrect);
    /// Lifts a loose part back onto the nearest reachable point of the heap; false when there is none.
    bool ReturnPart(MouldPart* part);
    /// Nudges aside the parts that cover `part` as the camera sees it; returns how many were nudged.
    int SpreadOver(MouldPart* part);
    /// Lost correct parts waiting for their fresh copy (the next frame).
    std::size_t PendingReplacements() const { return mPendingPrefabs.size(); }
    /// Slides the heap away: the local x of "partParent" goes to -8 over 0.5 s.
    void RemoveAll();
    /// How far the heap reaches across its line toward its mould (pool-local y; `side` is the mould's sign):
    /// to the edge of the strip under the heap or to the near edge of the mould's tray, whichever is nearer,
    /// from the live colliders. A part lying still beyond it reads as part of the mould and is easily missed.
    /// False without a mould or a strip.
    bool HeapReachAcross(float& side, float& reach) const;

    /// Parses "a,b" (two decimal integers, a <= b); false for anything else.
    static bool ParseWrongNum(const std::string& text, int& a, int& b);

private:
    // The inputs of the last HeapReachAcross answer, and the answer.
    struct ReachAcrossMemo {
        std::uint64_t geometry = 0, pool = 0, mould = 0, mouldVersion = 0, tray = 0, trayVersion = 0;
        eng::Vector3 trayCentre, traySize;
        bool known = false;
        float side = 1.0f, reach = 0.0f;
        bool Same(const ReachAcrossMemo& o) const {
            return geometry == o.geometry && pool == o.pool && mould == o.mould && mouldVersion == o.mouldVersion &&
                   tray == o.tray && trayVersion == o.trayVersion && trayCentre == o.trayCentre && traySize == o.traySize;
        }
    };

    bool ComputeReachAcross(MouldController* mould, eng::BoxCollider* tray, float& side, float& reach) const;
    void Slide(float toX);
    bool HeapAtRest() const;
    void CheckReach(float dt);
    void CheckCover(float dt);
    eng::Vector3 ScatterPoint(float z);

    eng::Ref<MouldController> mSubscribedMould;
    eng::Event<>::Id mSubscription = 0;
    std::vector<std::string> mPendingPrefabs;      // lost correct parts to replace
    std::vector<eng::Vector3> mRestPoints;         // reachable heap points (pool-local), from InitPartPool
    std::vector<eng::Vector3> mScattered;          // where this heap's parts were dropped (pool-local)
    std::string mUnseenWarned;                     // the camera already warned about for this table
    mutable ReachAcrossMemo mReachAcross;
    float mReachClock = 0.0f;
    float mCoverClock = 0.0f;
    float mCoveredTime = 0.0f;
};
