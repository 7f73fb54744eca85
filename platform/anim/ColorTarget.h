// The colour seam between animation clips and whatever draws an object (images, texts, mesh renderers).
#pragma once

#include "platform/core/Math.h"

namespace eng {

/// Implemented by components whose colour a clip's "color" track may drive. The animator finds every
/// component of the target object that implements it (a cross-cast from Component), so a drawing
/// component only has to inherit this interface too:
///   class Image : public Graphic, public eng::IColorTarget { ... };
/// Header-only on purpose: other engine libraries can implement it without linking the animation library.
class IColorTarget {
public:
    virtual ~IColorTarget() = default;
    /// The colour as the component would draw it now (before any animation of this frame).
    virtual Color GetColor() const = 0;
    /// Called by the animator each sampled frame while a colour track drives this object.
    virtual void SetColor(const Color& color) = 0;
};

}  // namespace eng
