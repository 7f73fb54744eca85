// Flying text and UI objects as tween sequences, and the camera shake through the rig's noise stage.
#include "toolkit/GameHelperMedia.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Text.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/CameraRig.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

namespace {
/// The instance of `path` under "Canvas" at `from`'s world position, or null with a warning naming `op`.
GameObject* MakeFlyer(const char* op, const std::string& path, Transform* from, Transform* target) {
    // Shared start of both flights. Everything needed is checked before the instance is made, so a
    // refused flight leaves nothing behind in the scene.
    if (!from || !target) {
        Log::Warning(std::string(op) + ": no start or target transform; nothing flies");
        return nullptr;
    }
    GameObject* canvas = GameObject::Find("Canvas");
    if (!canvas) {
        Log::Warning(std::string(op) + ": the scene has no active \"Canvas\" object; nothing flies");
        return nullptr;
    }
    GameObject* go = ZebUtils::Instantiate(path, canvas->transform());
    if (!go) return nullptr;  // ZebUtils logged the missing template
    // Set after parenting and as a world position, so the canvas's own placement does not shift
    // the start.
    go->transform()->SetPosition(from->position());
    return go;
}

// Takes a weak reference because the instance may have been destroyed elsewhere before the
// sequence reaches its last step.
void DestroyIfAlive(const Ref<GameObject>& go) {
    if (go.Alive()) Object::Destroy(go.Get());
}
}  // namespace

GameObject* GameHelperMedia::FlyText(const std::string& textStr, Transform* fromTrans, Transform* targetTrans,
                                     float flyTime) {
    GameObject* go = MakeFlyer("FlyText", "UI/Prefabs/FlyText", fromTrans, targetTrans);
    if (!go) return nullptr;
    Text* label = go->GetComponentInChildren<Text>(true);
    if (label) label->SetText(textStr);
    Ref<GameObject> self(go);
    auto seq = Tweens::Sequence();
    // Ties the sequence to the instance, so destroying the instance early also ends the flight.
    seq->SetTarget(go);
    // The goal is read once, here; a target that moves later is not followed. Appended steps run
    // one after another, so with flyTime 1 the fade lasts from 1 to 1.5 s.
    seq->Append(Tweens::DoMove(go->transform(), targetTrans->position(), flyTime));
    if (label) {
        Ref<Text> ref(label);
        seq->Append(Tweens::To([ref] { return ref.Alive() ? ref->color().a : 0.0f; },
                               [ref](float a) {
                                   if (Text* t = ref.Get()) {
                                       // The colour is read afresh at each step and only its alpha
                                       // replaced, so a tint set by other code during the fade is
                                       // kept.
                                       Color c = t->color();
                                       c.a = a;
                                       t->SetColor(c);
                                   }
                               },
                               0.0f, 0.5f)
                        ->SetTarget(label));
    } else {
        // Stands in for the fade, so an instance without a label lives just as long as one with
        // it.
        seq->AppendInterval(0.5f);
    }
    seq->AppendCallback([self] { DestroyIfAlive(self); });
    // Returned while the flight is still to run; the sequence destroys the instance later, so a
    // caller that keeps it should hold a weak reference.
    return go;
}

GameObject* GameHelperMedia::FlyUIPrefab(const std::string& prefabName, Transform* fromTrans, Transform* targetTrans,
                                         float delayTime, float flyTime, float destroyTime) {
    GameObject* go = MakeFlyer("FlyUIPrefab", "UI/Prefabs/" + prefabName, fromTrans, targetTrans);
    if (!go) return nullptr;
    Ref<GameObject> self(go);
    auto seq = Tweens::Sequence();
    seq->SetTarget(go);
    // The instance already shows at its start point during this wait.
    seq->AppendInterval(delayTime);
    seq->Append(Tweens::DoMove(go->transform(), targetTrans->position(), flyTime));
    seq->AppendCallback([self, destroyTime] {
        // The delay is given to the destruction and not to the sequence, so the object rests at
        // the target meanwhile. With delayTime 0.2, flyTime 0.5 and destroyTime 1, it goes 1.7 s
        // after the call.
        if (self.Alive()) Object::Destroy(self.Get(), destroyTime);
    });
    return go;
}

void GameHelperMedia::CameraShake(GameObject* cameraGo, float shakeTime, float strength, float vibrato) {
    if (!cameraGo) return;
    VirtualCamera* rig = cameraGo->GetComponent<VirtualCamera>();
    // A missing rig and a rig without noise both end as null, so one test covers the two cases.
    CameraNoise* noise = rig ? rig->Noise() : nullptr;
    if (!noise) return;
    // The gains are replaced, not added to, so a call during a running shake takes over its
    // strength at once.
    noise->amplitudeGain = strength;
    noise->frequencyGain = vibrato;
    Ref<CameraNoise> ref(noise);
    BrindleUtils::DelayAction(
        [ref] {
            // The camera may go away during the wait, so the noise is looked up again through the
            // weak reference. The gains return to 0 and not to their values before the call.
            if (CameraNoise* n = ref.Get()) {
                n->amplitudeGain = 0.0f;
                n->frequencyGain = 0.0f;
            }
        },
        shakeTime);
}
