// The part heap: building, scattering, hand-out and the slides in and out.
#include "match/PartPoolController.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "match/MatchLayers.h"
#include "match/MouldController.h"
#include "match/PartReach.h"
#include "match/PartTemplate.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/tween/Tween.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

MR_REGISTER_COMPONENT(PartPoolController);

namespace {
constexpr const char* kPrefabRoot = "Entities/Prefabs/";
constexpr float kSideX = 8.0f;
constexpr float kSlideDelay = 0.5f;
constexpr float kSlideTime = 0.5f;
constexpr float kScatterX = 1.5f;
constexpr float kScatterY = 0.2f;
constexpr float kJitterX = 0.125f;
constexpr float kJitterY = 0.1f;
constexpr int kScatterDraws = 12;      // best of this many draws: the one farthest from the parts before it
constexpr float kDropHeight = 1.2f;    // a replacement falls in from this high above the heap
constexpr float kRestSpeed = 0.3f;     // m/s: a slower part lies still as far as reach is concerned
constexpr float kReachPeriod = 0.2f;   // seconds between reach checks
// A part this far below its heap fell past every floor and the kill volume: it is gone, as if killed there
// (its mould gets a fresh copy).
constexpr float kLostDepth = 20.0f;
constexpr float kCoverPeriod = 0.5f;   // seconds between cover checks
constexpr float kReturnLift = 0.5f;    // a returned part is let go this high above the heap
constexpr double kReturnAgain = 6.0;   // s: a part out of reach again this soon after a return rolled off it
constexpr float kSpreadSpeed = 1.0f;   // m/s sideways for a nudged part...
constexpr float kSpreadHop = 1.5f;     // ...and up

Rigidbody* BodyOf(MouldPart* part) { return part ? part->GetComponent<Rigidbody>() : nullptr; }

bool Loose(const Ref<MouldPart>& ref) {
    return ref && !ref->isSet && !ref->IsDestroyRequested() && !ref->gameObject()->IsDestroyRequested();
}

bool ParseCount(std::string_view s, int& out) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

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

void RemoveRef(std::vector<Ref<MouldPart>>& list, MouldPart* part) {
    auto it = std::find_if(list.begin(), list.end(), [part](const Ref<MouldPart>& r) { return r == part; });
    if (it != list.end()) list.erase(it);
}
}  // namespace

void PartPoolController::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "groupId", groupId, &ctx);
}

bool PartPoolController::ParseWrongNum(const std::string& text, int& a, int& b) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    std::string_view s(text);
    int x = 0, y = 0;
    if (!ParseCount(s.substr(0, comma), x) || !ParseCount(s.substr(comma + 1), y) || x > y) return false;
    a = x;
    b = y;
    return true;
}

