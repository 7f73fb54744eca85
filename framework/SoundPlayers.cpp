// Attaches the sound players to the application object, and hands that step to the service facade.
#include "framework/SoundPlayers.h"

#include "framework/Sound2D.h"
#include "framework/Sound3D.h"
#include "services/ZebApplication.h"

namespace {
// ZebApplication keeps its installer in a function-local static, so registering before main is safe.
const bool kInstallerSet = (ZebApplication::SetSoundPlayerInstaller(&SoundPlayers::AttachTo), true);
}  // namespace

void SoundPlayers::AttachTo(eng::GameObject& go) {
    (void)kInstallerSet;
    if (!go.GetComponent<Sound2D>()) go.AddComponent<Sound2D>();
    if (!go.GetComponent<Sound3D>()) go.AddComponent<Sound3D>();
}
