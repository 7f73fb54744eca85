// The drawing system: every enabled camera by depth (meshes, outline shells, particles, lines, canvases
// they own), then the screen-overlay UI, over OpenGL 3.3 core.
#pragma once

#include <cstdint>
#include <string>

namespace eng {

class Camera;
class RenderTexture;
class PixelImage;

/// What the last drawn frame cost and held.
struct RenderStats {
    std::int64_t frame = -1;  ///< world frame index it was drawn in (-1: none yet)
    int cameras = 0;
    int meshes = 0;        ///< mesh renderers drawn (all cameras)
    int translucent = 0;   ///< of those, drawn blended
    int culled = 0;        ///< mesh renderers a camera skipped as wholly out of its view
    int particles = 0;     ///< particle quads
    int lines = 0;         ///< line renderers
    int graphics = 0;      ///< UI graphics
    int drawCalls = 0;
    int meshTriangles = 0;  ///< triangles handed to the driver by mesh draw calls (a pass each)
    double cpuMilliseconds = 0;  ///< time spent issuing the frame (not waiting for the GPU)
};

/// A world system in FramePhase::Render. Windowed hosts draw every frame; headless runs draw only the
/// frames a capture asks for (Capture, Screenshots). With no OpenGL context available nothing is drawn:
/// RenderContext logs that once, captures report failure, and the game runs on.
///
/// Draw order of a frame: the screen is cleared to black; cameras by ascending depth each clear their
/// viewport as their clear flags say, then draw opaque meshes (front to back), translucent meshes,
/// particles and lines (back to front, lower sortingOrder first), then the camera-mode canvases bound to
/// them and the world-space canvases on layers they see; after all cameras the screen-overlay canvases,
/// in Canvas::SortedCanvases order. A camera with a targetTexture draws there (and its pixels are read
/// back into RenderTexture::pixels) instead of the screen.
class Renderer {
public:
    /// Registers the system with the world (idempotent; Capture and Screenshots do it themselves).
    static void Install();
    /// Windowed hosts: draw every frame (headless default: only frames with a pending capture).
    static void SetDrawEveryFrame(bool on);
    static bool drawEveryFrame();

    /// Draws the whole screen now (as the render phase would) into the screen target: the window's back
    /// buffer, or the off-screen screen target headless. False without a context.
    static bool DrawScreen();
    /// Reads the screen target drawn last into `out` (RGBA8, bottom row first, alpha forced opaque).
    static bool ReadScreen(PixelImage& out);
    /// Draws one camera now into `target` (its targetTexture is set for the call and restored), and
    /// reads the pixels back into target.pixels. False without a context.
    static bool DrawCamera(Camera& camera, RenderTexture& target);
    /// Blocks until the GPU finished everything issued (benchmarks).
    static void Finish();

    static RenderStats lastStats();
    /// True when a context exists or could be made (tries once, like drawing would).
    static bool available();
};

}  // namespace eng
