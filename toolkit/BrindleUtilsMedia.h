// BrindleUtils's media and feedback members: haptic patterns, "@" labels, textures and XML on disk, screen
// capture. BrindleUtils derives from this class, so every member reads as BrindleUtils::SuccessTaptic().
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/render/RenderTexture.h"
#include "toolkit/Texture2D.h"
#include "toolkit/XmlSerializer.h"

namespace eng {
class Camera;
class GameObject;
class Sprite;
}  // namespace eng

/// All static; main thread only. File operations report problems in the log and answer false or null,
/// never throw. Persistent pictures are "<persistent data>/<name>.png", XML objects
/// "<persistent data>/<filePath>.xml"; writes are atomic (a reader or a crash never sees half a file),
/// and missing folders are created.
class BrindleUtilsMedia {
public:
    /// The last photo of TakePhoto (replaced by the next one).
    static inline std::shared_ptr<Texture2D> lastTakePhotoTexture;
    /// CaptureScreen's render target: made once at the screen size of that moment, kept for the run.
    static inline std::shared_ptr<eng::RenderTexture> s_lastCSRender;
    /// CaptureScreen's texture: kept while the screen size stays, replaced when it changes. Owned here.
    static inline std::shared_ptr<Texture2D> s_lastCSTexture;
    /// Reset to nothing by every CaptureScreen; nothing else uses it.
    static inline std::optional<std::string> s_lastCSFromFileName;

    // ---------------------------------------------------------------- haptics

    /// Medium, Medium, Heavy 0.2 s apart (tween clock), through UIHooks::TapticImpact; each step only when
    /// the gate CanClick("Taptic", 0.2) accepts it.
    static void SuccessTaptic();
    /// Heavy (gate 0.2 s), Light (gate 0.1 s), Light (gate 0.1 s), 0.2 s apart. Every step of every
    /// pattern shares the key "Taptic", so another haptic request within the gate suppresses a step; a
    /// pattern's own previous step does not (frame timing puts its steps a hair under 0.2 s apart as often
    /// as over).
    static void FailTaptic();

    // ---------------------------------------------------------------- labels

    /// Every text label in `go`'s subtree (inactive ones included) named "@..." takes the string-table
    /// text of its whole name with each "/n" turned into a line break; a missing key logs the warning
    /// "The String Key <name> is missing" and leaves the label.
    static void AutoSetLabel(eng::GameObject* go);

    // ---------------------------------------------------------------- textures on disk

    /// Encodes the texture as PNG and writes `path` (replacing a file). False for a null texture or a
    /// failed write (logged; the old file then stays).
    static bool SaveTexture(const std::shared_ptr<Texture2D>& texture, const std::string& path);
    /// The picture in `path` as a new ARGB32 texture without mipmaps (it takes the picture's size); null
    /// when the file is missing, or (with a warning) when it is not a readable PNG picture.
    static std::shared_ptr<Texture2D> GetTexture(const std::string& path);
    /// Deletes the file; true when it existed and is gone (a failed delete is logged and gives false).
    static bool RemoveTexture(const std::string& path);
    /// Moves `from` to `to` (replacing `to`); whether `from` existed.
    static bool RenameTexture(const std::string& from, const std::string& to);
    static bool SaveTextureToPersistent(const std::shared_ptr<Texture2D>& texture, const std::string& name);
    static std::shared_ptr<Texture2D> GetTextureFrom(const std::string& name);
    static bool RemoveTextureToPersistent(const std::string& name);
    static bool RenameTexturePersistent(const std::string& fromName, const std::string& toName);
    /// A sprite over the whole of GetTextureFrom(name), pivot (0.5, 0.5); null when there is no picture.
    static std::shared_ptr<eng::Sprite> GetSprite(const std::string& name);
    /// "<persistent data>/<name>.png".
    static std::string PersistentPngPath(const std::string& name);

    // ---------------------------------------------------------------- XML on disk

    /// "<persistent data>/<filePath>.xml".
    static std::string PersistentXmlPath(const std::string& filePath);
    /// Logs the full path; with `sourceObj` set, writes it as XML there (created or replaced, UTF-8). An
    /// unregistered type or a failed write is logged and leaves any existing file as it was.
    template <typename T>
    static void SaveToXml(const std::string& filePath, const T* sourceObj);
    /// One `T` read from the file, or null when the file is missing. A file that cannot be read, does not
    /// parse or does not describe a `T` logs an error naming the file and the reason, is left in place
    /// and copied to "<file>.corrupt.<local time>" (so a later save cannot lose what it held; the newest
    /// kCorruptCopiesKept copies are kept, none overwritten), and gives null.
    template <typename T>
    static std::unique_ptr<T> LoadFromXml(const std::string& filePath);
    static constexpr int kCorruptCopiesKept = 3;
    /// `obj` as XML text; "" (with an error line) when its type is not registered.
    template <typename T>
    static std::string Serializer(const T& obj);

    // ---------------------------------------------------------------- capture

    /// Draws the screen with the main camera seeing every layer but "UI" into a new lastTakePhotoTexture
    /// (the previous one is dropped), restores the camera's mask and saves the photo as the persistent
    /// picture "screenShot". Without a main camera or a drawing context the photo is null (logged).
    static void TakePhoto();
    /// Draws `camera` once (with `cullingMask` unless it is -1) into the kept render target and copies it
    /// into the kept texture (ARGB32 when `isTransparent`, else RGB24; no mipmaps; clamped), which it
    /// returns: the same texture object while the screen size stays. The camera's mask and target are
    /// restored. Null for a null camera, and (with a warning) when the camera could not be drawn (no drawing
    /// context, a target the driver refuses): the kept texture then keeps its old pixels but is not returned.
    static std::shared_ptr<Texture2D> CaptureScreen(eng::Camera* camera, bool isTransparent, int cullingMask);
    /// CaptureScreen(main camera, false, -1); null without a main camera.
    /// (Both the render target and the texture follow a change of the screen size, so a capture after the
    /// window was resized is the whole new screen.)
    static std::shared_ptr<Texture2D> DoSnapshot();

private:
    static bool WriteXmlText(const std::string& file, const std::string& text);
    static bool ReadXmlFile(const std::string& file, std::string& text);
    static void KeepCorruptCopy(const std::string& file, const std::string& reason);
};

template <typename T>
void BrindleUtilsMedia::SaveToXml(const std::string& filePath, const T* sourceObj) {
    const std::string file = PersistentXmlPath(filePath);
    eng::Log::Info("SaveToXml: " + file);
    if (!sourceObj) return;
    std::string text, error;
    if (!XmlSerializer::Serialize(*sourceObj, text, &error)) {
        eng::Log::Error("SaveToXml: " + file + " not written: " + error);
        return;
    }
    WriteXmlText(file, text);
}

template <typename T>
std::unique_ptr<T> BrindleUtilsMedia::LoadFromXml(const std::string& filePath) {
    const std::string file = PersistentXmlPath(filePath);
    if (!XmlSerializer::IsRegistered<T>()) {
        eng::Log::Error("LoadFromXml: " + file + " not read: its type is not registered with the XML serializer");
        return nullptr;
    }
    std::string text;
    if (!ReadXmlFile(file, text)) return nullptr;
    std::string error;
    auto obj = XmlSerializer::Deserialize<T>(text, &error);
    if (!obj) KeepCorruptCopy(file, error);
    return obj;
}

template <typename T>
std::string BrindleUtilsMedia::Serializer(const T& obj) {
    std::string text, error;
    if (!XmlSerializer::Serialize(obj, text, &error)) {
        eng::Log::Error("Serializer: " + error);
        return "";
    }
    return text;
}
