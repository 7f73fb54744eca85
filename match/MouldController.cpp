// The mould: model building, pre-placed parts, the part-set animation, completion and clearing.
#include "match/MouldController.h"

#include <algorithm>

#include "match/DropFeedback.h"
#include "match/MatchCues.h"
#include "match/PartTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/Tween.h"
#include "toolkit/AutoDestructParticleSystem.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

// Builds a mould from its record, takes loose parts in by tween, and clears the mould once it is
// full. InitMould draws the pre-placed parts and SetFixedPart builds them; AddOnePart then starts
// a move that ends in OnPartLanded, which runs CheckComplete and RemoveAllParts when nothing is
// left in flight. Tween and delay callbacks outlive the call that made them, so each carries the
// value of mGeneration at that time and does nothing once InitMould has raised it. Listeners run
// in the middle of these steps and may rebuild the mould, which is why state is settled or checked
// again around each event.
MR_REGISTER_COMPONENT(MouldController);

namespace {
constexpr const char* kPrefabRoot = "Entities/Prefabs/";
constexpr float kRotateTime = 0.2f;
constexpr float kMoveTime = 0.2f;
constexpr float kClearDelay = 1.5f;

// The instance id makes the tag unique to one part, so killing by tag stops that part's earlier
// move and leaves the other parts flying.
std::string SetTweenTag(const MouldPart* part) {
    return "MouldController.Set." + std::to_string(part->GetInstanceID());
}

void SetKinematic(GameObject* go) {
    if (auto* rb = go->GetComponent<Rigidbody>()) rb->SetIsKinematic(true);
}
}  // namespace

void MouldController::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "groupId", groupId, &ctx);
}

void MouldController::InitMould(MouldTemplate::Ptr tem, std::int32_t gId) {
    BrindleUtils::DestoryAllChildren(gameObject());
    // From here on, every landing or clearing still pending for the previous mould is stale. That
    // is what makes it right to reset the in-flight count to zero on the next line.
    ++mGeneration;
    mInFlight = 0;
    mCompletionReported = false;
    _partParentTrans.Reset();
    _hintLayerTrans.Reset();
    _mouldAnimator.Reset();

    // The old model and its parts go with it; stale entries would fill the next mould's count.
    list_part.clear();
    mouldTemplate = std::move(tem);
    groupId = gId;
    list_firstSetPrefabName.clear();
    list_rightPrefabName.clear();
    _totalNum = 0;
    // Without a record the mould stays empty: no model, no names, a total of zero, and no "Root",
    // so AddOnePart refuses parts.
    if (!mouldTemplate) {
        Log::Error("MouldController: InitMould without a mould record");
        return;
    }

    // The record's mouldPrefab serves twice: as the key of the part record here and as the
    // template folder in SetFixedPart.
    auto partRecord = PartTemplate::Dic().Find(mouldTemplate->mouldPrefab);
    if (!partRecord) {
        Log::Error("MouldController: mould \"" + mouldTemplate->key + "\" names folder \"" +
                   mouldTemplate->mouldPrefab + "\", which has no PartTemplate record");
        return;
    }
    _totalNum = partRecord->totalNum;
    for (int i = 1; i <= _totalNum; ++i) list_rightPrefabName.push_back(std::to_string(i));

    int firstSet = mouldTemplate->firstSetNum;
    if (firstSet < 0 || firstSet > _totalNum) {
        Log::Error("MouldController: mould \"" + mouldTemplate->key + "\" pre-places " + std::to_string(firstSet) +
                   " of " + std::to_string(_totalNum) + " parts; using " +
                   std::to_string(std::clamp(firstSet, 0, _totalNum)));
        firstSet = std::clamp(firstSet, 0, _totalNum);
    }
    // Draws without repeats by removing each drawn name. With 5 parts and 2 to pre-place, drawing
    // "4" and then "1" leaves "2", "3", "5" to be brought in, still ascending. The clamp above
    // keeps the list from running empty before the last draw.
    for (int i = 0; i < firstSet; ++i) {
        std::string name = BrindleUtils::RandomList(list_rightPrefabName);
        list_firstSetPrefabName.push_back(name);
        list_rightPrefabName.erase(std::find(list_rightPrefabName.begin(), list_rightPrefabName.end(), name));
    }
    SetFixedPart();

    // A mould built full waits for no landing, so nothing else would ever report it: it completes on its
    // own, once the caller has finished setting the table up (the heap is built right after the mould).
    if (list_rightPrefabName.empty()) {
        const std::uint64_t generation = mGeneration;
        Ref<MouldController> self(this);
        BrindleUtils::DelayAction(
            [self, generation] {
                // The mould may have been destroyed, rebuilt or already reported between
                // scheduling and this call; each case must end here, or completion would be raised
                // for the wrong mould or twice.
                if (!self || self->mGeneration != generation || self->mCompletionReported) return;
                if (self->CheckComplete()) {
                    self->mCompletionReported = true;
                    self->RemoveAllParts();
                }
            },
            0.0f);
    }
}