void PartPoolController::InitPartPool(MouldTemplate::Ptr tem, std::int32_t gId, MouldController* mouldController) {
    BrindleUtils::DestoryAllChildren(gameObject());
    GameObject* heap = ZebUtils::CreateGameObject("partParent", transform());
    heap->transform()->SetLocalRotation(Quaternion::Identity());
    heap->transform()->SetLocalPosition({kSideX, 0, 0});
    _partParentTrans = heap->transform();

    Ref<Transform> heapRef(heap->transform());
    Ref<PartPoolController> self(this);
    BrindleUtils::DelayAction(
        [self, heapRef] {
            // Only the heap this call built slides in; a newer heap has its own slide.
            if (self && heapRef && self->_partParentTrans == heapRef) self->Slide(0.0f);
        },
        kSlideDelay);

    if (mouldController && !(mSubscribedMould == mouldController)) {
        if (mSubscribedMould) mSubscribedMould->onCheckComplete.Remove(mSubscription);
        mSubscribedMould = mouldController;
        mSubscription = mouldController->onCheckComplete.Add([self] {
            if (self) self->RemoveAll();
        });
    }

    list_correct_part.clear();
    list_other_part.clear();
    mPendingPrefabs.clear();
    mScattered.clear();
    mCoveredTime = 0.0f;
    groupId = gId;
    mouldTemplate = std::move(tem);

    // The scatter is checked against the camera that will show this heap, at the heap's resting place.
    Camera* cam = PartReach::CameraFor(*this);
    mRestPoints = PartReach::RestPoints(*this, cam);
    if (mRestPoints.empty() && cam) {
        const Transform* table = transform()->parent();
        const std::string tableName = table ? table->gameObject()->GetName() : GetName();
        if (mUnseenWarned != cam->gameObject()->GetName()) {
            mUnseenWarned = cam->gameObject()->GetName();
            Log::Warning("PartPool: camera \"" + mUnseenWarned + "\" does not see the heap of table \"" + tableName +
                         "\"; its parts are scattered unchecked and none is brought back");
        }
    }

    if (!mouldTemplate || !mouldController) {
        Log::Error("PartPool: InitPartPool needs a mould record and its mould controller");
        return;
    }

    int a = 0, b = 0;
    if (!ParseWrongNum(mouldTemplate->wrongNum, a, b)) {
        Log::Error("PartPool: mould \"" + mouldTemplate->key + "\" has wrongNum \"" + mouldTemplate->wrongNum +
                   "\"; expected two counts \"a,b\" with a <= b");
        return;
    }
    const int count = Random::Range(a, b);
    const std::vector<std::string> folders = SplitComma(mouldTemplate->wrongPrefabs);
    for (int i = 0; i < count; ++i) {
        const std::string folder = BrindleUtils::RandomList(folders);
        std::string name;
        if (folder == mouldTemplate->mouldPrefab) {
            if (mouldController->list_firstSetPrefabName.empty()) {
                Log::Error("PartPool: mould \"" + mouldTemplate->key +
                           "\" takes wrong parts from its own folder but pre-places none");
                return;
            }
            name = BrindleUtils::RandomList(mouldController->list_firstSetPrefabName);
        } else {
            auto rec = PartTemplate::Dic().Find(folder);
            if (!rec) {
                Log::Error("PartPool: mould \"" + mouldTemplate->key + "\" names wrong-part folder \"" + folder +
                           "\", which has no PartTemplate record");
                return;
            }
            name = std::to_string(Random::Range(1, rec->totalNum + 1));
        }
        if (!AddOnePart(kPrefabRoot + folder + "/" + name, false)) return;
    }
    for (const std::string& name : mouldController->list_rightPrefabName)
        if (!AddOnePart(kPrefabRoot + mouldTemplate->mouldPrefab + "/" + name, true)) return;
}

Vector3 PartPoolController::ScatterPoint(float z) {
    auto clampXY = [](Vector3 p) {
        return Vector3(std::clamp(p.x, -kScatterX, kScatterX), std::clamp(p.y, -kScatterY, kScatterY), p.z);
    };
    if (mRestPoints.empty()) {
        const float x = Random::Range(-kScatterX, kScatterX);
        const float y = Random::Range(-kScatterY, kScatterY);
        return {x, y, z};
    }
    Vector3 best;
    float bestGap = -1.0f;
    for (int i = 0; i < kScatterDraws; ++i) {
        const Vector3& base = mRestPoints[static_cast<std::size_t>(Random::Range(0, static_cast<int>(mRestPoints.size())))];
        const float jx = Random::Range(-kJitterX, kJitterX);
        const float jy = Random::Range(-kJitterY, kJitterY);
        const Vector3 p = clampXY(Vector3(base.x + jx, base.y + jy, z));
        float gap = 1e9f;
        for (const Vector3& q : mScattered) gap = std::min(gap, Vector2(p.x - q.x, p.y - q.y).Magnitude());
        if (gap > bestGap) {
            bestGap = gap;
            best = p;
        }
        if (mScattered.empty()) break;
    }
    mScattered.push_back(best);
    return best;
}

