// The wrong-part flash, the mould's wobble and the missed-drop ring: deterministic tweens, no randomness.
#include "match/DropFeedback.h"

#include <cmath>

#include "match/MatchLayers.h"
#include "platform/core/Serialization.h"
#include "platform/physics/Physics.h"
#include "platform/render/MeshRenderer.h"
#include "platform/tween/Tween.h"
#include "toolkit/BrindleUtils.h"

using namespace eng;

// Plays short tween effects for a drop that went wrong. FlashWrong puts a PartFlash on the part,
// which saves the renderers' colours, tints them and fades back; Shake and MissRing keep their
// state in the tween callbacks. Those callbacks hold Refs and test them before use, since an
// object may be destroyed while its tween runs. Flash and shake tweens carry a tag per object, so
// that a new effect can stop the one before it.
MR_REGISTER_COMPONENT(PartFlash)

namespace {
// The instance id keeps the tags of different objects apart, so killing one part's flash leaves
// the others running.
std::string FlashTag(const Object* o) { return "DropFeedback.Flash." + std::to_string(o->GetInstanceID()); }
std::string ShakeTag(const Object* o) { return "DropFeedback.Shake." + std::to_string(o->GetInstanceID()); }
}  // namespace

// Stops the tween before writing the colours back, so no later step can tint them again. With
// nothing saved it changes no colour, so Flash, OnDisable and the tween's end can all call it.
void PartFlash::Restore() {
    Tweens::Kill(FlashTag(this));
    for (auto& [r, c] : mOriginal)
        if (r) r->color = c;
    mOriginal.clear();
    mFlashing = false;
}

void PartFlash::Flash(Color tint, float duration) {
    // A flash during a flash starts again from the true colours, never from a tinted one.
    Restore();
    for (MeshRenderer* r : gameObject()->GetComponentsInChildren<MeshRenderer>(true))
        if (!r->backFaces) mOriginal.emplace_back(Ref<MeshRenderer>(r), r->color);
    // Without a renderer to tint, no tween starts and Flashing() stays false.
    if (mOriginal.empty()) return;
    mFlashing = true;
    Ref<PartFlash> self(this);
    // Blends from the tint at t = 0 to the saved colour at t = 1, keeping the saved alpha. A red
    // of 0.2 under a tint of 1.0 shows 1.0 at first and 0.2 + 0.8 * 0.75 = 0.8 at t = 0.25.
    auto apply = [self, tint](float t) {
        if (!self) return;
        for (auto& [r, c] : self->mOriginal)
            if (r) r->color = Color(c.r + (tint.r - c.r) * (1 - t), c.g + (tint.g - c.g) * (1 - t),
                                    c.b + (tint.b - c.b) * (1 - t), c.a);
    };
    apply(0.0f);
    auto progress = std::make_shared<float>(0.0f);
    Tweens::To([progress] { return *progress; },
               [progress, apply](float v) {
                   *progress = v;
                   apply(v);
               },
               1.0f, duration > 0 ? duration : 0.01f)
        ->SetEase(Ease::InQuad)
        ->SetId(FlashTag(this))
        ->SetTarget(this)
        ->OnComplete([self] {
            if (self) self->Restore();
        });
}

void DropFeedback::FlashWrong(GameObject* part) {
    if (!part) return;
    auto* flash = BrindleUtils::AddMissingComponent<PartFlash>(part);
    if (flash) flash->Flash(kWrongTint, kFlashTime);
}

void DropFeedback::Shake(Transform* model) {
    if (!model) return;
    const std::string tag = ShakeTag(model);
    Tweens::Kill(tag, true);  // the last shake ends at its rest rotation
    // Read only after the kill above: taken in mid-swing, a tilted pose would become the new rest
    // and the model would stay crooked.
    const Quaternion rest = model->localRotation();
    Ref<Transform> target(model);
    auto progress = std::make_shared<float>(0.0f);
    Tweens::To([progress] { return *progress; },
               [progress, target, rest](float t) {
                   *progress = t;
                   if (!target) return;
                   // Three and a half swings, fading linearly: plainly visible, and still at t = 1.
                   const float swing = std::sin(t * 7.0f * kPi) * (1.0f - t);
                   // At t = 1/14 the sine is 1 and the fade 13/14, so the first swing peaks near
                   // 13 degrees of yaw and 6.5 of roll.
                   target->SetLocalRotation(rest * Quaternion::Euler(0, kShakeYaw * swing, kShakeRoll * swing));
               },
               1.0f, kShakeTime)
        ->SetEase(Ease::Linear)
        ->SetId(tag)
        ->SetTarget(model);
}

GameObject* DropFeedback::MissRing(Vector3 at) {
    Vector3 place = at;
    RaycastHit hit;
    // The ray starts slightly above the point, so a point lying on the surface still finds it; the
    // ring is then lifted 0.01 to stay clear of that surface.
    if (Physics::Raycast(at + Vector3(0, 0.05f, 0), Vector3(0, -1, 0), hit, 5.0f, MatchLayers::Table()))
        place = hit.point + Vector3(0, 0.01f, 0);
    GameObject* go = GameObject::Create("MissRing");
    go->transform()->SetPosition(place);
    // The torus lies flat (round the y axis); a thin tube reads as a ring seen from above.
    const Vector3 from(0.5f, 0.12f, 0.5f), to(1.6f, 0.12f, 1.6f);
    go->transform()->SetLocalScale(from);
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->mesh = "torus";
    mr->color = Color(1.0f, 1.0f, 1.0f, 0.9f);
    mr->transparent = true;
    mr->unlit = true;
    mr->castShadow = false;
    Ref<GameObject> self(go);
    Ref<MeshRenderer> ring(mr);
    Tweens::DoScale(go->transform(), to, kRingTime)->SetEase(Ease::OutQuad)->SetTarget(go);
    auto alpha = std::make_shared<float>(0.9f);
    // Runs as long as the scale tween, so the ring reaches full size as it turns invisible; this
    // tween's end then destroys the object.
    Tweens::To([alpha] { return *alpha; },
               [alpha, ring](float a) {
                   *alpha = a;
                   if (ring) ring->color.a = a;
               },
               0.0f, kRingTime)
        ->SetEase(Ease::InQuad)
        ->SetTarget(go)
        ->OnComplete([self] {
            if (self) Object::Destroy(self.Get());
        });
    return go;
}
