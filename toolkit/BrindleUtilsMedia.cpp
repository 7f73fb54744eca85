// BrindleUtils's media members: haptic patterns, "@" labels, textures and XML files, screen capture.
#include "toolkit/BrindleUtilsMedia.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Screen.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Capture.h"
#include "platform/render/RenderTexture.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Text.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/StringTableLookup.h"
#include "toolkit/UIHooks.h"

using namespace eng;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- haptics

namespace {
// Plays gated haptic patterns, fills text labels from the string table, keeps pictures and XML
// text on disk, and captures the screen into textures. The persistent variants only turn a name
// into a path and pass it on, and PNG and XML writes both end in WriteBytes, which makes the
// folder and replaces the file in one step. Haptic steps share one time entry with
// BrindleUtils::CanClick, so they compete with other requests under that key. CaptureScreen reuses
// one render target and one texture between calls, while TakePhoto makes a new texture for each
// photo.
constexpr const char* kTapticKey = "Taptic";

/// What one running pattern last got through the gate.
struct PatternState {
    // Until a step has got through, acceptedAt means nothing; without this flag its initial 0
    // could match a stored time of 0 and pass for an own step.
    bool accepted = false;
    float acceptedAt = 0.0f;
};

/// One step: through the shared "Taptic" gate, except that the pattern's own previous step does not
/// count against it. The steps are 0.2 s apart on the tween clock, which frame timing turns into a little
/// more or a little less than 0.2 s of real time, so a plain gate of 0.2 s would drop the pattern's own
/// steps about half the time. Any other accepted request in between still suppresses the step.
void TapticStep(const std::shared_ptr<PatternState>& state, UITapticImpact type, float gate) {
    auto& times = BrindleUtils::s_canClickLastTimeMap;
    auto last = times.find(kTapticKey);
    // Exact float comparison works because acceptedAt was copied from this very entry, and a
    // request accepted later overwrites it. Say the own step stored 10.00: at 10.19 the entry
    // still reads 10.00, so this step passes although only 0.19 s went by. Had another request
    // stored 10.10, the step would have to pass CanClick with a gap of 0.09 s.
    const bool ownStepWasLast = state->accepted && last != times.end() && last->second == state->acceptedAt;
    bool ok;
    if (ownStepWasLast) {
        // This branch bypasses CanClick, so the time is stored by hand; otherwise requests from
        // elsewhere would be measured against the previous step.
        times[kTapticKey] = Time::realtimeSinceStartup();
        ok = true;
    } else {
        ok = BrindleUtils::CanClick(kTapticKey, gate);
    }
    // A suppressed step leaves the state alone and does not stop the sequence; the next step is
    // again compared with the last one that got through.
    if (!ok) return;
    state->accepted = true;
    // Read back from the map, not from the clock, so that it equals the entry exactly when the
    // next step compares them.
    state->acceptedAt = times[kTapticKey];
    UIHooks::TapticImpact(type);
}

/// Three steps 0.2 s apart on the tween clock; not tied to any object, so it runs to its end.
void TapticPattern(UITapticImpact a, float gateA, UITapticImpact b, float gateB, UITapticImpact c, float gateC) {
    // The callbacks run after this function has returned, and their by-value captures keep the
    // state alive. Each call gets its own state, so two overlapping patterns treat each other's
    // steps as foreign and can suppress them.
    auto state = std::make_shared<PatternState>();
    Tweens::Sequence()
        ->AppendCallback([=] { TapticStep(state, a, gateA); })
        ->AppendInterval(0.2f)
        ->AppendCallback([=] { TapticStep(state, b, gateB); })
        ->AppendInterval(0.2f)
        ->AppendCallback([=] { TapticStep(state, c, gateC); });
}
}  // namespace

void BrindleUtilsMedia::SuccessTaptic() {
    TapticPattern(UITapticImpact::Medium, 0.2f, UITapticImpact::Medium, 0.2f, UITapticImpact::Heavy, 0.2f);
}

void BrindleUtilsMedia::FailTaptic() {
    // The shorter gate of the Light steps matters only when the last accepted request was not the
    // pattern's own: one made 0.15 s earlier would block a 0.2 s gate but lets these through.
    TapticPattern(UITapticImpact::Heavy, 0.2f, UITapticImpact::Light, 0.1f, UITapticImpact::Light, 0.1f);
}

// ---------------------------------------------------------------- labels

void BrindleUtilsMedia::AutoSetLabel(GameObject* go) {
    StringTableLookup::ForEachLabel(
        go, true,
        [](Text& label, const std::string& text) {
            std::string out;
            // Replacing "/n" turns two characters into one, so the result never outgrows the
            // input.
            out.reserve(text.size());
            for (std::size_t i = 0; i < text.size(); ++i) {
                // The length is checked before the next character is read, so a "/" at the very
                // end is copied as it stands. "//n" gives a slash and a line break. The pair
                // counts inside words too: "on/next" becomes "on", a line break and "ext".
                if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == 'n') {
                    out += '\n';
                    ++i;
                } else {
                    out += text[i];
                }
            }
            label.SetText(out);
        },
        [](Text& label) { Log::Warning("The String Key " + label.gameObject()->GetName() + " is missing"); });
}