MouldPart* PartPoolController::AddOnePart(const std::string& prefabPath, bool isCorrect, float dropHeight) {
    if (!_partParentTrans) {
        Log::Error("PartPool: AddOnePart(\"" + prefabPath + "\") before InitPartPool");
        return nullptr;
    }
    GameObject* go = ZebUtils::Instantiate(prefabPath, _partParentTrans.Get());
    if (!go) return nullptr;  // the missing template is logged by the instancing helper
    auto* part = go->GetComponent<MouldPart>();
    if (!part) {
        Log::Error("PartPool: part template \"" + prefabPath + "\" has no MouldPart");
        Object::Destroy(go);
        return nullptr;
    }
    part->isCorrect = isCorrect;
    part->groupId = groupId;
    part->prefabPath = prefabPath;
    const float r = Random::Range(-180.0f, 180.0f);
    go->transform()->SetLocalRotation(Quaternion::Euler(0, 0, r));
    const float z = dropHeight < 0 ? Random::Range(0.0f, 1.0f) : dropHeight + Random::Range(0.0f, 0.3f);
    go->transform()->SetLocalPosition(ScatterPoint(z));
    Ref<PartPoolController> self(this);
    part->onSetDone.Add([self](MouldPart* p) {
        if (self) self->OnPartSetDone(p);
    });
    part->onDestroyed.Add([self](MouldPart* p) {
        if (self) self->OnPartDestroyed(p);
    });
    (isCorrect ? list_correct_part : list_other_part).push_back(part);
    return part;
}

void PartPoolController::OnPartSetDone(MouldPart* part) {
    if (!part) return;
    RemoveRef(part->isCorrect ? list_correct_part : list_other_part, part);
}

void PartPoolController::OnPartDestroyed(MouldPart* part) {
    if (!part || IsDestroyRequested() || gameObject()->IsDestroyRequested()) return;  // the heap goes too
    auto& list = part->isCorrect ? list_correct_part : list_other_part;
    auto it = std::find_if(list.begin(), list.end(), [part](const Ref<MouldPart>& r) { return r.Get() == part; });
    if (it == list.end()) return;  // taken by the mould, or from a heap replaced since
    list.erase(it);
    // Every listed correct part is one the mould still lacks: without a copy the mould could never fill.
    if (part->isCorrect && !part->prefabPath.empty()) mPendingPrefabs.push_back(part->prefabPath);
}

void PartPoolController::Update() {
    if (!mPendingPrefabs.empty() && _partParentTrans) {
        const std::vector<std::string> pending = std::move(mPendingPrefabs);
        mPendingPrefabs.clear();
        for (const std::string& path : pending) AddOnePart(path, true, kDropHeight);
    }
    const float dt = Time::deltaTime();
    CheckReach(dt);
    CheckCover(dt);
}

bool PartPoolController::HeapReachAcross(float& side, float& reach) const {
    MouldController* mould = mSubscribedMould.Get();
    if (!mould) return false;
    const Transform* pt = transform();
    Animator* model = mould->_mouldAnimator.Get();
    auto* tray = model ? model->GetComponent<BoxCollider>() : nullptr;
    // The answer follows the pool, the mould and the colliders it reads (the strips' layer and the tray's):
    // while none of them moved or changed, the last one stands.
    ReachAcrossMemo key;
    if (PhysicsWorld* physics = PhysicsWorld::Instance()) {
        physics->SyncTransforms();
        key.geometry = physics->GeometryVersion(MatchLayers::Table());
    }
    key.pool = pt->WorldVersion();
    key.mould = mould->GetInstanceID();
    key.mouldVersion = mould->transform()->WorldVersion();
    // The tray by its own pose and shape: the other trays of its layer move and change without it.
    if (tray && tray->isActiveAndEnabled()) {
        key.tray = tray->GetInstanceID();
        key.trayVersion = tray->transform()->WorldVersion();
        key.trayCentre = tray->center();
        key.traySize = tray->size();
    }
    if (key.geometry != 0 && mReachAcross.Same(key)) {
        side = mReachAcross.side;
        reach = mReachAcross.reach;
        return mReachAcross.known;
    }
    key.known = ComputeReachAcross(mould, tray, key.side, key.reach);
    mReachAcross = key;
    side = key.side;
    reach = key.reach;
    return key.known;
}

