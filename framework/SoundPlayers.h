// Attaches the 2D and 3D sound players to the application object (the service facade calls it at creation).
#pragma once

#include "platform/core/GameObject.h"

/// The facade's creation step cannot see this layer, so this layer hands it the installer: at start-up,
/// before main, ZebApplication::SetSoundPlayerInstaller is given SoundPlayers::AttachTo.
class SoundPlayers {
public:
    /// Adds Sound2D (which brings the audio listener) and Sound3D to `go`, each only once.
    static void AttachTo(eng::GameObject& go);
};
