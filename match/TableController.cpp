// The table: guide and level set-ups, the walk through the level's moulds, mould events, opponent moves.
#include "match/TableController.h"

#include <cmath>
#include <cstring>

#include "match/DropFeedback.h"
#include "match/GameManager.h"
#include "match/InputController.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/Tween.h"
#include "toolkit/BrindleUtils.h"

using namespace eng;

MR_REGISTER_COMPONENT(TableController);

namespace {
constexpr float kInitTime = 0.5f;
constexpr float kLiftTime = 0.2f;
constexpr float kToMouldTime = 0.3f;
constexpr float kBackTime = 0.2f;
constexpr float kWrongRest = 0.5f;
constexpr float kGuideShift = 1.5f;
constexpr float kGuideShiftTime = 0.2f;
constexpr float kHandRestRate = 14.0f;  // per second: the idle hand covers 97 % of the way in 0.25 s

std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool SameBits(Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void SetKinematic(MouldPart* part, bool kinematic) {
    if (!part) return;
    if (auto* rb = part->GetComponent<Rigidbody>()) rb->SetIsKinematic(kinematic);
}
}  // namespace

void TableController::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "groupId", groupId, &ctx);
    ctx.ReadRef(fields, "mouldController", mouldController);
    ctx.ReadRef(fields, "poolController", poolController);
    ctx.ReadRef(fields, "handTrans", handTrans);
    ctx.ReadRef(fields, "_CheckArea", _CheckArea);
    ReadField(fields, "handRestOffset", handRestOffset, &ctx);
}

void TableController::Start() {
    if (!mouldController) {
        Log::Error("TableController: table " + std::to_string(groupId) + " has no mould controller");
        return;
    }
    Ref<TableController> self(this);
    mouldController->onCheckComplete.Add([self] { if (self) self->OnMouldCheckComplete(); });
    mouldController->onRemoveAllDone.Add([self] { if (self) self->OnMouldSetComplete(); });
    mouldController->onSetWrong.Add([self] { if (self) self->OnMouldSetWrong(); });
    mouldController->onSetOneDone.Add([self] { if (self) self->OnSetOneComplete(); });
}

void TableController::LateUpdate() {
    if (!handTrans) return;
    if (_curMovePart && _handPointTrans) {
        handTrans->SetPosition(_handPointTrans->position());
        return;
    }
    if (_curMovePart || HandHeldByInput() || !mouldController) return;
    // Eases to rest in about a quarter of a second, and follows the mould when it moves after the guide.
    const Vector3 rest = HandRestPosition();
    // Snapped onto this very rest and untouched since: a world place seldom survives the trip through the
    // parent's inverse to the bit, so the snap would repeat every frame, each time marking the hand and its
    // children moved for nothing.
    if (mHandSnap.kept && SameBits(mHandSnap.rest, rest) && handTrans->WorldVersion() == mHandSnap.version) return;
    const Vector3 at = handTrans->position();
    if (at == rest) return;  // resting: setting the same place again would only mark the hand moved
    if ((at - rest).SqrMagnitude() < 1e-8f) {
        handTrans->SetPosition(rest);
        // Kept when the next frame would find the hand here and snap again: then the pose is a fixed point.
        const Vector3 now = handTrans->position();
        mHandSnap = {handTrans->WorldVersion(), rest, now == rest || (now - rest).SqrMagnitude() < 1e-8f};
        return;
    }
    const float k = 1.0f - std::exp(-Time::deltaTime() * kHandRestRate);
    handTrans->SetPosition(at + (rest - at) * k);
}

Vector3 TableController::HandRestPosition() const {
    if (!mouldController) return handTrans ? handTrans->position() : transform()->position();
    const Transform* t = transform();
    const Transform* mould = mouldController->transform();
    // Asked every frame, and the table and the mould mostly stand still.
    RestMemo key{mould->GetInstanceID(), mould->WorldVersion(), t->WorldVersion(), handRestOffset, {}};
    if (mRest.mould == key.mould && mRest.mouldVersion == key.mouldVersion && mRest.tableVersion == key.tableVersion &&
        mRest.offset == key.offset)
        return mRest.rest;
    key.rest = mould->position() + t->right() * handRestOffset.x + t->up() * handRestOffset.y +
               t->forward() * handRestOffset.z;
    mRest = key;
    return key.rest;
}

bool TableController::HandHeldByInput() const {
    if (!mInputsFound) {
        mInputsFound = true;
        for (InputController* ic : FindObjectsOfType<InputController>(true))
            if (ic->handTrans == handTrans) mInputs.emplace_back(ic);
    }
    for (const auto& c : mInputs)
        if (auto* ic = static_cast<InputController*>(c.Get()); ic && ic->_curTouchPart) return true;
    return false;
}

void TableController::SetUp(const MouldTemplate::Ptr& tem) {
    if (!mouldController || !poolController) {
        Log::Error("TableController: table " + std::to_string(groupId) + " lacks its mould or its heap");
        return;
    }
    mouldController->InitMould(tem, groupId);
    poolController->InitPartPool(tem, groupId, mouldController.Get());
    inInit = true;
    const std::uint64_t token = ++mInitToken;
    Ref<TableController> self(this);
    BrindleUtils::DelayAction(
        [self, token] {
            if (self && self->mInitToken == token) self->inInit = false;
        },
        kInitTime);
}

