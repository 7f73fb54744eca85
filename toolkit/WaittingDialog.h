// A global waiting overlay that fades in on Show and fades out and goes away on Hide.
#pragma once

#include "platform/ui/CanvasGroup.h"

/// Show() makes the one dialog from the template "Prefabs/WaittingDialog" (or fades the live one in
/// again); Hide() fades it out over 0.3 s and then destroys it. Both fades run on unscaled time.
/// `instance` keeps pointing at a dialog while it fades out, so a Show during the fade-out stops it
/// and the same dialog fades back in. The template should cover the screen and block the pointer
/// (an overlay canvas with a high sorting order, a full-screen image, a CanvasGroup on its root).
class WaittingDialog : public eng::Component {
public:
    const char* TypeName() const override { return "WaittingDialog"; }

    /// The one live dialog, or none.
    static inline eng::Ref<WaittingDialog> instance;
    eng::Ref<eng::CanvasGroup> mCanvasGroup;

    static void Show();
    static void Hide();
    /// Stops the opacity tweens and fades to 1 over 0.3 s (unscaled time).
    void FadeIn();

    void Awake() override;
    void OnDestroy() override;
};