// Works from the name lists InitMould has filled. Any early return leaves _partParentTrans empty,
// which AddOnePart takes as a mould that accepts nothing.
void MouldController::SetFixedPart() {
    if (!mouldTemplate) {
        Log::Error("MouldController: SetFixedPart before InitMould");
        return;
    }
    const std::string folder = kPrefabRoot + mouldTemplate->mouldPrefab;
    GameObject* model = ZebUtils::Instantiate(folder, transform());
    if (!model) return;  // the missing template is logged by the instancing helper
    Animator* animator = model->GetComponent<Animator>();
    if (!animator) animator = model->GetComponentInChildren<Animator>(true);
    _mouldAnimator = animator;

    // The search starts at the new model, not at this object, because the old model is only
    // destroyed at frame end and has children of the same names.
    GameObject* hintLayer = BrindleUtils::FindGameObjectByName(model, "HintLayer");
    if (hintLayer) {
        _hintLayerTrans = hintLayer->transform();
        // All hints are switched on first; the loop over the pre-placed parts then hides the ones
        // already filled.
        for (Transform* hint : hintLayer->transform()->children()) hint->gameObject()->SetActive(true);
    } else {
        Log::Error("MouldController: model \"" + folder + "\" has no child \"HintLayer\"");
    }

    GameObject* root = BrindleUtils::FindGameObjectByName(model, "Root");
    if (!root) {
        Log::Error("MouldController: model \"" + folder + "\" has no child \"Root\"");
        return;
    }
    _partParentTrans = root->transform();
    // Whatever the template carries under "Root" is removed before the chosen parts go in, so the
    // slots hold just the parts counted in list_part.
    BrindleUtils::DestoryAllChildren(root);

    for (const std::string& name : list_firstSetPrefabName) {
        GameObject* go = ZebUtils::Instantiate(folder + "/" + name, root->transform());
        if (!go) continue;
        auto* part = go->GetComponent<MouldPart>();
        if (!part) {
            Log::Error("MouldController: part template \"" + folder + "/" + name + "\" has no MouldPart");
            Object::Destroy(go);
            continue;
        }
        SetKinematic(go);
        part->isCorrect = true;
        part->isSet = true;
        part->groupId = groupId;
        go->SetName("correctPart");
        go->transform()->SetLocalRotation(Quaternion::Identity());
        go->transform()->SetLocalPosition(Vector3::Zero());
        // Pre-placed parts count towards the total at once and never touch mInFlight, as they have
        // no move to finish.
        list_part.push_back(part);
        if (hintLayer)
            if (GameObject* hint = BrindleUtils::FindGameObjectByName(hintLayer, name)) hint->SetActive(false);
    }
}

