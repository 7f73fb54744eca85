// The player's touch: pick a loose part of the own table, drag it with the hand, let go over a mould.
#pragma once

#include <cstdint>

#include "match/MouldPart.h"
#include "platform/core/GameObject.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Ray.h"
#include "platform/tween/Tween.h"

namespace eng {
class Animator;
class Camera;
}
class MouldController;

/// Sits on an object placed at the height where held parts float: its depth as the main camera sees it
/// is the drag plane. Scene fields: "controllGroupId" (0), "handTrans" (the player's hand; an Animator in
/// it or below it has "Catch" and "Idle"), "_fDistance" (ray length, 1000).
///
/// Once a frame, at most one of: pick up (pointer went down, state not End: a ray on layer "MouldPart"
/// that hits a loose part of the own group takes it; else the nearest such part whose screen outline lies
/// within kSlop of the screen width from the press), drag (pointer held with a part: the part trails the pointer,
/// the hand follows), let go (pointer went up: a ray on layer "CheckArea", or else the nearest drop area
/// within kSlop on the screen; a correct part over the own
/// mould goes in, any other part over a mould flies back to where it was picked up and that mould shakes,
/// over no mould the part drops where it is; the hand plays "Idle" in every case).
/// Every conversion uses the main camera; without one nothing is picked up and a held part is dropped.
class InputController : public eng::Component {
public:
    const char* TypeName() const override { return "InputController"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    /// Records the hand's starting position.
    void Start() override;
    void Update() override;
    void OnDestroy() override { HideDepthCue(); }

    std::int32_t controllGroupId = 0;
    eng::Ref<eng::Transform> handTrans;
    /// The last ray cast.
    eng::Ray _ray;
    /// The last hit.
    eng::RaycastHit _rayhit;
    /// Maximum length of the ray casts, in world units.
    float _fDistance = 1000.0f;
    /// The part being held, or nothing.
    eng::Ref<MouldPart> _curTouchPart;
    /// World position where the held part was picked up.
    eng::Vector3 _partTouchStartPos;
    /// The hand's world position on the first frame (nothing reads it).
    eng::Vector3 _handTransBeginPos;
    /// The "handPoint" child of the held part.
    eng::Ref<eng::Transform> _handPointTrans;

    /// The world point under a screen point on the drag plane (the main camera's depth of this object).
    eng::Vector3 DragPoint(eng::Vector3 screenPoint) const;

    /// How far beside a part's or a drop area's outline on the screen a press or a release still counts,
    /// as a share of the screen width (5 %: a fingertip).
    static constexpr float kSlop = 0.05f;
    static float SlopPixels();
    /// A loose part of the own group, active: one the player may pick up.
    bool Takes(const MouldPart* part) const;
    /// The part the player may take whose screen outline lies nearest `at`, within the slop; or nothing.
    MouldPart* PartNear(eng::Camera* cam, eng::Vector2 at) const;
    /// The mould whose drop area (a collider on "CheckArea") lies nearest `at` on the screen, within the slop.
    MouldController* MouldNear(eng::Camera* cam, eng::Vector2 at) const;

private:
    void PickUp(eng::Camera* cam);
    void Drag(eng::Camera* cam);
    void LetGo(eng::Camera* cam);
    void FlyBack(MouldPart* part);
    void PlayHand(const char* state);
    eng::Animator* HandAnimator() const;

    /// While a part is held: a dark disc on the surface under it ("HeldShadow") and a thin post from the
    /// disc up to the part ("DropLine"), so its height over the table reads at a glance.
    void UpdateDepthCue();
    void HideDepthCue();
    static constexpr float kDragHeightFallback = 0.8f;

    eng::TweenPtr mFollow;  // the running trail tween; each frame's replaces the last
    /// The drag plane's depth, which follows only the camera's pose and this controller's place.
    struct DepthMemo {
        std::uint64_t camera = 0, cameraVersion = 0, selfVersion = 0;
        float depth = 0.0f;
    };
    mutable DepthMemo mDepth;
    eng::Ref<eng::GameObject> mShadow;
    eng::Ref<eng::GameObject> mDropLine;
};
