// Image and RawImage fields, native sizes and the preserve-aspect rectangle.
#include "platform/ui/Image.h"

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/ui/detail/UIJson.h"

namespace eng {

// Keeps what an image shows and how, and bumps the inherited version when that changes so the
// renderer can rebuild. Setters return early on an equal value, while Deserialize writes the
// members directly after the base fields. The native size methods resize the RectTransform from
// the picture, and DrawRect goes the other way, fitting the picture into the rectangle it already
// has.
void Image::SetSprite(std::shared_ptr<Sprite> s) {
    if (s == mSprite) return;
    mSprite = std::move(s);
    SetDirty();
}

bool Image::SetSpritePath(const std::string& resourcePath) {
    auto s = Resources::Load<Sprite>(resourcePath);
    if (!s) Log::Warning("UI: sprite \"" + resourcePath + "\" not found for image on \"" + GetName() + "\"");
    // Runs for a failed load too, so the old picture does not linger under a new path.
    SetSprite(s);
    return s != nullptr;
}

void Image::SetType(Type t) {
    if (t != mType) {
        mType = t;
        SetDirty();
    }
}
void Image::SetFillMethod(FillMethod m) {
    if (m != mFillMethod) {
        mFillMethod = m;
        SetDirty();
    }
}
void Image::SetFillAmount(float f) {
    // Clamped before the comparison, so 1.5 on an already full image counts as no change.
    f = Mathf::Clamp01(f);
    if (f != mFillAmount) {
        mFillAmount = f;
        SetDirty();
    }
}
void Image::SetFillOrigin(int o) {
    if (o != mFillOrigin) {
        mFillOrigin = o;
        SetDirty();
    }
}
void Image::SetFillClockwise(bool on) {
    if (on != mFillClockwise) {
        mFillClockwise = on;
        SetDirty();
    }
}
void Image::SetPreserveAspect(bool on) {
    if (on != mPreserveAspect) {
        mPreserveAspect = on;
        SetDirty();
    }
}
void Image::SetFillCenter(bool on) {
    if (on != mFillCenter) {
        mFillCenter = on;
        SetDirty();
    }
}

void Image::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!mSprite || !rt) return;
    // The anchors stay as they are; the size delta absorbs the difference, so a stretched image
    // also ends up at the sprite's size.
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, mSprite->rect.width);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, mSprite->rect.height);
    SetDirty();
}

Rect Image::DrawRect() const {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    // Both aspects below divide by a height, so an empty sprite or rectangle leaves here
    // unchanged.
    if (!mPreserveAspect || !mSprite || mSprite->rect.width <= 0 || mSprite->rect.height <= 0 || r.width <= 0 ||
        r.height <= 0)
        return r;
    float spriteAspect = mSprite->rect.width / mSprite->rect.height;
    float rectAspect = r.width / r.height;
    RectTransform* self = rt;
    Vector2 pivot = self->pivot();
    // The sprite is wider than the rectangle, so the width stays and the height shrinks. The pivot
    // shares out the spare room: a 200x100 sprite in a 100x100 rectangle gets height 50, and pivot
    // y 0.5 moves the bottom edge up by 25.
    if (spriteAspect > rectAspect) {
        float h = r.width / spriteAspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
    } else {
        float w = r.height * spriteAspect;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
    }
    return r;
}

using ui_detail::ReadEnum;

void Image::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Graphic::Deserialize(fields, ctx);
    // An absent or null field keeps the current sprite, while a path that fails to load clears it.
    if (fields.contains("sprite") && !fields["sprite"].is_null()) {
        const auto& s = fields["sprite"];
        if (s.is_string()) {
            mSprite = Resources::Load<Sprite>(s.get<std::string>());
            if (!mSprite)
                Log::Warning("UI: " + ctx.File() + ": " + ctx.ObjectPath() + ": sprite \"" + s.get<std::string>() +
                             "\" not found");
        } else if (s.is_object() && s.contains("atlas") && s["atlas"].is_string() && s.contains("name") &&
                   s["name"].is_string()) {
            auto atlas = Resources::Load<SpriteAtlas>(s["atlas"].get<std::string>());
            // A missing atlas and a missing name inside it both end as a null sprite and share one
            // warning.
            mSprite = atlas ? atlas->GetSprite(s["name"].get<std::string>()) : nullptr;
            if (!mSprite)
                Log::Warning("UI: " + ctx.File() + ": " + ctx.ObjectPath() + ": sprite " + s.dump() + " not found");
        } else {
            ctx.Error("field \"sprite\" must be a resource path or {\"atlas\": ..., \"name\": ...}");
        }
    }
    // The names stand in the order of the enum's values; keep the two in step when adding one.
    ReadEnum(fields, "imageType", mType, {"Simple", "Sliced", "Filled"}, ctx);
    ReadEnum(fields, "fillMethod", mFillMethod, {"Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"}, ctx);
    // Read into a local first so that the member never holds a value outside 0..1.
    float fill = mFillAmount;
    if (ReadField(fields, "fillAmount", fill, &ctx)) mFillAmount = Mathf::Clamp01(fill);
    ReadField(fields, "fillOrigin", mFillOrigin, &ctx);
    ReadField(fields, "fillClockwise", mFillClockwise, &ctx);
    ReadField(fields, "preserveAspect", mPreserveAspect, &ctx);
    ReadField(fields, "fillCenter", mFillCenter, &ctx);
    SetDirty();
}

void RawImage::SetTexture(std::shared_ptr<PixelImage> image) {
    // Compares pointers, not pixels: passing the same buffer again leaves the version where it is,
    // even if its contents were rewritten.
    if (image == mTexture) return;
    mTexture = std::move(image);
    SetDirty();
}

bool RawImage::SetPixels(int w, int h, const std::uint8_t* rgba, std::size_t size) {
    if (!mTexture) mTexture = std::make_shared<PixelImage>();
    // Writes into the buffer in place, so whoever shares it through SetTexture sees the new
    // picture too. Refused pixels leave the version alone.
    if (!mTexture->SetPixels(w, h, rgba, size)) return false;
    SetDirty();
    return true;
}

void RawImage::SetUvRect(Rect r) {
    if (r == mUvRect) return;
    mUvRect = r;
    SetDirty();
}

void RawImage::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!mTexture || !rt) return;
    // Sizes to the part shown: a 256 pixel wide buffer with a uv width of 0.5 gives 128.
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, mTexture->width() * mUvRect.width);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, mTexture->height() * mUvRect.height);
    SetDirty();
}

void RawImage::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    Graphic::Deserialize(fields, ctx);
    std::vector<float> uv;
    if (ReadField(fields, "uvRect", uv, &ctx)) {
        // Read as a list so the count can be checked; a wrong count is reported and the previous
        // rectangle stays.
        if (uv.size() == 4)
            mUvRect = Rect{uv[0], uv[1], uv[2], uv[3]};
        else
            ctx.Error("field \"uvRect\" needs [x, y, w, h]");
    }
}

MR_REGISTER_COMPONENT(Image)
MR_REGISTER_COMPONENT(RawImage)

}  // namespace eng
