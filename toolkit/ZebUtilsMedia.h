// ZebUtils's media and feedback members: "@" labels on instancing, the read-only asset folder, camera
// snapshots, texture scaling and the music, sound and vibration switches. ZebUtils derives from this class.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/Texture2D.h"

namespace eng {
class Camera;
class GameObject;
class Transform;
}  // namespace eng

/// All static; main thread only.
class ZebUtilsMedia {
public:
    /// How the switches reach the sound player's mute flags, which live in the framework above the toolkit.
    /// The match layer installs the sound player's operations (match/ToolkitBootstrap.cpp); until then the
    /// stored settings "IsBackgroundMute" / "IsSoundEffectMute" (1 = muted) are read and written directly.
    struct MuteFlags {
        std::function<bool()> isBackgroundMute;
        std::function<void(bool)> setBackgroundMute;
        std::function<bool()> isSoundEffectMute;
        std::function<void(bool)> setSoundEffectMute;
    };
    static MuteFlags& SoundMuteFlags();

    /// ZebUtils::Instantiate(prefabFullpath, parent), then every text label in the instance's subtree
    /// (inactive ones included) named "@..." takes the string-table text of its whole name, unchanged.
    static eng::GameObject* InstantiateDump(const std::string& prefabFullpath, eng::Transform* parent);

    /// The text of the file `path` in the read-only asset folder (eng::Paths::streamingAssetsPath()), or
    /// nothing when it cannot be read or is empty. Blocks while reading. `path` must stay inside the folder:
    /// absolute paths and ".." parts are refused with an error line.
    static std::optional<std::string> ReadStreamingAssets(const std::string& path);

    /// Draws `camera` into a temporary w x h target and returns its pixels as a new ARGB32 texture (no
    /// mipmaps); the camera's own target is restored. Null for a null camera, and (with a warning) when the
    /// camera could not be drawn (no drawing context, a target the driver refuses).
    static std::shared_ptr<Texture2D> Snapshoot(eng::Camera* camera, int w, int h);
    /// The same through a target the size of the "Canvas" rectangle (truncated to whole units), reading
    /// the centred w x h window of it; scaled to targetW x targetH when both are non-zero. Null (with a
    /// warning) when the scene has no "Canvas" object with a rectangle or the camera could not be drawn.
    static std::shared_ptr<Texture2D> Snapshoot(eng::Camera* camera, int w, int h, int targetW, int targetH);
    /// A new targetWidth x targetHeight texture in `source`'s format, no mipmaps, each pixel (x, y) the
    /// bilinear sample of `source` at (x / targetWidth, y / targetHeight). The caller applies it. Null for a
    /// null source or a size below 1.
    static std::shared_ptr<Texture2D> ScaleTexture(const std::shared_ptr<Texture2D>& source, int targetWidth,
                                                   int targetHeight);

    /// True while the music is muted. Assigning any value toggles the music mute flag.
    static bool IsOpenMusicEffect();
    static void SetIsOpenMusicEffect(bool value);
    /// True while sound effects are muted. Assigning any value toggles the effect mute flag.
    static bool IsOpenSoundEffect();
    static void SetIsOpenSoundEffect(bool value);
    /// True while vibration is switched off (stored "is_vibrate_on", default 1, is 0). Assigning v stores
    /// 1 - v and saves the settings.
    static bool IsOpenVibrateEffect();
    static void SetIsOpenVibrateEffect(bool value);

    static constexpr const char* kVibrateKey = "is_vibrate_on";
};