void TableController::RefreshGuideTable() {
    _inGuideTable = true;
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->firstGuideMouldTemp) {
        Log::Error("TableController: there is no guide mould (the mould table is empty)");
        return;
    }
    SetUp(gm->firstGuideMouldTemp);
}

void TableController::RefreshTable() {
    _inGuideTable = false;
    MouldTemplate::Ptr tem = GetCurMouldTemplate();
    if (!tem) return;  // logged by GetCurMouldTemplate
    SetUp(tem);
}

MouldTemplate::Ptr TableController::GetCurMouldTemplate() {
    GameManager* gm = GameManager::Instance();
    if (!gm || !gm->curLevelTem) {
        Log::Error("TableController: no level is running (curLevelTem is not set)");
        return nullptr;
    }
    std::vector<std::string> keys = SplitComma(gm->curLevelTem->mouldPrefab);
    if (mouldRefreshTimes < 0 || mouldRefreshTimes >= static_cast<std::int32_t>(keys.size())) mouldRefreshTimes = 0;
    MouldTemplate::Ptr record = MouldTemplate::Dic()[keys[static_cast<std::size_t>(mouldRefreshTimes)]];
    mouldRefreshTimes += 1;
    if (mouldRefreshTimes > static_cast<std::int32_t>(keys.size()) - 1) mouldRefreshTimes = 0;
    if (!record)
        Log::Error("TableController: level \"" + gm->curLevelTem->key + "\" names a mould that does not exist");
    return record;
}

Animator* TableController::HandAnimator() const {
    if (!handTrans) return nullptr;
    return handTrans->gameObject()->GetComponentInChildren<Animator>(true);
}

void TableController::PlayHand(const char* state) {
    if (Animator* a = HandAnimator()) a->Play(state);
}

void TableController::MoveSetOnePart(bool isCorrect) {
    inSetting = true;
    Ref<MouldPart> part = poolController ? poolController->GetOnePart(isCorrect) : Ref<MouldPart>();
    _curMovePart = part;
    if (!part || !mouldController) {
        _curMovePart.Reset();
        inSetting = false;
        return;
    }
    Transform* pt = part->transform();
    Tweens::KillTarget(pt);  // a part on its way back onto the heap is taken from there
    _handPointTrans = Ref<Transform>(pt->Find("handPoint"));
    if (handTrans && _handPointTrans) handTrans->SetPosition(_handPointTrans->position());
    PlayHand("Catch");

    SetKinematic(part.Get(), true);
    const Vector3 start = pt->position();
    const Vector3 mouldPos = mouldController->transform()->position();

    // The sequence has no target of its own: if the part dies on the way, its tweens are skipped and the
    // callbacks still run, so the table never stays busy.
    Ref<TableController> self(this);
    auto seq = Tweens::Sequence();
    seq->Append(Tweens::DoLocalMoveZ(pt, 1.0f, kLiftTime));
    if (!(pt->localRotation() == Quaternion::Identity()))
        seq->Join(Tweens::DoLocalRotateQuaternion(pt, Quaternion::Identity(), kLiftTime));
    seq->Append(Tweens::DoMove(pt, mouldPos, kToMouldTime));
    seq->AppendCallback([self, part, isCorrect] {
        if (!self) return;
        if (self->_curMovePart == part) {
            self->_curMovePart.Reset();
            self->_handPointTrans.Reset();
        }
        self->PlayHand("Idle");
        if (!isCorrect) {
            if (part) DropFeedback::FlashWrong(part->gameObject());
            return;
        }
        if (!part || !self->mouldController) {
            self->inSetting = false;
            return;
        }
        self->mouldController->AddOnePart(part.Get());
        // A mould that refused the part never reports its landing; the move is over all the same.
        if (!part || !part->isSet) self->inSetting = false;
    });
    if (!isCorrect) {
        seq->Append(Tweens::DoMove(pt, start + Vector3(0, 0.2f, 0), kBackTime));
        // The body was dynamic while the tweens carried it and gathered speed under gravity meanwhile; it
        // drops from rest, so that it lands on the heap instead of punching through the table top.
        seq->AppendCallback([part] {
            if (!part) return;
            if (auto* rb = part->GetComponent<Rigidbody>()) {
                rb->SetVelocity(Vector3::Zero());
                rb->SetAngularVelocity(Vector3::Zero());
            }
        });
        seq->AppendInterval(kWrongRest);
        seq->AppendCallback([self] {
            if (self) self->inSetting = false;
        });
        SetKinematic(part.Get(), false);
        mouldController->WrongShake();
    }
}

void TableController::OnMouldSetWrong() { onSetDone.Invoke(false, groupId); }

void TableController::OnMouldCheckComplete() {
    if (_inGuideTable)
        onGuideSetDone.Invoke();
    else
        onSetDone.Invoke(true, groupId);
}

void TableController::OnMouldSetComplete() {
    if (_inGuideTable) {
        if (mouldController) {
            Transform* t = mouldController->transform();
            Tweens::DoMoveZ(t, t->position().z + kGuideShift, kGuideShiftTime);
        }
        return;
    }
    RefreshTable();
}

void TableController::OnSetOneComplete() { inSetting = false; }
