// The audio listener component (the ears of the scene) and the master volume.
#pragma once

#include "platform/core/GameObject.h"

namespace eng {

/// Positional sources are heard from this object's world pose. One is expected; when several are active
/// the first created is used and one warning is logged. With none, the ears sit at the origin facing +z.
class AudioListener : public Component {
public:
    const char* TypeName() const override { return "AudioListener"; }

    /// Master volume of everything heard, 0..1 (clamped). Default 1. Survives world resets.
    static float volume();
    static void SetVolume(float volume);

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace eng
