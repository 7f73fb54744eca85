// The autoplay finger: choose a part a touch would find, press, drag over the own mould, let go; tap "next".
#include "match/Autoplay.h"

#include "match/GameManager.h"
#include "match/GameScene.h"
#include "match/InputController.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/tween/Tween.h"
#include "platform/ui/RectTransform.h"

using namespace eng;

namespace {
constexpr float kRestingSpeed = 0.5f;  // m/s: faster parts are still falling or sliding

Vector3 CentreOf(MouldPart* part) {
    auto* c = part->GetComponent<Collider>();
    return c ? c->bounds().center : part->transform()->position();
}

bool OnScreen(Vector3 s) {
    return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x < static_cast<float>(Screen::width()) &&
           s.y < static_cast<float>(Screen::height());
}
}  // namespace

Autoplay::Autoplay() : Autoplay(Settings{}) {}
Autoplay::Autoplay(Settings settings) : mSettings(settings) {}

void Autoplay::Reset() {
    // A press left open by a scene change would keep the pointer held in the next scene.
    if (mPhase == Phase::Pressed || mPhase == Phase::Dragging || mPhase == Phase::Tapped)
        Input::FeedPointerUp(0, mFrom);
    mPhase = Phase::Idle;
    mPart.Reset();
    mFrame = 0;
    mHeapSince = -1.0;
    mResultsSince = -1.0;
}

MouldPart* Autoplay::ChoosePart(GameScene& scene) const {
    Camera* cam = Camera::main();
    TableController* table = scene.playerTableController.Get();
    if (!cam || !table || !table->poolController) return nullptr;
    const int mask = LayerMask::GetMask({"MouldPart"});
    for (const auto& ref : table->poolController->list_correct_part) {
        MouldPart* part = ref.Get();
        if (!part || part->isSet || part->groupId != 0) continue;
        if (auto* rb = part->GetComponent<Rigidbody>())
            if (!rb->isKinematic() && rb->velocity().Magnitude() > kRestingSpeed) continue;
        const Vector3 s = cam->WorldToScreenPoint(CentreOf(part));
        if (!OnScreen(s)) continue;
        RaycastHit hit;
        if (!Physics::Raycast(cam->ScreenPointToRay(Vector3(s.x, s.y, 0)), hit, 1000.0f, mask)) continue;
        if (hit.gameObject() && hit.gameObject()->GetComponent<MouldPart>() == part) return part;
    }
    return nullptr;
}

bool Autoplay::NextButtonPoint(GameScene& scene, Vector2& out) {
    if (!scene.finishUI || !scene.finishUI->nextBtnGo) return false;
    GameObject* btn = scene.finishUI->nextBtnGo.Get();
    if (!btn->activeInHierarchy()) return false;
    auto* rt = RectTransform::Of(btn);
    if (!rt) return false;
    // Overlay canvases lay out in screen pixels: the rectangle's world corners are its screen corners.
    auto corners = rt->GetWorldCorners();
    out = Vector2((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
    return true;
}

void Autoplay::Step() {
    GameScene* scene = FindObjectOfType<GameScene>();
    if (!scene) {
        if (mSceneId != 0) Reset();
        mSceneId = 0;
        return;
    }
    if (scene->GetInstanceID() != mSceneId) {
        Reset();
        mSceneId = scene->GetInstanceID();
    }
    GameManager* gm = GameManager::Instance();
    const bool ended = gm && gm->curGameState == GameState::End;
    // A drag under way when time runs out is finished: a correct part let go over the mould still counts.
    if (ended && (mPhase == Phase::Idle || mPhase == Phase::Tapped || mPhase == Phase::Waiting))
        StepResults(*scene);
    else
        StepMatch(*scene);
}

void Autoplay::StepMatch(GameScene& scene) {
    switch (mPhase) {
        case Phase::Idle: {
            TableController* table = scene.playerTableController.Get();
            PartPoolController* pool = table ? table->poolController.Get() : nullptr;
            Transform* heap = pool ? pool->_partParentTrans.Get() : nullptr;
            const bool arrived = heap && std::abs(heap->localPosition().x) < 1e-3f && !Tweens::IsTweeningTarget(heap);
            if (!arrived) {
                mHeapSince = -1.0;
                return;
            }
            const double now = Time::timeAsDouble();
            if (mHeapSince < 0) mHeapSince = now;
            if (now - mHeapSince < mSettings.settleSeconds) return;
            MouldPart* part = ChoosePart(scene);
            Camera* cam = Camera::main();
            if (!part || !cam || !table->mouldController) return;
            const Vector3 from = cam->WorldToScreenPoint(CentreOf(part));
            const Vector3 to = cam->WorldToScreenPoint(table->mouldController->transform()->position());
            mFrom = Vector2(from.x, from.y);
            mTo = Vector2(to.x, to.y);
            mPart = Ref<MouldPart>(part);
            Input::FeedPointerMove(mFrom);
            Input::FeedPointerDown(0, mFrom);
            ++mPresses;
            mPhase = Phase::Pressed;
            mFrame = 0;
            return;
        }
        case Phase::Pressed: {
            auto* input = FindObjectOfType<InputController>();
            if (!input || !(input->_curTouchPart == mPart) || !mPart) {
                // The touch found nothing to hold (the part moved away): lift the finger and look again.
                Input::FeedPointerUp(0, mFrom);
                mPhase = Phase::Pause;
                mFrame = 0;
                return;
            }
            mPhase = Phase::Dragging;
            mFrame = 0;
            [[fallthrough]];
        }
        case Phase::Dragging: {
            ++mFrame;
            const int n = mSettings.dragFrames > 0 ? mSettings.dragFrames : 1;
            if (mFrame < n) {
                const float t = static_cast<float>(mFrame) / static_cast<float>(n);
                Input::FeedPointerMove(mFrom + (mTo - mFrom) * t);
                return;
            }
            Input::FeedPointerMove(mTo);
            Input::FeedPointerUp(0, mTo);
            ++mDrops;
            mPhase = Phase::Pause;
            mFrame = 0;
            return;
        }
        case Phase::Pause:
            if (++mFrame >= mSettings.pauseFrames) {
                mPhase = Phase::Idle;
                mPart.Reset();
            }
            return;
        case Phase::Tapped:
        case Phase::Waiting:
            return;
    }
}

void Autoplay::StepResults(GameScene& scene) {
    switch (mPhase) {
        case Phase::Idle: {
            Vector2 p;
            if (!NextButtonPoint(scene, p)) {
                mResultsSince = -1.0;
                return;
            }
            const double now = Time::timeAsDouble();
            if (mResultsSince < 0) mResultsSince = now;
            if (now - mResultsSince < mSettings.resultsSeconds) return;
            mFrom = p;
            Input::FeedPointerMove(p);
            Input::FeedPointerDown(0, p);
            mPhase = Phase::Tapped;
            return;
        }
        case Phase::Tapped:
            Input::FeedPointerUp(0, mFrom);
            ++mTaps;
            mPhase = Phase::Waiting;
            mResultsSince = Time::timeAsDouble();
            return;
        case Phase::Waiting:
            // The scene change normally ends this wait; a tap that went nowhere is tried again.
            if (Time::timeAsDouble() - mResultsSince > mSettings.resultsSeconds + 3.0) {
                mPhase = Phase::Idle;
                mResultsSince = -1.0;
            }
            return;
        default:
            return;
    }
}
