// The player's input step: pick-up, drag and let-go through the main camera and two ray-cast layers.
#include "match/InputController.h"

#include "match/GameManager.h"
#include "match/MatchCues.h"
#include "match/MouldController.h"
#include "platform/anim/Animator.h"
#include "platform/core/Serialization.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"

using namespace eng;

MR_REGISTER_COMPONENT(InputController);

namespace {
constexpr float kPickMoveTime = 0.2f;
constexpr float kPickRotateTime = 0.3f;
constexpr float kFollowTime = 0.3f;
constexpr float kFlyBackTime = 0.2f;

void SetKinematic(MouldPart* part, bool kinematic) {
    if (!part) return;
    if (auto* rb = part->GetComponent<Rigidbody>()) rb->SetIsKinematic(kinematic);
}

void ShowOutline(MouldPart* part, bool show) {
    if (!part) return;
    if (Transform* o = part->transform()->Find("Outline")) o->gameObject()->SetActive(show);
}

GameState CurrentState() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->curGameState : GameState::End;
}
}  // namespace

void InputController::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "controllGroupId", controllGroupId, &ctx);
    ctx.ReadRef(fields, "handTrans", handTrans);
    ReadField(fields, "_fDistance", _fDistance, &ctx);
}

void InputController::Start() {
    if (handTrans) _handTransBeginPos = handTrans->position();
}

Animator* InputController::HandAnimator() const {
    if (!handTrans) return nullptr;
    return handTrans->gameObject()->GetComponentInChildren<Animator>(true);
}

void InputController::PlayHand(const char* state) {
    if (Animator* a = HandAnimator()) a->Play(state);
}

Vector3 InputController::DragPoint(Vector3 screenPoint) const {
    Camera* cam = Camera::main();
    if (!cam) return transform()->position();
    const float depth = cam->WorldToScreenPoint(transform()->position()).z;
    return cam->ScreenToWorldPoint(Vector3(screenPoint.x, screenPoint.y, depth));
}

void InputController::Update() {
    Camera* cam = Camera::main();
    if (Input::GetMouseButtonDown(0) && CurrentState() != GameState::End) {
        PickUp(cam);
    } else if (Input::GetMouseButton(0) && _curTouchPart) {
        Drag(cam);
    } else if (Input::GetMouseButtonUp(0)) {
        LetGo(cam);
    }
}

void InputController::PickUp(Camera* cam) {
    if (!cam) return;
    _ray = cam->ScreenPointToRay(Input::mousePosition());
    if (!Physics::Raycast(_ray, _rayhit, _fDistance, LayerMask::GetMask({"MouldPart"}))) return;
    GameObject* go = _rayhit.gameObject();
    MouldPart* part = go ? go->GetComponent<MouldPart>() : nullptr;
    if (!part || part->isSet || part->groupId != controllGroupId) return;

    Transform* pt = part->transform();
    // A part still flying back from the last drop is taken as it is; its landing must not free it.
    Tweens::KillTarget(pt);
    _partTouchStartPos = pt->position();
    SetKinematic(part, true);
    const Vector3 target = DragPoint(Input::mousePosition());
    _handPointTrans = Ref<Transform>(pt->Find("handPoint"));
    if (handTrans && _handPointTrans) handTrans->SetPosition(_handPointTrans->position());
    PlayHand("Catch");
    if (mFollow) mFollow->Kill();
    mFollow = Tweens::DoMove(pt, target, kPickMoveTime);
    Tweens::DoLocalRotateQuaternion(pt, Quaternion::Identity(), kPickRotateTime);
    _curTouchPart = part;
    ShowOutline(part, true);
}

void InputController::Drag(Camera* cam) {
    MouldPart* part = _curTouchPart.Get();
    if (cam) {
        // Equivalent to a fresh trail tween every frame: only the newest one decides the part's position.
        if (mFollow) mFollow->Kill();
        mFollow = Tweens::DoMove(part->transform(), DragPoint(Input::mousePosition()), kFollowTime);
    }
    if (handTrans && _handPointTrans) handTrans->SetPosition(_handPointTrans->position());
}

void InputController::LetGo(Camera* cam) {
    if (MouldPart* part = _curTouchPart.Get()) {
        Tweens::KillTarget(part->transform());
        Tweens::KillTarget(part->gameObject());
        mFollow.reset();
        MouldController* mould = nullptr;
        bool hit = false;
        if (cam) {
            _ray = cam->ScreenPointToRay(Input::mousePosition());
            hit = Physics::Raycast(_ray, _rayhit, _fDistance, LayerMask::GetMask({"CheckArea"}));
            // The drop collider may be the mould object's own or its model's (a child): the mould owns both.
            if (hit && _rayhit.gameObject()) mould = _rayhit.gameObject()->GetComponentInParent<MouldController>();
        }
        if (!hit) {
            SetKinematic(part, false);
            MatchCues::MissedDrop(controllGroupId, part->transform()->position());
        } else if (mould && mould->groupId == controllGroupId && part->isCorrect) {
            mould->AddOnePart(part);
            // A mould that cannot take the part (not built yet, or being cleared) hands it back.
            if (_curTouchPart && !part->isSet) FlyBack(part);
        } else {
            FlyBack(part);
            if (mould) mould->WrongShake();
        }
        if (_curTouchPart) ShowOutline(part, false);
    }
    _curTouchPart.Reset();
    _handPointTrans.Reset();
    PlayHand("Idle");
}

void InputController::FlyBack(MouldPart* part) {
    Ref<MouldPart> ref(part);
    Tweens::DoMove(part->transform(), _partTouchStartPos, kFlyBackTime)->OnComplete([ref] {
        if (ref) SetKinematic(ref.Get(), false);
    });
}
