// Turns canvases' graphics (images, raw images, labels) into batched textured triangles.
#pragma once

#include <vector>

#include "platform/core/Math.h"
#include "platform/render/detail/Gpu.h"
#include "platform/render/detail/TextRenderer.h"

#include "platform/ui/Image.h"

namespace eng {
class Canvas;
}  // namespace eng

namespace eng::render {

/// The polygon a radial fill covers in `r`, as a fan from its first point (the pivot of the fill).
/// Empty when nothing is covered. Exposed for tests.
std::vector<Vector2> RadialFillFan(Rect r, Image::FillMethod method, int origin, bool clockwise, float amount);

class UIRenderer {
public:
    /// Draws the graphics of one sorting canvas with the batch already begun on `viewProj`.
    /// `pixelScale` is screen pixels per canvas unit (glyph resolution). Returns graphics drawn.
    int DrawCanvas(Gpu& gpu, TextRenderer& text, const Canvas& canvas, float pixelScale);

private:
    void DrawImage(Gpu& gpu, const Image& img, const Matrix4x4& toWorld, Color c, float unitsPerSpritePixel);
    void Emit(SpriteBatch& b, const Matrix4x4& m, Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1, Color c);
};

}  // namespace eng::render
