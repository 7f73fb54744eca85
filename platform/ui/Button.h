// A clickable UI button: click event, interactable flag and an optional colour-tint state transition.
#pragma once

#include <deque>

#include "platform/core/Event.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/UIMessageCall.h"

namespace eng {

/// Raises `onClick` on a click (down and up on it) or a submit while selected, when interactable (its
/// own flag and every enclosing canvas group's). With the ColorTint transition it tints `targetGraphic`
/// (default: the graphic on its object) by state: disabled, pressed, highlighted (hovered) or normal.
class Button : public Component,
               public IPointerClickHandler,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerEnterHandler,
               public IPointerExitHandler,
               public ISelectHandler,
               public IDeselectHandler,
               public ISubmitHandler {
public:
    const char* TypeName() const override { return "Button"; }

    enum class Transition { None = 0, ColorTint = 1 };
    struct ColorBlock {
        Color normalColor{1, 1, 1, 1};
        Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
        Color pressedColor{0.78f, 0.78f, 0.78f, 1};
        Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    };

    /// Raised on every valid click; `onClickCalls` (from the scene file) run after it.
    Event<> onClick;
    std::deque<UIMessageCall> onClickCalls;

    bool interactable() const { return mInteractable; }
    void SetInteractable(bool on);
    /// Own flag, enclosing canvas groups, and the component being active and enabled.
    bool IsInteractable() const;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;
    bool isPressed() const { return mPressed; }
    bool isHovered() const { return mHovered; }

    void OnPointerClick(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override { mSelected = true; }
    void OnDeselect(BaseEventData& e) override { mSelected = false; }
    void OnSubmit(BaseEventData& e) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    /// Fields: "interactable", "transition" ("None" | "ColorTint"), "colors" ({"normalColor", ...}),
    /// "targetGraphic" (reference), "onClick" (message calls, see UIMessageCall).
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    void Press();
    void ApplyState();

    bool mInteractable = true;
    bool mPressed = false;
    bool mHovered = false;
    bool mSelected = false;
};

}  // namespace eng
