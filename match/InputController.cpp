// The player's input step: pick-up, drag and let-go through the main camera and two ray-cast layers.
#include "match/InputController.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "match/DropFeedback.h"
#include "match/GameManager.h"
#include "match/MatchCues.h"
#include "match/MatchLayers.h"
#include "match/MouldController.h"
#include "platform/anim/Animator.h"
#include "platform/core/Serialization.h"
#include "platform/input/Input.h"
#include "platform/core/Screen.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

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

/// Convex outline (counter-clockwise) of screen points, by the monotone chain.
std::vector<Vector2> Hull(std::vector<Vector2> p) {
    std::sort(p.begin(), p.end(), [](Vector2 a, Vector2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (p.size() < 3) return p;
    auto cross = [](Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vector2> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    return h;
}

/// Pixels from `q` to a convex outline; 0 inside it.
float DistanceTo(const std::vector<Vector2>& hull, Vector2 q) {
    if (hull.empty()) return std::numeric_limits<float>::infinity();
    if (hull.size() == 1) return (q - hull[0]).Magnitude();
    bool inside = hull.size() >= 3;
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const Vector2 a = hull[i], b = hull[(i + 1) % hull.size()];
        const Vector2 ab = b - a, aq = q - a;
        if (ab.x * aq.y - ab.y * aq.x < 0) inside = false;
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        const float t = len2 > 0 ? std::clamp((aq.x * ab.x + aq.y * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, (q - (a + ab * t)).Magnitude());
    }
    return inside ? 0.0f : best;
}

/// The part's outline on the screen: every vertex of its drawn meshes (the hidden outline shell left out).
std::vector<Vector2> ScreenOutline(Camera* cam, Transform* root) {
    std::vector<Vector2> pts;
    std::function<void(Transform*)> walk = [&](Transform* t) {
        if (!t->gameObject()->activeSelf() || t->GetName() == "Outline") return;
        if (auto* mr = t->GetComponent<MeshRenderer>(); mr && mr->enabled())
            if (auto mesh = Meshes::Get(mr->mesh))
                for (const Vector3& v : mesh->positions) {
                    const Vector3 sp = cam->WorldToScreenPoint(t->TransformPoint(v));
                    if (sp.z > 0) pts.emplace_back(sp.x, sp.y);
                }
        for (int i = 0; i < t->childCount(); ++i) walk(t->GetChild(i));
    };
    walk(root);
    return Hull(std::move(pts));
}

/// The outline on the screen of a world box (a drop area's bounds).
std::vector<Vector2> ScreenOutline(Camera* cam, const Bounds& b) {
    std::vector<Vector2> pts;
    for (float x : {b.min().x, b.max().x})
        for (float y : {b.min().y, b.max().y})
            for (float z : {b.min().z, b.max().z}) {
                const Vector3 sp = cam->WorldToScreenPoint(Vector3(x, y, z));
                if (sp.z > 0) pts.emplace_back(sp.x, sp.y);
            }
    return Hull(std::move(pts));
}

GameObject* MakeMarker(const char* name, const char* meshName, Color color) {
    GameObject* go = GameObject::Create(name);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->mesh = meshName;
    mr->color = color;
    mr->transparent = true;
    mr->unlit = true;
    mr->castShadow = false;
    return go;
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
    // Asked every frame of a drag: the projection's depth is the camera-space z of this object's position.
    const std::uint64_t cameraVersion = cam->transform()->WorldVersion(), selfVersion = transform()->WorldVersion();
    if (mDepth.camera != cam->GetInstanceID() || mDepth.cameraVersion != cameraVersion || mDepth.selfVersion != selfVersion)
        mDepth = {cam->GetInstanceID(), cameraVersion, selfVersion, cam->WorldToScreenPoint(transform()->position()).z};
    return cam->ScreenToWorldPoint(Vector3(screenPoint.x, screenPoint.y, mDepth.depth));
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

float InputController::SlopPixels() { return kSlop * static_cast<float>(Screen::width()); }

bool InputController::Takes(const MouldPart* part) const {
    return part && part->isActiveAndEnabled() && !part->isSet && part->groupId == controllGroupId;
}

MouldPart* InputController::PartNear(Camera* cam, Vector2 at) const {
    MouldPart* best = nullptr;
    float bestDistance = SlopPixels();
    for (MouldPart* part : FindObjectsOfType<MouldPart>()) {
        if (!Takes(part)) continue;
        const float d = DistanceTo(ScreenOutline(cam, part->transform()), at);
        if (d <= bestDistance) {
            bestDistance = d;
            best = part;
        }
    }
    return best;
}

MouldController* InputController::MouldNear(Camera* cam, Vector2 at) const {
    const int layer = LayerMask::NameToLayer("CheckArea");
    MouldController* best = nullptr;
    float bestDistance = SlopPixels();
    for (MouldController* mould : FindObjectsOfType<MouldController>()) {
        for (Collider* c : mould->GetComponentsInChildren<Collider>()) {
            if (c->gameObject()->layer() != layer || !c->enabled()) continue;
            const float d = DistanceTo(ScreenOutline(cam, c->bounds()), at);
            if (d <= bestDistance) {
                bestDistance = d;
                best = mould;
            }
        }
    }
    return best;
}

void InputController::PickUp(Camera* cam) {
    if (!cam) return;
    const Vector3 pointer = Input::mousePosition();
    _ray = cam->ScreenPointToRay(pointer);
    MouldPart* part = nullptr;
    if (Physics::Raycast(_ray, _rayhit, _fDistance, MatchLayers::MouldPart())) {
        GameObject* go = _rayhit.gameObject();
        part = go ? go->GetComponent<MouldPart>() : nullptr;
    }
    // An exact hit on a part the player may take wins; otherwise the nearest such part whose outline on the
    // screen lies within the slop of the press (a finger that lands just beside a part still takes it).
    if (!Takes(part)) part = PartNear(cam, Vector2(pointer.x, pointer.y));
    if (!part) return;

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
    UpdateDepthCue();
}

void InputController::UpdateDepthCue() {
    MouldPart* part = _curTouchPart.Get();
    if (!part) {
        HideDepthCue();
        return;
    }
    if (!mShadow) mShadow = Ref<GameObject>(MakeMarker("HeldShadow", "cylinder", Color(0.05f, 0.05f, 0.1f, 0.35f)));
    if (!mDropLine) mDropLine = Ref<GameObject>(MakeMarker("DropLine", "cylinder", Color(0.1f, 0.1f, 0.15f, 0.6f)));
    auto* c = part->GetComponent<Collider>();
    const Bounds b = c ? c->bounds() : Bounds{part->transform()->position(), Vector3(0.15f, 0.15f, 0.15f)};
    // The table (or strip) under the part; without one, the player's table-top height below the drag plane.
    float ground = transform()->position().y - kDragHeightFallback;
    RaycastHit hit;
    if (Physics::Raycast(b.center, Vector3(0, -1, 0), hit, 10.0f, MatchLayers::Table())) ground = hit.point.y;
    const float width = std::max(0.12f, 1.6f * std::max(b.extents.x, b.extents.z));
    // Cylinders are 2 high: a flat disc just above the surface, and a thin post up to the part's underside.
    mShadow->transform()->SetPosition(Vector3(b.center.x, ground + 0.012f, b.center.z));
    mShadow->transform()->SetLocalScale(Vector3(width, 0.004f, width));
    const float top = std::max(ground + 0.02f, b.center.y - b.extents.y);
    mDropLine->transform()->SetPosition(Vector3(b.center.x, (ground + top) / 2, b.center.z));
    mDropLine->transform()->SetLocalScale(Vector3(0.02f, (top - ground) / 2, 0.02f));
}

void InputController::HideDepthCue() {
    if (mShadow) Object::Destroy(mShadow.Get());
    if (mDropLine) Object::Destroy(mDropLine.Get());
    mShadow.Reset();
    mDropLine.Reset();
}

void InputController::Drag(Camera* cam) {
    MouldPart* part = _curTouchPart.Get();
    if (cam) {
        // Equivalent to a fresh trail tween every frame: only the newest one decides the part's position.
        if (mFollow) mFollow->Kill();
        mFollow = Tweens::DoMove(part->transform(), DragPoint(Input::mousePosition()), kFollowTime);
    }
    if (handTrans && _handPointTrans) handTrans->SetPosition(_handPointTrans->position());
    UpdateDepthCue();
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
            hit = Physics::Raycast(_ray, _rayhit, _fDistance, MatchLayers::CheckArea());
            // The drop collider may be the mould object's own or its model's (a child): the mould owns both.
            if (hit && _rayhit.gameObject()) mould = _rayhit.gameObject()->GetComponentInParent<MouldController>();
            // A release just beside a drop area counts as over it, as a press just beside a part does.
            if (!hit) {
                const Vector3 pointer = Input::mousePosition();
                mould = MouldNear(cam, Vector2(pointer.x, pointer.y));
                hit = mould != nullptr;
            }
        }
        if (!hit) {
            SetKinematic(part, false);
            MatchCues::MissedDrop(controllGroupId, part->transform()->position());
            DropFeedback::MissRing(part->transform()->position());
        } else if (mould && mould->groupId == controllGroupId && part->isCorrect) {
            mould->AddOnePart(part);
            // A mould that cannot take the part (not built yet, or being cleared) hands it back.
            if (_curTouchPart && !part->isSet) FlyBack(part);
        } else {
            FlyBack(part);
            DropFeedback::FlashWrong(part->gameObject());
            if (mould) mould->WrongShake();
        }
        if (_curTouchPart) ShowOutline(part, false);
    }
    _curTouchPart.Reset();
    _handPointTrans.Reset();
    HideDepthCue();
    PlayHand("Idle");
}

void InputController::FlyBack(MouldPart* part) {
    Ref<MouldPart> ref(part);
    Tweens::DoMove(part->transform(), _partTouchStartPos, kFlyBackTime)->OnComplete([ref] {
        if (ref) SetKinematic(ref.Get(), false);
    });
}
