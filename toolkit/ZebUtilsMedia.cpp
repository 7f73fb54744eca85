// ZebUtils's media members: label filling on instancing, asset-folder reads, snapshots, scaling, switches.
#include "toolkit/ZebUtilsMedia.h"

#include <filesystem>

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/render/Camera.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderTexture.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "toolkit/StringTableLookup.h"
#include "toolkit/ZebUtils.h"

using namespace eng;
namespace fs = std::filesystem;

// Fills labels on new instances, reads asset files, captures and scales camera images, and keeps
// the music, sound and vibration switches. Both snapshot forms draw through DrawInto and give up
// with null if that fails; the longer one can pass its result through ScaleTexture. The music and
// sound switches go through the functions held here when these are set, and otherwise through
// stored settings, so installing them changes where later calls read and write. Vibration uses
// stored settings only.
ZebUtilsMedia::MuteFlags& ZebUtilsMedia::SoundMuteFlags() {
    // Built on the first call, so it can be used whatever the order of static initialisation. Its
    // functions start empty, which selects the stored settings.
    static MuteFlags flags;
    return flags;
}

GameObject* ZebUtilsMedia::InstantiateDump(const std::string& prefabFullpath, Transform* parent) {
    GameObject* go = ZebUtils::Instantiate(prefabFullpath, parent);
    StringTableLookup::ForEachLabel(go, true, [](Text& label, const std::string& text) { label.SetText(text); });
    return go;
}

std::optional<std::string> ZebUtilsMedia::ReadStreamingAssets(const std::string& path) {
    // The path comes from callers that may pass on outside text: it must name a file inside the folder.
    const fs::path rel = fs::path(path).lexically_normal();
    // The root name and root directory are tested separately because on Windows "C:x" and "/x" are
    // not absolute, yet joining either to the folder could replace part or all of the folder's
    // path.
    bool escapes = path.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory();
    // After normalising, a ".." survives only where it climbs above the start: "a/../b.txt" has
    // become "b.txt" and passes, while "a/../../b.txt" has become "../b.txt" and is refused.
    for (const auto& part : rel)
        if (part == "..") escapes = true;
    if (escapes) {
        Log::Error("ReadStreamingAssets: \"" + path + "\" is not a path inside the asset folder; refused");
        return std::nullopt;
    }
    const std::string file = (fs::path(Paths::streamingAssetsPath()) / rel).string();
    std::string text;
    if (!ReadFile(file, text)) {
        Log::Warning("ReadStreamingAssets: " + file + " cannot be read");
        return std::nullopt;
    }
    // An empty file gives the same result as a failed read, but without a log line.
    if (text.empty()) return std::nullopt;
    return text;
}

namespace {
/// Draws `camera` into `target` (the camera's own target is restored) and copies `rect` of it into `texture`.
bool DrawInto(Camera& camera, RenderTexture& target, Texture2D& texture, Rect rect) {
    // Pixels are copied only after a successful draw; on false the texture holds no picture and
    // both callers drop it.
    if (!Capture::CameraNow(camera, target)) {
        Log::Warning("Snapshoot: the camera could not be drawn; no snapshot");
        return false;
    }
    texture.ReadPixels(target, rect, 0, 0);
    return true;
}
}  // namespace

std::shared_ptr<Texture2D> ZebUtilsMedia::Snapshoot(Camera* camera, int w, int h) {
    if (!camera) {
        Log::Warning("Snapshoot: no camera; no snapshot");
        return nullptr;
    }
    RenderTexture target(w, h);
    auto texture = std::make_shared<Texture2D>(w, h, TextureFormat::ARGB32, false);
    if (!DrawInto(*camera, target, *texture, Rect{0, 0, float(w), float(h)})) return nullptr;
    texture->Apply();
    return texture;
}

