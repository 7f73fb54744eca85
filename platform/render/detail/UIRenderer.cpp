// UI geometry: simple, sliced and filled images, raw images and labels, in hierarchy order.
#include "platform/render/detail/UIRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"
#include "platform/ui/Text.h"

namespace eng::render {
namespace {

// Turns one canvas at a time into textured triangles in the shared gpu.batch. DrawCanvas walks the
// graphics in the order CollectGraphics returns them, chooses a path by dynamic type and passes on
// rectangles in local coordinates together with the graphic's matrix. Emit and the radial branch
// of DrawImage apply that matrix, so vertices enter the batch in world space. RadialFillFan is
// pure geometry that DrawImage calls for radial fills. The texture is batch state, so each path
// sets it before adding its triangles.
constexpr float kDeg = kPi / 180.0f;

// Distance along `dir` from `c` (inside or on `r`) to the rectangle's border.
float RayToBorder(Rect r, Vector2 c, Vector2 dir) {
    // Intersects the ray with the four border lines and keeps the nearest hit lying on the
    // rectangle. For a 4 by 2 rectangle at the origin, c = (2, 1) and dir = (1, 0), the line x = 4
    // gives t = 2 and wins, while x = 0 gives t = -2 and is dropped.
    float best = 1e30f;
    const float eps = 1e-5f;
    auto test = [&](float t) {
        // A t near zero is the edge that c itself lies on. Accepting it would collapse the fan
        // onto its pivot whenever the pivot is an edge midpoint or a corner.
        if (t <= eps || t >= best) return;
        Vector2 p = c + dir * t;
        if (p.x >= r.x - 1e-3f && p.x <= r.x + r.width + 1e-3f && p.y >= r.y - 1e-3f && p.y <= r.y + r.height + 1e-3f)
            best = t;
    };
    // The cosine of 90 degrees comes out in float as about -4e-8 rather than 0, so components this
    // small count as parallel to the border lines and are not divided by.
    if (std::fabs(dir.x) > 1e-7f) {
        test((r.x - c.x) / dir.x);
        test((r.x + r.width - c.x) / dir.x);
    }
    if (std::fabs(dir.y) > 1e-7f) {
        test((r.y - c.y) / dir.y);
        test((r.y + r.height - c.y) / dir.y);
    }
    return best < 1e29f ? best : 0.0f;
}

}  // namespace

// The result is the pivot, the border point at the start angle, the corners passed on the way and
// the border point at the end angle. For a square with Radial90, origin 0, clockwise and amount 1,
// the sweep runs from 90 to 0 degrees and gives BL, TL, TR, BR. With amount 0.5 it ends at 45
// degrees, exactly on TR, and gives BL, TL, TR.
std::vector<Vector2> RadialFillFan(Rect r, Image::FillMethod method, int origin, bool clockwise, float amount) {
    std::vector<Vector2> fan;
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0.0f || r.width <= 0 || r.height <= 0) return fan;
    // Wraps any origin into 0..3, the index range of the tables below; 5 becomes 1.
    origin &= 3;
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height, cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    Vector2 centre;
    float start = 0, sweep = 0;  // degrees, counter-clockwise positive
    switch (method) {
        case Image::FillMethod::Radial360: {
            centre = {cx, cy};
            const float starts[4] = {-90, 0, 90, 180};  // bottom, right, top, left
            start = starts[origin];
            sweep = 360;
            break;
        }
        case Image::FillMethod::Radial180: {
            const Vector2 centres[4] = {{cx, y0}, {x0, cy}, {cx, y1}, {x1, cy}};  // bottom, left, top, right
            // The two directions cover the same half from opposite ends: at the bottom pivot,
            // clockwise runs from 180 down to 0 and counter-clockwise from 0 up to 180, both
            // through 90.
            const float cw[4] = {180, 90, 0, -90}, ccw[4] = {0, -90, 180, 90};
            centre = centres[origin];
            start = clockwise ? cw[origin] : ccw[origin];
            sweep = 180;
            break;
        }
        case Image::FillMethod::Radial90: {
            const Vector2 centres[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};  // corners BL, TL, TR, BR
            const float cw[4] = {90, 0, -90, 180}, ccw[4] = {0, -90, 180, 90};
            centre = centres[origin];
            start = clockwise ? cw[origin] : ccw[origin];
            sweep = 90;
            break;
        }
        default: return fan;
    }
    const float dir = clockwise ? -1.0f : 1.0f;
    const float total = sweep * amount;
    auto boundary = [&](float deg) {
        Vector2 d{std::cos(deg * kDeg), std::sin(deg * kDeg)};
        return centre + d * RayToBorder(r, centre, d);
    };
    // Corners passed by the sweep, in sweep order.
    std::vector<std::pair<float, Vector2>> corners;
    for (Vector2 c : {Vector2{x0, y0}, Vector2{x1, y0}, Vector2{x1, y1}, Vector2{x0, y1}}) {
        Vector2 d = c - centre;
        // A corner that is the pivot itself has no direction to measure.
        if (d.SqrMagnitude() < 1e-10f) continue;
        float a = std::atan2(d.y, d.x) / kDeg;
        // Degrees travelled from the start in the sweep's own direction. fmod keeps the sign of
        // its input, hence the wrap: with start 90, clockwise, a corner at 135 gives -45 and so
        // 315, late in the sweep.
        float s = std::fmod((a - start) * dir, 360.0f);
        if (s < 0) s += 360.0f;
        // Corners at either end of the sweep are left out because the two border points already
        // stand there; a second copy would add a triangle without area.
        if (s > 1e-4f && s < total - 1e-4f) corners.push_back({s, c});
    }
    std::sort(corners.begin(), corners.end(), [](auto& a, auto& b) { return a.first < b.first; });
    fan.push_back(centre);
    fan.push_back(boundary(start));
    for (auto& [s, c] : corners) fan.push_back(c);
    fan.push_back(boundary(start + dir * total));
    return fan;
}

