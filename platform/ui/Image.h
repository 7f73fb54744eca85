// UI images: a sprite (or a solid colour) drawn simple, nine-sliced or partly filled; and raw pixel images.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Graphic.h"
#include "platform/ui/Sprite.h"

namespace eng {

/// A sprite stretched over the rectangle, tinted by the colour; without a sprite, a solid colour.
class Image : public Graphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Filled = 2 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

    const char* TypeName() const override { return "Image"; }

    const std::shared_ptr<Sprite>& sprite() const { return mSprite; }
    void SetSprite(std::shared_ptr<Sprite> s);
    /// Loads through Resources::Load<Sprite>; an absent picture clears the sprite and logs a warning.
    bool SetSpritePath(const std::string& resourcePath);

    Type type() const { return mType; }
    void SetType(Type t);
    FillMethod fillMethod() const { return mFillMethod; }
    void SetFillMethod(FillMethod m);
    /// 0..1 share shown by a Filled image (clamped).
    float fillAmount() const { return mFillAmount; }
    void SetFillAmount(float f);
    /// Which side or corner the fill starts from (0..3, meaning depends on the method).
    int fillOrigin() const { return mFillOrigin; }
    void SetFillOrigin(int o);
    bool fillClockwise() const { return mFillClockwise; }
    void SetFillClockwise(bool on);
    /// Keep the sprite's aspect inside the rectangle (letterboxed) instead of stretching it.
    bool preserveAspect() const { return mPreserveAspect; }
    void SetPreserveAspect(bool on);
    bool fillCenter() const { return mFillCenter; }
    void SetFillCenter(bool on);

    /// Sets the rectangle to the sprite's pixel size (nothing without a sprite).
    void SetNativeSize();
    /// The part of the rectangle a preserve-aspect image covers, in local space (the rect otherwise).
    Rect DrawRect() const;

    /// Fields: Graphic's, "sprite" (resource path, or {"atlas": path, "name": n}), "imageType" ("Simple" |
    /// "Sliced" | "Filled"), "fillMethod", "fillAmount", "fillOrigin", "fillClockwise", "preserveAspect",
    /// "fillCenter".
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    std::shared_ptr<Sprite> mSprite;
    Type mType = Type::Simple;
    FillMethod mFillMethod = FillMethod::Radial360;
    float mFillAmount = 1.0f;
    int mFillOrigin = 0;
    bool mFillClockwise = true;
    bool mPreserveAspect = false;
    bool mFillCenter = true;
};

/// A picture from an RGBA pixel buffer that other code fills (GIF player, captures). `uvRect` selects
/// the part of the buffer shown (fractions, origin bottom-left).
class RawImage : public Graphic {
public:
    const char* TypeName() const override { return "RawImage"; }

    const std::shared_ptr<PixelImage>& texture() const { return mTexture; }
    /// Shares `image` with its writer; nullptr shows the colour only.
    void SetTexture(std::shared_ptr<PixelImage> image);
    /// Copies a picture into the current buffer (creating one when there is none); false when `size` is
    /// not w * h * 4.
    bool SetPixels(int w, int h, const std::uint8_t* rgba, std::size_t size);
    Rect uvRect() const { return mUvRect; }
    void SetUvRect(Rect r);
    void SetNativeSize();

    /// Fields: Graphic's, "uvRect" ([x, y, w, h]). Pixels come from code.
    void Deserialize(const nlohmann::json& fields, LoadContext& ctx) override;

private:
    std::shared_ptr<PixelImage> mTexture;
    Rect mUvRect{0, 0, 1, 1};
};

}  // namespace eng