std::shared_ptr<Texture2D> ZebUtilsMedia::Snapshoot(Camera* camera, int w, int h, int targetW, int targetH) {
    if (!camera) {
        Log::Warning("Snapshoot: no camera; no snapshot");
        return nullptr;
    }
    const RectTransform* canvas = RectTransform::Of(GameObject::Find("Canvas"));
    if (!canvas) {
        Log::Warning("Snapshoot: the scene has no \"Canvas\" object with a rectangle; no snapshot");
        return nullptr;
    }
    const Rect area = canvas->rect();
    // The size is truncated once here, and both the target and the window position use the
    // truncated values, so they agree with each other.
    const int cw = static_cast<int>(area.width), ch = static_cast<int>(area.height);
    RenderTexture target(cw, ch);
    auto texture = std::make_shared<Texture2D>(w, h, TextureFormat::ARGB32, false);
    // The window's half size uses integer division: for cw = 1080 and w = 101 it is 50, so x = 540
    // - 50 = 490. An odd cw leaves a half unit in x.
    const float x = cw * 0.5f - static_cast<float>(w / 2);
    const float y = ch * 0.5f - static_cast<float>(h / 2);
    if (!DrawInto(*camera, target, *texture, Rect{x, y, float(w), float(h)})) return nullptr;
    // A zero in either size means no scaling. A negative size gets past this test, but
    // ScaleTexture answers null for it and the unscaled picture is kept.
    if (targetW != 0 && targetH != 0) {
        if (auto scaled = ScaleTexture(texture, targetW, targetH)) texture = scaled;
    }
    // Applied once, after the choice between the two textures, because ScaleTexture returns its
    // result unapplied.
    texture->Apply();
    return texture;
}

std::shared_ptr<Texture2D> ZebUtilsMedia::ScaleTexture(const std::shared_ptr<Texture2D>& source, int targetWidth,
                                                       int targetHeight) {
    if (!source) return nullptr;
    if (targetWidth < 1 || targetHeight < 1) {
        Log::Warning("ScaleTexture: target size " + std::to_string(targetWidth) + " x " + std::to_string(targetHeight) +
                     " is empty; no texture");
        return nullptr;
    }
    auto out = std::make_shared<Texture2D>(targetWidth, targetHeight, source->format(), false);
    // Takes one sample for each target pixel, so the cost grows with the target's area. For a
    // width of 4 the sample positions are 0, 0.25, 0.5 and 0.75; 1 is never reached.
    for (int y = 0; y < targetHeight; ++y)
        for (int x = 0; x < targetWidth; ++x)
            out->SetPixel(x, y,
                          source->GetPixelBilinear(static_cast<float>(x) / targetWidth,
                                                   static_cast<float>(y) / targetHeight));
    return out;
}

// ---------------------------------------------------------------- switches

namespace {
constexpr const char* kBackgroundMuteKey = "IsBackgroundMute";
constexpr const char* kEffectMuteKey = "IsSoundEffectMute";

// A missing key reads as 0, not muted, and so does any stored value other than 1.
bool StoredFlag(const char* key) { return StoredSettings::GetInt(key, 0) == 1; }
void StoreFlag(const char* key, bool on) {
    StoredSettings::SetInt(key, on ? 1 : 0);
    // Saved on every change rather than left for a later save.
    StoredSettings::Save();
}
}  // namespace

bool ZebUtilsMedia::IsOpenMusicEffect() {
    // Getter and setter are tested separately, so they must be installed as a pair; with just one
    // of them, reads and writes would go to different places.
    auto get = SoundMuteFlags().isBackgroundMute;
    return get ? get() : StoredFlag(kBackgroundMuteKey);
}

void ZebUtilsMedia::SetIsOpenMusicEffect(bool) {
    // The new value comes from the current state and not from the argument, so two calls in a row
    // restore the first state whatever is passed.
    const bool muted = IsOpenMusicEffect();
    auto set = SoundMuteFlags().setBackgroundMute;
    if (set) set(!muted);
    else StoreFlag(kBackgroundMuteKey, !muted);
}

bool ZebUtilsMedia::IsOpenSoundEffect() {
    auto get = SoundMuteFlags().isSoundEffectMute;
    return get ? get() : StoredFlag(kEffectMuteKey);
}

// Works like the music toggle but on its own pair of functions and its own key, so neither switch
// affects the other.
void ZebUtilsMedia::SetIsOpenSoundEffect(bool) {
    const bool muted = IsOpenSoundEffect();
    auto set = SoundMuteFlags().setSoundEffectMute;
    if (set) set(!muted);
    else StoreFlag(kEffectMuteKey, !muted);
}

// The stored sense is opposite to the mute keys: here 1 means on. With nothing stored the default
// of 1 makes this false.
bool ZebUtilsMedia::IsOpenVibrateEffect() { return StoredSettings::GetInt(kVibrateKey, 1) == 0; }

void ZebUtilsMedia::SetIsOpenVibrateEffect(bool value) {
    // Unlike the two toggles above, this uses its argument: true stores 0, which
    // IsOpenVibrateEffect then reports as true, so repeating a call changes nothing.
    StoredSettings::SetInt(kVibrateKey, 1 - (value ? 1 : 0));
    StoredSettings::Save();
}