void UIRenderer::Emit(SpriteBatch& b, const Matrix4x4& m, Vector2 p0, Vector2 p1, Vector2 uv0, Vector2 uv1, Color c) {
    // Empty or inverted rectangles are dropped here, which lets the slicing code pass cells of
    // zero width or height. Only positions are tested, so reversed texture coordinates still draw,
    // mirrored.
    if (p1.x <= p0.x || p1.y <= p0.y) return;
    auto v = [&](float x, float y, float u, float vv) {
        Vector3 w = m.MultiplyPoint3x4({x, y, 0});
        return SpriteVertex{w.x, w.y, w.z, u, vv, c.r, c.g, c.b, c.a};
    };
    b.Quad(v(p0.x, p0.y, uv0.x, uv0.y), v(p1.x, p0.y, uv1.x, uv0.y), v(p1.x, p1.y, uv1.x, uv1.y),
           v(p0.x, p1.y, uv0.x, uv1.y));
}

void UIRenderer::DrawImage(Gpu& gpu, const Image& img, const Matrix4x4& m, Color c, float unitsPerSpritePixel) {
    SpriteBatch& b = gpu.batch;
    const Rect r = img.DrawRect();
    if (r.width <= 0 || r.height <= 0) return;
    const auto& sprite = img.sprite();
    GLuint tex = gpu.White();
    Vector2 uv0{0, 0}, uv1{1, 1};
    float texW = 1, texH = 1;
    // Without a sprite, or when no texture can be had for it, the white texture and the full 0..1
    // range stay in force and the image becomes a plain rectangle in its colour.
    if (sprite) {
        const GpuTexture* t = sprite->pixels ? gpu.ImageTexture(sprite->pixels)
                                             : (sprite->texturePath.empty() ? nullptr : gpu.FileTexture(sprite->texturePath));
        if (t) {
            tex = t->id;
            texW = static_cast<float>(t->width);
            texH = static_cast<float>(t->height);
            uv0 = {sprite->rect.x / texW, sprite->rect.y / texH};
            uv1 = {(sprite->rect.x + sprite->rect.width) / texW, (sprite->rect.y + sprite->rect.height) / texH};
        }
    }
    b.SetTexture(tex);
    const Vector2 p0{r.x, r.y}, p1{r.x + r.width, r.y + r.height};
    // Maps a point of the rectangle to the matching point of the sprite, so a partial fill crops
    // the picture instead of squeezing it.
    auto uvAt = [&](Vector2 p) {
        return Vector2{uv0.x + (uv1.x - uv0.x) * (p.x - r.x) / r.width, uv0.y + (uv1.y - uv0.y) * (p.y - r.y) / r.height};
    };
    switch (img.type()) {
        case Image::Type::Sliced: {
            const Vector4 bd = sprite ? sprite->border : Vector4{};
            // Slicing needs a real texture and some border; otherwise the break leads to the
            // single stretched quad at the end.
            if (!sprite || tex == gpu.White() || (bd.x + bd.y + bd.z + bd.w) <= 0) break;
            float L = bd.x * unitsPerSpritePixel, B = bd.y * unitsPerSpritePixel, R = bd.z * unitsPerSpritePixel,
                  T = bd.w * unitsPerSpritePixel;
            // Borders wider than the rectangle shrink together, as much as needed.
            if (L + R > r.width) {
                // With L = 30, R = 10 and a width of 20, k is 0.5 and the borders become 15 and 5,
                // which leaves the middle column no width.
                float k = r.width / (L + R);
                L *= k, R *= k;
            }
            if (B + T > r.height) {
                float k = r.height / (B + T);
                B *= k, T *= k;
            }
            const float xs[4] = {p0.x, p0.x + L, p1.x - R, p1.x}, ys[4] = {p0.y, p0.y + B, p1.y - T, p1.y};
            // Texture cuts use the border in sprite pixels, unscaled and unshrunk, so a shrunken
            // border still shows its whole strip of the sprite.
            const float us[4] = {uv0.x, uv0.x + bd.x / texW, uv1.x - bd.z / texW, uv1.x};
            const float vs[4] = {uv0.y, uv0.y + bd.y / texH, uv1.y - bd.w / texH, uv1.y};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    if (i == 1 && j == 1 && !img.fillCenter()) continue;
                    Emit(b, m, {xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, c);
                }
            return;
        }
        case Image::Type::Filled: {
            const float f = std::clamp(img.fillAmount(), 0.0f, 1.0f);
            if (f <= 0) return;
            if (img.fillMethod() == Image::FillMethod::Horizontal || img.fillMethod() == Image::FillMethod::Vertical) {
                Vector2 a = p0, z = p1;
                if (img.fillMethod() == Image::FillMethod::Horizontal) {
                    // Bit 0 of the origin picks the side that stays fixed. For a width of 200 and
                    // f = 0.25, an even origin keeps the left 50 units and an odd one the right
                    // 50.
                    if ((img.fillOrigin() & 1) == 0) z.x = p0.x + r.width * f;
                    else a.x = p1.x - r.width * f;
                } else {
                    if ((img.fillOrigin() & 1) == 0) z.y = p0.y + r.height * f;
                    else a.y = p1.y - r.height * f;
                }
                Emit(b, m, a, z, uvAt(a), uvAt(z), c);
                return;
            }
            auto fan = RadialFillFan(r, img.fillMethod(), img.fillOrigin(), img.fillClockwise(), f);
            auto v = [&](Vector2 p) {
                Vector3 w = m.MultiplyPoint3x4({p.x, p.y, 0});
                Vector2 uv = uvAt(p);
                return SpriteVertex{w.x, w.y, w.z, uv.x, uv.y, c.r, c.g, c.b, c.a};
            };
            // A fan of n points gives n - 2 triangles around the pivot. Writing the test as i + 1
            // < size also keeps an empty fan from wrapping the unsigned size.
            for (std::size_t i = 1; i + 1 < fan.size(); ++i) b.Triangle(v(fan[0]), v(fan[i]), v(fan[i + 1]));
            return;
        }
        default: break;
    }
    Emit(b, m, p0, p1, uv0, uv1, c);
}

