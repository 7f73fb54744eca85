// Frame capture: the next drawn frame or one camera, into pictures, render textures and PNG files; and
// the named screenshots of --screenshot-dir.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace eng {

class Camera;
class PixelImage;
class RenderTexture;

/// Main thread only. Requests for "the next frame" are served at the end of the render phase of the
/// frame in which they were made (or the next one, if made after it); headless runs draw exactly those
/// frames off-screen. Without an OpenGL context every capture fails (done(false)); the game goes on.
class Capture {
public:
    /// Saves the next drawn frame as a PNG file at `path` (folders are created; written atomically).
    static void NextFrameToFile(const std::string& path, std::function<void(bool ok)> done = {});
    /// Copies the next drawn frame into `out` (RGBA8, bottom row first, opaque).
    static void NextFrameToImage(std::shared_ptr<PixelImage> out, std::function<void(bool ok)> done = {});
    /// Draws the screen now, as it stands, into `out`.
    static bool ScreenNow(PixelImage& out);
    /// Draws `camera` now into `target` and fills target.pixels (see Renderer::DrawCamera).
    static bool CameraNow(Camera& camera, RenderTexture& target);
    /// Requests not yet served.
    static int pendingCount();
};

/// The folder of named screenshots (the host sets it from --screenshot-dir) and the call the game makes
/// at its moments ("guide.png", "match.png", "results.png").
class Screenshots {
public:
    /// "" switches screenshots off (the default). The folder is created on the first shot.
    static void SetDirectory(const std::string& dir);
    static const std::string& directory();
    static bool enabled();
    /// Saves the next drawn frame as `name` in the folder. `name` must be a plain file name (letters,
    /// digits, '.', '-', '_'; no folders); ".png" is added when missing. Returns false, doing nothing,
    /// when no folder is set (quietly) or the name is refused (a warning).
    static bool Take(const std::string& name, std::function<void(bool ok)> done = {});
    /// Where Take(name) writes ("" when no folder is set or the name is refused).
    static std::string PathOf(const std::string& name);
    /// How many shots were written since start-up.
    static int writtenCount();
};

}  // namespace eng