// ---------------------------------------------------------------- files

namespace {
// The error_code overload keeps this from throwing. A folder, or a path that cannot be queried,
// counts as missing.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A bare file name has an empty parent path and needs no folder, so it passes without a call to
// EnsureDir.
bool EnsureParent(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    return parent.empty() || Paths::EnsureDir(parent.string());
}

// The string serves as a plain byte container, so PNG data with zero bytes fits. Both kinds of
// failure meet in the one log line at the end, with `what` naming the public operation; success
// returns from inside the else-if.
bool WriteBytes(const std::string& file, const std::string& bytes, const char* what) {
    std::string error;
    if (!EnsureParent(file)) error = "its folder cannot be created";
    else if (WriteFileAtomic(file, bytes, &error)) return true;
    Log::Error(std::string(what) + ": " + file + " not written (" + error + "); an existing file stays as it was");
    return false;
}
}  // namespace

std::string BrindleUtilsMedia::PersistentPngPath(const std::string& name) {
    // The name is joined as it is, so "a/b" means b.png in the subfolder a, which EnsureParent
    // creates on the first write.
    return Paths::persistentDataPath() + "/" + name + ".png";
}

std::string BrindleUtilsMedia::PersistentXmlPath(const std::string& filePath) {
    return Paths::persistentDataPath() + "/" + filePath + ".xml";
}

bool BrindleUtilsMedia::SaveTexture(const std::shared_ptr<Texture2D>& texture, const std::string& path) {
    if (!texture) return false;
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    // Empty output stands for a failed encoding. Stopping here keeps an existing picture from
    // being replaced by an empty file.
    if (png.empty()) {
        Log::Error("SaveTexture: " + path + " not written: the picture could not be encoded");
        return false;
    }
    return WriteBytes(path, std::string(png.begin(), png.end()), "SaveTexture");
}

std::shared_ptr<Texture2D> BrindleUtilsMedia::GetTexture(const std::string& path) {
    // A missing file is an ordinary answer and is not logged; the warnings below are for files
    // that exist but cannot be used.
    if (!Exists(path)) return nullptr;
    std::string bytes;
    if (!ReadFile(path, bytes)) {
        Log::Warning("GetTexture: " + path + " cannot be read; no texture");
        return nullptr;
    }
    // The 2 x 2 size is only a starting value, which LoadImage replaces with the size of the
    // picture.
    auto texture = std::make_shared<Texture2D>(2, 2, TextureFormat::ARGB32, false);
    std::string error;
    if (!texture->LoadImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &error)) {
        Log::Warning("GetTexture: " + path + " is not a readable PNG picture (" + error + "); no texture");
        return nullptr;
    }
    return texture;
}

bool BrindleUtilsMedia::RemoveTexture(const std::string& path) {
    if (!Exists(path)) return false;
    std::error_code ec;
    // If the file vanishes between the check and this call, remove sets no error and the answer is
    // still true.
    fs::remove(path, ec);
    if (ec) {
        Log::Error("RemoveTexture: " + path + " could not be deleted: " + ec.message());
        return false;  // the picture is still there
    }
    return true;
}

bool BrindleUtilsMedia::RenameTexture(const std::string& from, const std::string& to) {
    if (!Exists(from)) return false;
    std::error_code ec;
    // A rename does not create folders, so the target's folder has to exist first.
    if (!EnsureParent(to)) {
        Log::Error("RenameTexture: the folder of " + to + " cannot be created; " + from + " stays");
        return false;
    }
    fs::rename(from, to, ec);
    if (ec) {
        // Reported as not done: the caller's picture is still under its old name.
        Log::Error("RenameTexture: " + from + " could not be moved to " + to + ": " + ec.message());
        return false;
    }
    return true;
}

bool BrindleUtilsMedia::SaveTextureToPersistent(const std::shared_ptr<Texture2D>& texture, const std::string& name) {
    return SaveTexture(texture, PersistentPngPath(name));
}

std::shared_ptr<Texture2D> BrindleUtilsMedia::GetTextureFrom(const std::string& name) {
    return GetTexture(PersistentPngPath(name));
}

bool BrindleUtilsMedia::RemoveTextureToPersistent(const std::string& name) {
    return RemoveTexture(PersistentPngPath(name));
}

bool BrindleUtilsMedia::RenameTexturePersistent(const std::string& fromName, const std::string& toName) {
    return RenameTexture(PersistentPngPath(fromName), PersistentPngPath(toName));
}

std::shared_ptr<Sprite> BrindleUtilsMedia::GetSprite(const std::string& name) {
    // Nothing is cached: each call reads and decodes the file again and builds a new sprite.
    auto texture = GetTextureFrom(name);
    if (!texture) return nullptr;
    auto sprite = Sprite::Create(texture->image(), {0.5f, 0.5f});
    if (sprite) sprite->name = name;
    return sprite;
}

