// Storage and calls of the toolkit's sound and haptic hooks.
#include "toolkit/UIHooks.h"

namespace {
std::function<void(const std::string&)>& SoundHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
std::function<void(UITapticImpact)>& TapticHook() {
    static std::function<void(UITapticImpact)> hook;
    return hook;
}
}  // namespace

void UIHooks::SetPlaySoundEffect(std::function<void(const std::string&)> fn) { SoundHook() = std::move(fn); }

void UIHooks::PlaySoundEffect(const std::string& key) {
    // A copy, so a hook that replaces itself while it runs stays valid.
    auto hook = SoundHook();
    if (hook) hook(key);
}

void UIHooks::SetTapticImpact(std::function<void(UITapticImpact)> fn) { TapticHook() = std::move(fn); }

void UIHooks::TapticImpact(UITapticImpact type) {
    auto hook = TapticHook();
    if (hook) hook(type);
}

void UIHooks::Clear() {
    SoundHook() = nullptr;
    TapticHook() = nullptr;
}
