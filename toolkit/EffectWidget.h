// Base of UI panels that show and take themselves away with fixed effects: slides, fades, a pop, a
// full-screen blank cover and animation clips with a callback at a point of the clip.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/anim/Animator.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/tween/Tween.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"
#include "toolkit/Delegates.h"
#include "toolkit/PlumeAnimationEvent.h"

/// A concrete panel derives from EffectWidget, implements SuperOnAwake and SuperOnStart, and calls the
/// effects on itself. The scene should hold an object named "Canvas" (its rectangle's height is the slide
/// distance H) with a descendant "CutScreen" carrying a group-opacity component (the blank cover shared by
/// every panel); without them slides move by 0 and the cover effects animate nothing but still keep their
/// timing, callbacks and destruction (a warning at creation says so).
///
/// Tweens: slides, fades and the pop's first stage are tagged with the panel's group-opacity component,
/// the cover fades with the panel's object; starting an effect stops (without completing) only the
/// running tweens of its own tag. FadeIn runs on unscaled time, everything else on game time.
///
/// Opening effects call back with the panel as `T` once their tween completes; a panel that is not a `T`
/// logs an error then and the callback does not run. Closing effects call back, then destroy the panel's
/// object; the fade and cover closes call back even when the panel's object is gone by then (and skip the
/// destruction). Argument orders differ on purpose: opening (duration, ease, callback, delay), closing
/// (callback, duration, ease, delay).
class EffectWidget : public eng::Component {
public:
    void Awake() final;
    void Start() final;

    /// Local position (0, H × StartPos, 0): 1 one screen height above the rest place, -1 below, 0 at rest.
    void PlaceToSide(int StartPos);
    /// The ray-blocking flag of the panel's group-opacity component.
    void SetBlocksRaycasts(bool isOpen);

    /// Sets the animator trigger `clipname`; with a callback, first inserts an event at `percent` of the
    /// clip `clipname` that calls back with the panel as `T` and takes the event out again. Returns the
    /// clip's length (0 when there is no such clip) when a callback was given, else `percent`. Without an
    /// animator: does nothing and returns `percent`.
    template <typename T>
    float OpenForAnimation(const std::string& clipname, float percent, const ED_1Param<T*>& callback);
    /// Sets the trigger `clipname` after inserting an event at `percent` of that clip which calls back,
    /// takes the event out and destroys the panel's object; returns the clip's length (0, and no
    /// destruction, when there is no such clip). Without an animator: nothing, returns `percent`.
    float CloseForAnimation(const std::string& clipname, float percent, const ED_Void& callback = {});

    /// From (0, +H, 0) to the rest place.
    template <typename T>
    void MoveInForUp(float duration, eng::Ease ease, const ED_1Param<T*>& callback = {}, float delay = 0.0f) {
        StartMoveIn(1, duration, ease, delay, OpenDone(callback));
    }
    /// From (0, -H, 0) to the rest place.
    template <typename T>
    void MoveInForDown(float duration, eng::Ease ease, const ED_1Param<T*>& callback = {}, float delay = 0.0f) {
        StartMoveIn(-1, duration, ease, delay, OpenDone(callback));
    }
    /// Opacity 0 to 1, on unscaled time.
    template <typename T>
    void FadeIn(float duration, eng::Ease ease, const ED_1Param<T*>& callback = {}, float delay = 0.0f) {
        StartFadeIn(duration, ease, delay, OpenDone(callback));
    }
    /// The cover from opacity 1 to 0, then the "CutScreen" object is deactivated (it is not activated here).
    template <typename T>
    void BlankCutScreenIn(float duration, eng::Ease ease, const ED_1Param<T*>& callback = {}, float delay = 0.0f) {
        StartBlankCutScreenIn(duration, ease, delay, OpenDone(callback));
    }
    /// Scale 1.1, to 1.2 in 0.07 s (after `delay`), to 1.0 in 0.1 s; `duration` is not used.
    template <typename T>
    void Popup(float duration, eng::Ease ease, const ED_1Param<T*>& callback = {}, float delay = 0.0f) {
        StartPopup(ease, delay, OpenDone(callback));
    }