bool PartPoolController::ComputeReachAcross(MouldController* mould, BoxCollider* tray, float& side, float& reach) const {
    const Transform* pt = transform();
    side = pt->InverseTransformPoint(mould->transform()->position()).y < 0 ? -1.0f : 1.0f;
    // Pool-local reach across, toward the mould, of a box's nearest corner (or farthest, for the strip).
    auto across = [&](const Bounds& b, bool nearest) {
        float out = nearest ? 1e9f : -1e9f;
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                const float y = side * pt->InverseTransformPoint(b.center + Vector3(sx * b.extents.x, 0, sz * b.extents.z)).y;
                out = nearest ? std::min(out, y) : std::max(out, y);
            }
        return out;
    };
    // The strip: the surface the heap rests on, under the heap's middle.
    RaycastHit hit;
    const Vector3 up = pt->TransformDirection(Vector3(0, 0, 1));
    if (!Physics::Raycast(pt->position() + up * 0.5f, up * -1.0f, hit, 1.5f, MatchLayers::Table(),
                          QueryTriggerInteraction::Ignore) ||
        !hit.collider)
        return false;
    reach = across(hit.collider->bounds(), false);
    // The tray of the current model: a part lying on it reads as placed.
    if (tray && tray->isActiveAndEnabled()) reach = std::min(reach, across(tray->bounds(), true));
    return true;
}

bool PartPoolController::HeapAtRest() const {
    Transform* heap = _partParentTrans.Get();
    return heap && std::abs(heap->localPosition().x) < 1e-3f && !Tweens::IsTweeningTarget(heap);
}

void PartPoolController::CheckReach(float dt) {
    mReachClock += dt;
    if (mReachClock < kReachPeriod) return;
    const float step = mReachClock;
    mReachClock = 0.0f;
    if (!HeapAtRest()) return;
    Camera* cam = PartReach::CameraFor(*this);
    float side = 1.0f, reach = 0.0f;
    const bool acrossKnown = HeapReachAcross(side, reach);
    std::vector<Ref<MouldPart>> parts = list_correct_part;
    parts.insert(parts.end(), list_other_part.begin(), list_other_part.end());
    std::optional<PartReach::Look> look;
    for (const Ref<MouldPart>& ref : parts) {
        if (!Loose(ref)) continue;
        MouldPart* part = ref.Get();
        Rigidbody* rb = BodyOf(part);
        // Held, carried or already on its way back: whoever moves it decides where it goes.
        if (!rb || rb->isKinematic()) {
            part->_outOfReachTime = 0.0f;
            part->_reachCentreKnown = false;
            continue;
        }
        const Vector3 centre = PartReach::CentreOf(part);
        const Vector3 local = transform()->InverseTransformPoint(centre);
        if (local.z < -kLostDepth) {
            eng::Object::Destroy(part->gameObject());
            continue;
        }
        // A part wedged against a tray's lip or a neighbour can shake in place for good, its speed flicking
        // past the rest speed while it goes nowhere; going by speed alone, it would never be brought back.
        // Over a check's period it moved less than half what a slow part would: it lies there.
        const bool stayed = part->_reachCentreKnown && (centre - part->_reachCentre).Magnitude() < 0.5f * kRestSpeed * step;
        part->_reachCentre = centre;
        part->_reachCentreKnown = true;
        const bool still = rb->velocity().Magnitude() < kRestSpeed || stayed;
        const bool offHeap = acrossKnown && side * local.y > reach;
        // Physics and the table's surfaces are read once for the whole heap, when a first part needs them.
        if (still && !offHeap && !look) look.emplace(*this);
        if (still && (offHeap || !look->Reachable(cam, centre)))
            part->_outOfReachTime += step;
        else
            part->_outOfReachTime = 0.0f;
        if (part->_outOfReachTime >= kReturnDelay) {
            part->_outOfReachTime = 0.0f;
            ReturnPart(part);
        }
    }
}

