// A press-and-release button with a scale bounce, a click sound and a light haptic tick.
#pragma once

#include <string>

#include "platform/core/Event.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventHandlers.h"

/// Pressing grows the button to 1.05 x its rest scale in 0.1 s (linear), ticks the haptics lightly and
/// plays "Button1"; releasing on it runs `onClick`; sliding off returns it to rest (so the release then
/// clicks nothing) and sliding back presses it again. It takes drags so that an enclosing scroll area
/// does not. Sound and haptics go through UIHooks.
class CustomButton : public eng::Component,
                     public eng::IPointerDownHandler,
                     public eng::IPointerUpHandler,
                     public eng::IBeginDragHandler,
                     public eng::IDragHandler,
                     public eng::IEndDragHandler {
public:
    const char* TypeName() const override { return "CustomButton"; }

    /// Run on a valid release.
    eng::Event<> onClick;
    /// Also play the click sound on release.
    bool NeedClickUpSound = false;
    /// Taken or added on the first frame; only the tag of the button's scale tweens.
    eng::Ref<eng::CanvasGroup> mCanvasGroup;
    /// The button is shown pressed.
    bool mTouched = false;
    /// The rest scale: the local scale on the first frame.
    eng::Vector3 saveScale{1, 1, 1};

    /// The press look (only when not already pressed).
    void Touch();
    /// The release look (only when pressed).
    void Untouch();

    void OnPointerDown(eng::PointerEventData& e) override;
    void OnPointerUp(eng::PointerEventData& e) override;
    void OnBeginDrag(eng::PointerEventData& e) override {}
    void OnDrag(eng::PointerEventData& e) override;
    void OnEndDrag(eng::PointerEventData& e) override {}

    void OnEnable() override;
    void Start() override;

    /// The tween tag standing for an object (its instance id), shared by everything that tags tweens
    /// with a group-opacity component.
    static std::string TweenTag(const eng::Object* o);

    /// Fields: "NeedClickUpSound".
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

private:
    void EnsureStarted();
    bool mStartedUp = false;
    std::string mTag;
};
