// What a player sees when a drop goes wrong: the mould's shake, the wrong part's red flash, the missed-drop ring.
#pragma once

#include <utility>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

namespace eng {
class MeshRenderer;
}

/// On a part while it flashes: tints every visible renderer of the part (outline shells excepted) and
/// fades back to the colours it had before, which it keeps, so a flash started during another one ends on
/// the true colours. A part destroyed mid-flash takes its tween with it.
class PartFlash : public eng::Component {
public:
    const char* TypeName() const override { return "PartFlash"; }
    /// Shows `tint` at once and fades back to the part's own colours over `duration` seconds.
    void Flash(eng::Color tint, float duration);
    /// True while a flash runs.
    bool Flashing() const { return mFlashing; }
    void OnDisable() override { Restore(); }

private:
    void Restore();
    std::vector<std::pair<eng::Ref<eng::MeshRenderer>, eng::Color>> mOriginal;
    bool mFlashing = false;
};

/// Static. The visuals of the feedback; the sounds come through the match's sound cues.
class DropFeedback {
public:
    /// Colour of the wrong part's flash, and how long it takes to fade (it spans the fly-back and a little
    /// after, so the red is seen where the part lands).
    static constexpr eng::Color kWrongTint{1.0f, 0.16f, 0.12f, 1.0f};
    static constexpr float kFlashTime = 0.45f;
    /// The wrong-part shake of the mould's model: a yaw and roll wobble that decays to rest.
    static constexpr float kShakeTime = 0.45f;
    static constexpr float kShakeYaw = 14.0f;   ///< degrees, first swing
    static constexpr float kShakeRoll = 7.0f;   ///< degrees, first swing
    /// The ring a missed drop leaves on the table: it grows and fades out.
    static constexpr float kRingTime = 0.5f;

    /// Flashes the part red (see PartFlash).
    static void FlashWrong(eng::GameObject* part);
    /// Wobbles `model` around its own origin, returning exactly to its rotation; a shake during a shake
    /// restarts from the resting rotation.
    static void Shake(eng::Transform* model);
    /// A ring on the surface under `at` (the first table or floor a ray down meets; `at` itself without
    /// one); it removes itself when it has faded. Returns the ring's object.
    static eng::GameObject* MissRing(eng::Vector3 at);
};
