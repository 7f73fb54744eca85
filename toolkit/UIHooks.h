// Hooks through which the toolkit's widgets reach sound and haptics, which live in higher layers.
#pragma once

#include <functional>
#include <string>

/// Mirrors ZebApplication::TapticImpactType (Light = 0, Medium = 1, Heavy = 2).
enum class UITapticImpact { Light = 0, Medium = 1, Heavy = 2 };

/// The toolkit sits below the framework (sound) and the services (haptics), so its widgets call these
/// hooks and the application installs the real operations at start-up:
///   UIHooks::SetPlaySoundEffect([](const std::string& key) { SampleSound2D::PlayEffect(key); });
///   UIHooks::SetTapticImpact([](UITapticImpact t) { ZebApplication::...->TapticImpact(...t...); });
/// Until then (and in tests that install nothing) the calls do nothing. Main thread only.
class UIHooks {
public:
    /// Plays the sound effect of a sound-table key ("Button1").
    static void SetPlaySoundEffect(std::function<void(const std::string& key)> fn);
    static void PlaySoundEffect(const std::string& key);
    /// Asks for a haptic impulse.
    static void SetTapticImpact(std::function<void(UITapticImpact type)> fn);
    static void TapticImpact(UITapticImpact type);
    /// Removes both hooks (tests).
    static void Clear();
};
