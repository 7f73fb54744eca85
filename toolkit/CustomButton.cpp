// CustomButton: press and release looks, click on release, drag tracking.
#include "toolkit/CustomButton.h"

#include "platform/core/Serialization.h"
#include "platform/tween/Tween.h"
#include "toolkit/UIHooks.h"

using namespace eng;

namespace {
// A factor on the rest scale, not an added amount: a button resting at 2 grows to 2.1.
constexpr float kPressScale = 1.05f;
constexpr float kLookSeconds = 0.1f;
const char* const kClickSound = "Button1";
}  // namespace

// A null object gives "obj#none", so tweens tagged for different null objects share one tag and
// stop together.
std::string CustomButton::TweenTag(const Object* o) {
    return o ? "obj#" + std::to_string(o->GetInstanceID()) : std::string("obj#none");
}

void CustomButton::Start() { EnsureStarted(); }

// Events can reach a button created this frame before its Start; the first-frame work then runs first.
void CustomButton::EnsureStarted() {
    if (mStartedUp) return;
    // Marked before the work, and checked by Start and both looks, so the rest scale is read a
    // single time. A later read could catch the button mid-bounce and keep the grown size as its
    // rest.
    mStartedUp = true;
    CanvasGroup* cg = GetComponent<CanvasGroup>();
    if (!cg) cg = gameObject()->AddComponent<CanvasGroup>();
    mCanvasGroup = Ref<CanvasGroup>(cg);
    // Built from the group's id just as EffectWidget builds its tag, so on an object carrying
    // both, a bounce and a slide or fade stop each other.
    mTag = TweenTag(cg);
    saveScale = transform()->localScale();
}

// Brings a button that was disabled while pressed back to rest; on one not pressed this does
// nothing.
void CustomButton::OnEnable() { Untouch(); }

void CustomButton::Touch() {
    if (mTouched) return;
    EnsureStarted();
    Tweens::Kill(mTag);
    // Unscaled: a button answers also while the game is held (the settings panel pauses the match).
    Tweens::DoScale(transform(), saveScale * kPressScale, kLookSeconds)
        ->SetEase(Ease::Linear)
        ->SetUpdate(true)
        ->SetId(mTag);
    UIHooks::TapticImpact(UITapticImpact::Light);
    mTouched = true;
    UIHooks::PlaySoundEffect(kClickSound);
}

void CustomButton::Untouch() {
    if (!mTouched) return;
    EnsureStarted();
    Tweens::Kill(mTag);
    Tweens::DoScale(transform(), saveScale, kLookSeconds)->SetEase(Ease::Linear)->SetUpdate(true)->SetId(mTag);
    mTouched = false;
}

void CustomButton::OnPointerDown(PointerEventData& e) { Touch(); }

void CustomButton::OnPointerUp(PointerEventData& e) {
    // The click must come before Untouch, which clears the flag tested here.
    if (mTouched) {
        onClick.Invoke();
        if (NeedClickUpSound) UIHooks::PlaySoundEffect(kClickSound);
    }
    Untouch();
}

void CustomButton::OnDrag(PointerEventData& e) {
    GameObject* under = e.pointerCurrentRaycast.gameObject.Get();
    GameObject* pressed = e.pointerPress.Get();
    // The ray may hit a child such as a label, which still counts as being on the button. Touch
    // and Untouch ignore repeats, so calling one of them on each drag event is harmless.
    bool onIt = under && pressed && (under == pressed || under->transform()->IsChildOf(pressed->transform()));
    if (onIt)
        Touch();
    else
        Untouch();
}

void CustomButton::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "NeedClickUpSound", NeedClickUpSound, &ctx);
}

MR_REGISTER_COMPONENT(CustomButton)