void MouldController::AddOnePart(MouldPart* newPart) {
    // A part whose destruction has been requested can still be reached by pointer until it is
    // really gone, so both the component and its object are asked.
    if (!newPart || newPart->IsDestroyRequested() || newPart->gameObject()->IsDestroyRequested()) {
        Log::Warning("MouldController: AddOnePart without a live part");
        return;
    }
    if (!_partParentTrans) {
        Log::Warning("MouldController: AddOnePart on a mould without \"Root\" (not built, or cleared)");
        return;
    }
    // A part entered twice would be counted twice and could make the mould look full with a slot
    // still open.
    for (const auto& p : list_part)
        if (p == newPart) {
            Log::Warning("MouldController: part \"" + newPart->GetName() + "\" is already in the mould");
            return;
        }

    // Taken before the event is raised, so that the check after it can tell whether the part
    // survived its listeners; the raw pointer could not.
    Ref<MouldPart> part(newPart);
    SetKinematic(newPart->gameObject());
    newPart->onSetDone.Invoke(newPart);
    if (!part) return;  // a listener destroyed it
    newPart->isSet = true;
    newPart->groupId = groupId;

    Transform* t = newPart->transform();
    t->SetParent(_partParentTrans.Get(), true);

    const std::string tag = SetTweenTag(newPart);
    Tweens::Kill(tag);
    const std::uint64_t generation = mGeneration;
    Ref<MouldController> self(this);
    auto seq = Tweens::Sequence();
    seq->Append(Tweens::DoLocalRotateQuaternion(t, Quaternion::Identity(), kRotateTime));
    seq->Append(Tweens::DoLocalMove(t, Vector3::Zero(), kMoveTime));
    // The callback holds a reference that can turn empty, not a bare pointer, since the mould
    // itself may be destroyed before the move ends.
    seq->AppendCallback([self, generation] {
        if (self) self->OnPartLanded(generation);
    });
    // Owned by the mould, not the part: a part destroyed in flight is skipped and the landing still counts.
    seq->SetId(tag);
    seq->SetTarget(this);

    // The part is listed when its move starts, not when it lands, so the list can reach the total
    // early. With 3 of 5 pre-placed and two added quickly, the size is 5 while mInFlight is 2; the
    // first landing brings that to 1 and waits, the second to 0 and completes.
    list_part.push_back(part);
    ++mInFlight;
}

void MouldController::OnPartLanded(std::uint64_t generation) {
    // A landing from an older mould must not lower the count of parts now flying into the new one.
    if (generation != mGeneration) return;
    if (mInFlight > 0) --mInFlight;
    MatchCues::PartSet(groupId, transform()->position());
    onSetOneDone.Invoke();
    if (generation != mGeneration) return;  // a listener built the next mould
    if (mInFlight > 0 || mCompletionReported) return;
    if (CheckComplete()) {
        // Set before the clearing starts, so a further landing in the same mould cannot begin a
        // second one.
        mCompletionReported = true;
        RemoveAllParts();
    }
}

// Not a plain query: each call on a full mould raises onCheckComplete again, so callers test
// mCompletionReported first.
bool MouldController::CheckComplete() {
    if (static_cast<std::int32_t>(list_part.size()) != _totalNum) return false;
    onCheckComplete.Invoke();
    return true;
}

void MouldController::RemoveAllParts() {
    if (_hintLayerTrans) _hintLayerTrans->gameObject()->SetActive(false);
    if (_mouldAnimator) _mouldAnimator->Play("BlockSuccess");
    const int n = BrindleUtils::RandomInt(1, 2);
    AutoDestructParticleSystem::Generate("Effect/Prefabs/baozha_0" + std::to_string(n), transform()->position());

    const std::uint64_t generation = mGeneration;
    Ref<MouldController> self(this);
    BrindleUtils::DelayAction(
        [self, generation] {
            // The mould may be gone (scene change) or rebuilt meanwhile: then this clearing is not ours.
            if (!self || self->mGeneration != generation) return;
            MouldController* m = self.Get();
            if (m->_partParentTrans) Object::Destroy(m->_partParentTrans->gameObject());
            // With "Root" forgotten, AddOnePart refuses parts until the next InitMould has built a
            // model.
            m->_partParentTrans.Reset();
            m->list_part.clear();
            // Raised last because a listener may call InitMould right here; resetting the list
            // after that would wipe the parts of the new mould.
            m->onRemoveAllDone.Invoke();
        },
        kClearDelay);
}

void MouldController::WrongShake() {
    if (_mouldAnimator) {
        _mouldAnimator->Play("BlockWrong");
        // The clip's sideways nudge alone is easy to miss from the player's seat: the model wobbles too.
        DropFeedback::Shake(_mouldAnimator->transform());
    }
    onSetWrong.Invoke();
}