int UIRenderer::DrawCanvas(Gpu& gpu, TextRenderer& text, const Canvas& canvas, float pixelScale) {
    int drawn = 0;
    // Sprite pixels per canvas unit follow the root scaler's reference (100 unless set).
    float refPPU = 100.0f;
    if (auto* scaler = canvas.rootCanvas()->GetComponent<CanvasScaler>()) refPPU = scaler->referencePixelsPerUnit;
    for (Graphic* g : canvas.CollectGraphics()) {
        RectTransform* rt = g->rectTransform();
        if (!rt) continue;
        const Color c = g->DrawColor();
        if (c.a <= 0.0f) continue;
        const Matrix4x4& m = rt->localToWorldMatrix();
        if (auto* img = dynamic_cast<Image*>(g)) {
            // The ratio passed on is canvas units per sprite pixel: with a reference of 100 and a
            // sprite at 50, a 12 pixel border becomes 24 units. A value that is not positive
            // counts as 100, which avoids dividing by zero.
            float ppu = img->sprite() && img->sprite()->pixelsPerUnit > 0 ? img->sprite()->pixelsPerUnit : 100.0f;
            DrawImage(gpu, *img, m, c, refPPU / ppu);
        } else if (auto* raw = dynamic_cast<RawImage*>(g)) {
            const GpuTexture* t = gpu.ImageTexture(raw->texture());
            gpu.batch.SetTexture(t ? t->id : gpu.White());
            const Rect r = rt->rect();
            const Rect uv = raw->uvRect();
            Emit(gpu.batch, m, {r.x, r.y}, {r.x + r.width, r.y + r.height}, {uv.x, uv.y}, {uv.x + uv.width, uv.y + uv.height}, c);
        } else if (auto* label = dynamic_cast<Text*>(g)) {
            if (!text.Available()) continue;
            for (const GlyphQuad& q : text.Layout(*label, rt->rect(), pixelScale)) {
                // Each glyph names its own texture, so it is set per quad and not once per label.
                gpu.batch.SetTexture(q.texture);
                Emit(gpu.batch, m, {q.x0, q.y0}, {q.x1, q.y1}, {q.u0, q.v0}, {q.u1, q.v1}, c);
            }
        } else {
            continue;  // a graphic kind we do not know how to draw
        }
        ++drawn;
    }
    return drawn;
}

}  // namespace eng::render
