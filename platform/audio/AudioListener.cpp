// The audio listener component and the master volume.
#include "platform/audio/AudioListener.h"

#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Math.h"
#include "platform/core/Serialization.h"

namespace eng {

// Registers every listener with the audio system from Awake until OnDestroy. The master volume is
// a file-level variable, not part of a listener, so it can be set before one exists.
MR_REGISTER_COMPONENT(AudioListener);

namespace {
float gMasterVolume = 1.0f;
}

float AudioListener::volume() { return gMasterVolume; }

// NaN and infinities become silence instead of reaching the clamp.
void AudioListener::SetVolume(float volume) { gMasterVolume = std::isfinite(volume) ? Mathf::Clamp01(volume) : 0.0f; }

void AudioListener::Awake() {
    AudioSystem::Install();
    AudioSystem::Get().AddListener(this);
}

void AudioListener::OnDestroy() { AudioSystem::Get().RemoveListener(this); }

}  // namespace eng