    /// Rays pass at once; slides from the current place to (current x, +H, 0), then destroys.
    void MoveOutToUpAndDestroy(const ED_Void& callback, float duration, eng::Ease ease, float delay = 0.0f);
    /// The same down to (current x, -H, 0).
    void MoveOutToDownAndDestroy(const ED_Void& callback, float duration, eng::Ease ease, float delay = 0.0f);
    /// Rays pass at once; opacity jumps to 1 and fades to 0, then destroys.
    void FadeOutAndDestroy(const ED_Void& callback, float duration, eng::Ease ease);
    /// Rays pass at once; the cover is activated at opacity 0 and fades to 1, then the panel is destroyed
    /// (the cover stays, for the next panel's BlankCutScreenIn).
    void BlankCutScreenDestroy(const ED_Void& callback, float duration, eng::Ease ease, float delay = 0.0f);
    /// Destroys the panel's object if it still exists.
    void DirectDestroy();

    /// The tag of slide, fade and pop tweens, and the tag of the cover tweens.
    std::string CanvasGroupTag() const;
    std::string ObjectTag() const;

    eng::Ref<eng::CanvasGroup> mCanvasGroup;
    eng::Ref<eng::RectTransform> mCanvasScaler;
    eng::Ref<eng::CanvasGroup> mCutScreen;
    eng::Ref<eng::Animator> mAnimator;
    eng::Ref<PlumeAnimationEvent> mPlumeAnimationEvent;

protected:
    /// The panel's own creation work (after the effect fields are set).
    virtual void SuperOnAwake() = 0;
    /// The panel's own first-frame work.
    virtual void SuperOnStart() = 0;

private:
    using Done = std::function<void()>;
    template <typename T>
    Done OpenDone(const ED_1Param<T*>& callback);
    float SlideDistance() const;
    void StartMoveIn(int side, float duration, eng::Ease ease, float delay, Done done);
    void StartFadeIn(float duration, eng::Ease ease, float delay, Done done);
    void StartBlankCutScreenIn(float duration, eng::Ease ease, float delay, Done done);
    void StartPopup(eng::Ease ease, float delay, Done done);
    void StartMoveOut(int side, const ED_Void& callback, float duration, eng::Ease ease, float delay);
    /// Callback, then the panel's object destroyed when it still exists.
    Done CloseDone(const ED_Void& callback);
    static void ReportBadCast(const std::string& panel, const char* type);
};

template <typename T>
EffectWidget::Done EffectWidget::OpenDone(const ED_1Param<T*>& callback) {
    static_assert(std::is_base_of_v<EffectWidget, T>, "an opening effect calls back with a panel type");
    if (callback.Empty()) return {};
    eng::Ref<EffectWidget> self(this);
    std::string name = gameObject()->GetName();
    return [self, callback, name] {
        EffectWidget* panel = self.Get();
        if (!panel) return;  // nothing left to hand to the callback
        T* as = dynamic_cast<T*>(panel);
        if (!as) {
            ReportBadCast(name, typeid(T).name());
            return;
        }
        callback.Invoke(as);
    };
}

template <typename T>
float EffectWidget::OpenForAnimation(const std::string& clipname, float percent, const ED_1Param<T*>& callback) {
    if (!mAnimator.Alive()) return percent;
    float result = percent;
    if (!callback.Empty() && mPlumeAnimationEvent.Alive()) {
        Done done = OpenDone(callback);
        eng::Ref<PlumeAnimationEvent> events = mPlumeAnimationEvent;
        ED_Void action;
        action.Add([done, events, clipname] {
            if (done) done();
            if (PlumeAnimationEvent* e = events.Get()) e->RemoveAnimatorEvent(clipname, clipname);
        });
        result = mPlumeAnimationEvent->AddAnimatorEvent(clipname, clipname, action, percent,
                                                        PlumeAnimationEvent::TimeAdd::Percent);
    }
    mAnimator->SetTrigger(clipname);
    return result;
}
