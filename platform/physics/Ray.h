// A half-line in world space (origin and direction), used by ray casts and camera picking.
#pragma once

#include "platform/core/Math.h"

namespace eng {

/// Plain value: `direction` need not be normalised; ray casts normalise it themselves.
struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, 1};

    /// The point `distance` along the normalised direction.
    Vector3 GetPoint(float distance) const { return origin + direction.Normalized() * distance; }
};

}  // namespace eng
