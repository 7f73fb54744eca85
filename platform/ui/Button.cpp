// Button clicks and colour-tint states.
#include "platform/ui/Button.h"

#include "platform/core/Serialization.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/detail/UIJson.h"

namespace eng {

// Turns pointer and submit events into clicks and tints the target graphic to show the button's
// state. The pointer handlers record pressed and hovered flags, and ApplyState picks a colour from
// them and from IsInteractable. Clicks and submits both go through Press, which checks
// interactability again before calling the listeners.
void Button::SetInteractable(bool on) {
    mInteractable = on;
    ApplyState();
}

bool Button::IsInteractable() const {
    return mInteractable && isActiveAndEnabled() && CanvasGroup::Combined(gameObject()).interactable;
}

void Button::Press() {
    if (!IsInteractable()) return;
    onClick.Invoke();
    // Iterates over a copy, so a listener may change onClickCalls without invalidating the loop.
    // Listeners on onClick run before these.
    auto calls = onClickCalls;
    for (auto& c : calls) c.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    Press();
}

void Button::OnSubmit(BaseEventData& e) { Press(); }

void Button::OnPointerDown(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    mPressed = true;
    ApplyState();
}

void Button::OnPointerUp(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    mPressed = false;
    ApplyState();
}

void Button::OnPointerEnter(PointerEventData& e) {
    mHovered = true;
    ApplyState();
}

void Button::OnPointerExit(PointerEventData& e) {
    mHovered = false;
    ApplyState();
}

void Button::Awake() {
    // Only fills an empty reference, so a graphic that was already assigned wins.
    if (targetGraphic.IsNull()) targetGraphic = Ref<Graphic>(GetComponent<Graphic>());
}

void Button::OnEnable() { ApplyState(); }

void Button::OnDisable() {
    mPressed = mHovered = false;
    // Sets white directly, because ApplyState would find the button not enabled and choose
    // disabledColor.
    if (Graphic* g = targetGraphic.Get(); g && transition == Transition::ColorTint) g->SetTintColor(Color::White());
}

// Canvas groups can change interactability at any time; re-evaluating each frame is a few comparisons.
void Button::Update() { ApplyState(); }

void Button::ApplyState() {
    Graphic* g = targetGraphic.Get();
    if (!g || transition != Transition::ColorTint) return;
    // The first match wins: disabled beats pressed, and pressed beats hovered. A button held down
    // while the pointer leaves therefore keeps pressedColor until release.
    Color c = !IsInteractable() ? colors.disabledColor
              : mPressed        ? colors.pressedColor
              : mHovered        ? colors.highlightedColor
                                : colors.normalColor;
    g->SetTintColor(c);
}

void Button::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "interactable", mInteractable, &ctx);
    ui_detail::ReadEnum(fields, "transition", transition, {"None", "ColorTint"}, ctx);
    if (fields.contains("colors") && fields["colors"].is_object()) {
        const auto& c = fields["colors"];
        ReadField(c, "normalColor", colors.normalColor, &ctx);
        ReadField(c, "highlightedColor", colors.highlightedColor, &ctx);
        ReadField(c, "pressedColor", colors.pressedColor, &ctx);
        ReadField(c, "disabledColor", colors.disabledColor, &ctx);
    }
    ctx.ReadRef(fields, "targetGraphic", targetGraphic);
    ReadMessageCalls(fields, "onClick", onClickCalls, ctx);
}

MR_REGISTER_COMPONENT(Button)

}  // namespace eng
