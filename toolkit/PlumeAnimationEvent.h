// Attaches code callbacks to points in time of an animator's clips, and takes them out again on destroy.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "toolkit/Delegates.h"

class PlumeAnimationEvent : public eng::Component {
public:
    enum class TimeAdd { LaterAdd = 0, Percent = 1, Fixation = 2 };

    const char* TypeName() const override { return "PlumeAnimationEvent"; }
    void Awake() override;
    void OnDestroy() override;

    /// Stores `callback` under `key`, replacing an earlier one.
    void SetCallBackEvent(const std::string& key, const ED_Void& callback);
    /// Runs the callback stored under `key` (the target of inserted clip events).
    void DoCallBackEvent(const std::string& key);
    /// Runs the callbacks of each ";"-separated key in order, skipping keys without one.
    void DoCallBackEvents(const std::string& key);
    void ClearCallBackEvent();
    /// Inserts a "DoCallBackEvent" event with `key` into the clip; returns the clip's length, or 0 (and
    /// changes nothing) when there is no animator or no such clip.
    float AddAnimatorEvent(const std::string& clipname, const std::string& key, const ED_Void& callback, float time,
                           TimeAdd addtype);
    float AddAnimatorEventByControllerName(const std::string& clipname, const std::string& key,
                                           const ED_Void& callback, float time, TimeAdd addtype);
    /// Removes every event of the clip whose string parameter is `key`.
    void RemoveAnimatorEvent(const std::string& clipname, const std::string& key);
    void RemoveAnimatorEventByControllerName(const std::string& clipname, const std::string& key);
    void PlayEndDestroySelf();

    /// The controller whose clips are looked up by name (never installed on the animator).
    std::shared_ptr<eng::AnimatorController> An_OverrideController;
    eng::Ref<eng::Animator> An_Self;
    std::map<std::shared_ptr<eng::AnimationClip>, std::vector<eng::AnimationEvent>> Dic_AnimationEvent;

private:
    std::shared_ptr<eng::AnimationClip> FindClip(const std::string& name) const;
    void Restore();
    std::map<std::string, ED_Void> mDic_CallBackEvent;
};

/// Fixed targets for authored clip events: hide the object, stop its animator, destroy it, or call back.
class AnimationEventCallback : public eng::Component {
public:
    using OnAnimationEventCallback = std::function<void()>;
    const char* TypeName() const override { return "AnimationEventCallback"; }
    void Awake() override;

    void AminationEventCallback();
    void DisableSelf();
    void DisableAnimator();
    void DestroySelf();

    OnAnimationEventCallback onAnimationEventCallback;
};