bool BrindleUtilsMedia::WriteXmlText(const std::string& file, const std::string& text) {
    // Only the SaveToXml template calls this, hence that name in the log line.
    return WriteBytes(file, text, "SaveToXml");
}

bool BrindleUtilsMedia::ReadXmlFile(const std::string& file, std::string& text) {
    // False covers both a missing file, which is silent, and an unreadable one, which is logged.
    // LoadFromXml stops on either, so it asks for a corrupt copy only when text was read but gave
    // no object.
    if (!Exists(file)) return false;
    if (!ReadFile(file, text)) {
        Log::Error("LoadFromXml: " + file + " cannot be read; left as it is");
        return false;
    }
    return true;
}

void BrindleUtilsMedia::KeepCorruptCopy(const std::string& file, const std::string& reason) {
    std::string why;
    // The eng:: prefix is required, since the plain name would find this member instead of the
    // free function. An empty result means that no copy was made, and `why` then holds the reason.
    const std::string copy = eng::KeepCorruptCopy(file, false, kCorruptCopiesKept, &why);
    Log::Error("LoadFromXml: " + file + " not read: " + reason + "; the file is left as it is" +
               (copy.empty() ? " (no copy could be kept: " + why + ")" : ", a copy is kept as " + copy));
}

// ---------------------------------------------------------------- capture

void BrindleUtilsMedia::TakePhoto() {
    // Dropped before anything can fail, so that an early return leaves null and not the previous
    // photo.
    lastTakePhotoTexture.reset();
    Camera* camera = Camera::main();
    if (!camera) {
        Log::Warning("TakePhoto: no main camera; no photo taken");
        return;
    }
    const int saved = camera->cullingMask;
    const int ui = LayerMask::NameToLayer("UI");
    // A negative index means there is no such layer; shifting by it would be undefined, so all
    // layers stay on. With index 5, 1 << 5 is 32 and its complement has every bit set but bit 5.
    camera->cullingMask = ui >= 0 ? ~(1 << ui) : -1;
    PixelImage shot;
    const bool ok = Capture::ScreenNow(shot);
    // Restored before the result is checked, so the failing path leaves the camera unchanged too.
    camera->cullingMask = saved;
    if (!ok || shot.width() < 1 || shot.height() < 1) {
        Log::Warning("TakePhoto: the screen could not be drawn; no photo taken");
        return;
    }
    auto photo = std::make_shared<Texture2D>(shot.width(), shot.height(), TextureFormat::ARGB32, false);
    photo->image()->SetPixels(shot.width(), shot.height(), shot.pixels().data(), shot.pixels().size());
    photo->Apply();
    lastTakePhotoTexture = photo;
    // The result is not used: if the write fails, the photo is still available in memory.
    SaveTextureToPersistent(photo, "screenShot");
}

std::shared_ptr<Texture2D> BrindleUtilsMedia::CaptureScreen(Camera* camera, bool isTransparent, int cullingMask) {
    s_lastCSFromFileName.reset();
    if (!camera) {
        Log::Warning("CaptureScreen: no camera; nothing captured");
        return nullptr;
    }
    const int saved = camera->cullingMask;
    // Since -1 means "keep the camera's own mask", it cannot be used to ask for every layer.
    if (cullingMask != -1) camera->cullingMask = cullingMask;

    const int w = Screen::width(), h = Screen::height();
    if (!s_lastCSRender || s_lastCSRender->width() != w || s_lastCSRender->height() != h)
        s_lastCSRender = std::make_shared<RenderTexture>(w, h);
    // This only lets go of the class's own reference; a caller still holding the earlier capture
    // keeps it at its old size.
    if (s_lastCSTexture && (s_lastCSTexture->width() != w || s_lastCSTexture->height() != h)) s_lastCSTexture.reset();
    if (!s_lastCSTexture) {
        s_lastCSTexture =
            std::make_shared<Texture2D>(w, h, isTransparent ? TextureFormat::ARGB32 : TextureFormat::RGB24, false);
        s_lastCSTexture->wrapMode = TextureWrapMode::Clamp;
    }

    RenderTexture& target = *s_lastCSRender;
    const bool drawn = Capture::CameraNow(*camera, target);
    if (drawn) {
        s_lastCSTexture->ReadPixels(target, Rect{0, 0, float(target.width()), float(target.height())}, 0, 0);
        s_lastCSTexture->Apply();
    }
    // Runs whether or not the drawing worked, and so has to come before the return below.
    if (cullingMask != -1) camera->cullingMask = saved;
    if (!drawn) {
        // The kept texture holds an older capture (or nothing): handing it back would pass it off as this one.
        Log::Warning("CaptureScreen: the camera could not be drawn; nothing captured");
        return nullptr;
    }
    // At an unchanged screen size the next capture overwrites these pixels, so a caller that wants
    // to keep them must copy them.
    return s_lastCSTexture;
}

std::shared_ptr<Texture2D> BrindleUtilsMedia::DoSnapshot() { return CaptureScreen(Camera::main(), false, -1); }
