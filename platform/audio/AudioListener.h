// The audio listener component (the ears of the scene) and the master volume.
#pragma once

#include "platform/core/GameObject.h"

namespace eng {

/// Positional sources are heard from this object's world pose, or from the pose of the transform it
/// follows (SetFollow: a listener that lives for the whole run can hear from each scene's camera). One is
/// expected; when several are active the first created is used and one warning is logged. With none, the
/// ears sit at the origin facing +z.
class AudioListener : public Component {
public:
    const char* TypeName() const override { return "AudioListener"; }

    /// Hear from `target`'s world pose while it is alive; null (or a destroyed target) hears from this
    /// object again.
    void SetFollow(Transform* target) { mFollow = Ref<Transform>(target); }
    Transform* follow() const { return mFollow.Get(); }
    /// The transform whose pose is heard from.
    Transform* Ears() { return mFollow ? mFollow.Get() : transform(); }

    /// Master volume of everything heard, 0..1 (clamped). Default 1. Survives world resets.
    static float volume();
    static void SetVolume(float volume);

    void Awake() override;
    void OnDestroy() override;

private:
    Ref<Transform> mFollow;
};

}  // namespace eng