bool PartPoolController::ReturnPart(MouldPart* part) {
    if (!part) return false;
    Rigidbody* rb = BodyOf(part);
    const std::vector<Vector3> points = PartReach::RestPoints(*this, PartReach::CameraFor(*this));
    if (!rb || points.empty()) return false;
    Transform* pt = part->transform();
    const Vector3 centre = PartReach::CentreOf(part);
    const Vector3 local = transform()->InverseTransformPoint(centre);
    // The nearest point, unless the part already came back a moment ago and left again (a disc set down
    // near the picture's edge rolls out of it, over and over): then the point nearest the heap's middle.
    const double now = Time::timeAsDouble();
    Vector3 from = local;
    if (part->_lastReturnAt >= 0 && now - part->_lastReturnAt < kReturnAgain) {
        from = Vector3::Zero();
        for (const Vector3& p : points) from += p;
        from = from / static_cast<float>(points.size());
    }
    part->_lastReturnAt = now;
    const Vector3* nearest = &points.front();
    for (const Vector3& p : points)
        if (Vector2(p.x - from.x, p.y - from.y).Magnitude() < Vector2(nearest->x - from.x, nearest->y - from.y).Magnitude())
            nearest = &p;
    const Vector3 target = transform()->TransformPoint(Vector3(nearest->x, nearest->y, kReturnLift));
    rb->SetIsKinematic(true);
    Ref<MouldPart> ref(part);
    // Targeted at the part's transform: a touch or a carrying move that takes the part kills the return.
    Tweens::DoMove(pt, pt->position() + (target - centre), kReturnTime)->OnComplete([ref] {
        if (!ref) return;
        if (Rigidbody* body = BodyOf(ref.Get())) {
            body->SetIsKinematic(false);
            body->SetVelocity(Vector3::Zero());
            body->SetAngularVelocity(Vector3::Zero());
            body->WakeUp();
        }
    });
    return true;
}

void PartPoolController::CheckCover(float dt) {
    mCoverClock += dt;
    if (mCoverClock < kCoverPeriod) return;
    const float step = mCoverClock;
    mCoverClock = 0.0f;
    Camera* cam = HeapAtRest() ? PartReach::CameraFor(*this) : nullptr;
    if (!cam) {
        mCoveredTime = 0.0f;
        return;
    }
    std::vector<MouldPart*> needed;
    for (const Ref<MouldPart>& ref : list_correct_part) {
        if (!Loose(ref)) continue;
        Rigidbody* rb = BodyOf(ref.Get());
        const Vector3 centre = PartReach::CentreOf(ref.Get());
        // A part being moved, or one a touch can find, means the table is not stuck behind a cover.
        if (!rb || rb->isKinematic() || (PartReach::Seen(cam, centre) && !PartReach::Covered(cam, ref.Get()))) {
            mCoveredTime = 0.0f;
            return;
        }
        needed.push_back(ref.Get());
    }
    if (needed.empty()) {
        mCoveredTime = 0.0f;
        return;
    }
    mCoveredTime += step;
    if (mCoveredTime < kCoverDelay) return;
    mCoveredTime = 0.0f;
    for (MouldPart* part : needed) SpreadOver(part);
}

int PartPoolController::SpreadOver(MouldPart* part) {
    Camera* cam = PartReach::CameraFor(*this);
    if (!part || !cam) return 0;
    const Vector3 up = transform()->TransformDirection(Vector3(0, 0, 1));
    const Vector3 along = transform()->TransformDirection(Vector3::Right());
    const Vector3 centre = PartReach::CentreOf(part);
    int nudged = 0;
    for (MouldPart* other : PartReach::Covering(cam, part)) {
        Rigidbody* rb = BodyOf(other);
        if (!rb || rb->isKinematic()) continue;
        Vector3 away = PartReach::CentreOf(other) - centre;
        away = away - up * Vector3::Dot(away, up);
        // Straight above the part: sideways along the strip, toward the heap's middle.
        if (away.Magnitude() < 0.05f) away = transform()->InverseTransformPoint(centre).x > 0 ? along * -1.0f : along;
        rb->WakeUp();
        rb->SetVelocity(away.Normalized() * kSpreadSpeed + up * kSpreadHop);
        ++nudged;
    }
    return nudged;
}

Ref<MouldPart> PartPoolController::GetOnePart(bool isCorrect) {
    if (list_correct_part.empty()) return {};
    const auto& list = isCorrect ? list_correct_part : list_other_part;
    if (list.empty()) return {};
    return list[static_cast<std::size_t>(Random::Range(0, static_cast<int>(list.size())))];
}

void PartPoolController::RemoveAll() { Slide(-kSideX); }

void PartPoolController::Slide(float toX) {
    if (!_partParentTrans) return;
    Transform* heap = _partParentTrans.Get();
    Tweens::KillTarget(heap);
    Tweens::DoLocalMoveX(heap, toX, kSlideTime);
}
