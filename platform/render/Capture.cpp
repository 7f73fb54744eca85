// Capture requests and named screenshots, served by the drawing system.
#include "platform/render/Capture.h"

#include <filesystem>

#include "platform/core/Log.h"
#include "platform/render/Png.h"
#include "platform/render/Renderer.h"
#include "platform/render/detail/Frame.h"
#include "platform/ui/Sprite.h"

namespace eng {
namespace {

// Queues work for the next drawn frame, to be saved as a PNG or copied into an image, and offers
// immediate captures through the renderer. Named screenshots sit on top: a name is checked, turned
// into a path in the chosen directory and queued as a file capture, whose callback updates the
// state shared here. An empty directory means screenshots are off, so SetDirectory has to come
// before Take.
struct ShotState {
    std::string dir;
    int written = 0;
    bool warnedNoGl = false;
};
ShotState& Shots() {
    static ShotState s;
    return s;
}

// A plain file name: no folders, no parent references, nothing a shell or a path could misread.
bool SafeName(const std::string& name) {
    // The length is counted before any extension is added; refusing a leading dot also rules out
    // "." and "..".
    if (name.empty() || name.size() > 120 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string WithPng(const std::string& name) {
    // The size test keeps the subtraction from wrapping on short names. The match is
    // case-sensitive: "a.PNG" becomes "a.PNG.png".
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".png") == 0) return name;
    return name + ".png";
}

}  // namespace

void Capture::NextFrameToFile(const std::string& path, std::function<void(bool)> done) {
    // The callback runs later, so it holds its own copies of path and done. A null frame counts as
    // failure and is passed on as false.
    render::QueueFrameCapture([path, done](const PixelImage* frame) {
        bool ok = false;
        if (frame) {
            std::string why;
            ok = SavePng(path, *frame, &why);
            if (!ok) Log::Error("Render: screenshot " + path + " not written: " + why);
        }
        if (done) done(ok);
    });
}

void Capture::NextFrameToImage(std::shared_ptr<PixelImage> out, std::function<void(bool)> done) {
    // Sharing ownership of the image keeps it alive until the frame arrives, even if the caller
    // lets go of it.
    render::QueueFrameCapture([out, done](const PixelImage* frame) {
        if (frame && out) out->SetPixels(frame->width(), frame->height(), frame->pixels().data(), frame->pixels().size());
        if (done) done(frame != nullptr && out != nullptr);
    });
}

// Reads the pixels back only if drawing succeeded.
bool Capture::ScreenNow(PixelImage& out) { return Renderer::DrawScreen() && Renderer::ReadScreen(out); }
bool Capture::CameraNow(Camera& camera, RenderTexture& target) { return Renderer::DrawCamera(camera, target); }
int Capture::pendingCount() { return render::PendingFrameCaptures(); }

void Screenshots::SetDirectory(const std::string& dir) {
    Shots().dir = dir;
    if (!dir.empty()) Renderer::Install();
}

const std::string& Screenshots::directory() { return Shots().dir; }
bool Screenshots::enabled() { return !Shots().dir.empty(); }
int Screenshots::writtenCount() { return Shots().written; }

std::string Screenshots::PathOf(const std::string& name) {
    if (Shots().dir.empty() || !SafeName(name)) return "";
    return (std::filesystem::path(Shots().dir) / WithPng(name)).string();
}

// False means nothing was queued and done will not be called; true means only that the request is
// queued, with the outcome passed to done.
bool Screenshots::Take(const std::string& name, std::function<void(bool)> done) {
    if (Shots().dir.empty()) return false;
    if (!SafeName(name)) {
        Log::Warning("Render: screenshot name \"" + name + "\" refused (a plain file name is expected)");
        return false;
    }
    const std::string path = PathOf(name);
    Capture::NextFrameToFile(path, [path, done](bool ok) {
        if (ok) {
            ++Shots().written;
            Log::Info("Render: screenshot " + path);
        } else if (!Shots().warnedNoGl && !Renderer::available()) {
            // Set once and never cleared, so a run without OpenGL logs this a single time.
            Shots().warnedNoGl = true;
            Log::Warning("Render: screenshots are not written: no OpenGL context");
        }
        if (done) done(ok);
    });
    return true;
}

}  // namespace eng
