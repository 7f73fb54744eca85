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

/// Lives on a table's pool object, whose local z points up and local x runs along the table. The heap is
/// a child "partParent" that arrives from local x = 8 (sliding 0.5 s to 1.0 s after InitPartPool) and
/// leaves to x = -8 over 0.5 s when the mould is full. Parts are dynamic bodies, so they settle under
/// physics; the slides need a surface under the whole slide path.
///
/// A part leaves its list only when a mould takes it (OnPartSetDone); a part destroyed while listed
/// (a DestroyArea) stays listed, still counts for the emptiness test of GetOnePart, and drawing it yields a
/// dead reference. Configuration errors (bad wrongNum, a folder without a part record, a missing template)
/// are logged and end the operation.
class PartPoolController : public eng::Component {
public:
    const char* TypeName() const override { return "PartPoolController"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

    /// Record of the mould the heap belongs to.
    MouldTemplate::Ptr mouldTemplate;
    /// Loose parts that belong in the mould.
    std::vector<eng::Ref<MouldPart>> list_correct_part;
    /// Loose wrong parts.
    std::vector<eng::Ref<MouldPart>> list_other_part;
    /// Group of the owning table.
    std::int32_t groupId = 0;
    /// Half width of the heap along the strip (local x, metres); scene field "scatterHalfWidth" (1.5).
    float scatterHalfWidth = 1.5f;
    /// The "partParent" object that holds the loose parts.
    eng::Ref<eng::Transform> _partParentTrans;

    /// Builds a fresh heap for `tem` of group `gId` from the name lists of `mouldController`, which must
    /// have been initialised for the same record: the wrong parts first (their number drawn from
    /// tem->wrongNum "a,b" as a..b-1, exactly a when a == b), then every part the mould still lacks.
    /// Subscribes RemoveAll to the mould's onCheckComplete (once per mould controller).
    void InitPartPool(MouldTemplate::Ptr tem, std::int32_t gId, MouldController* mouldController);
    /// Creates one loose part from the template at `prefabPath` under "partParent" at a random pose
    /// (rotation (0, 0, -180..180), position (-1.5..1.5, -0.2..0.2, 0..1)). Returns it, or nullptr (logged).
    MouldPart* AddOnePart(const std::string& prefabPath, bool isCorrect);
    /// Drops `part` from the list of its kind (the listener of each loose part's onSetDone).
    void OnPartSetDone(MouldPart* part);
    /// A uniformly drawn loose part of the requested kind, left in its list; an empty reference when there
    /// are no correct parts left (whichever kind is asked for) or the requested list is empty. The reference
    /// is dead when that part has been destroyed.
    eng::Ref<MouldPart> GetOnePart(bool isCorrect);
    /// Slides the heap away: the local x of "partParent" goes to -8 over 0.5 s.
    void RemoveAll();

    /// Parses "a,b" (two decimal integers, a <= b); false for anything else.
    static bool ParseWrongNum(const std::string& text, int& a, int& b);

private:
    void Slide(float toX);

    eng::Ref<MouldController> mSubscribedMould;
    eng::Event<>::Id mSubscription = 0;
};
