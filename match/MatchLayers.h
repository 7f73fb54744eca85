// Masks of the layers the game casts its rays against, asked many times a frame. They are built-in layers,
// whose slots never change (a name may be given to a free slot, never taken from a built-in one), so each
// name is looked up once.
#pragma once

#include "platform/core/Serialization.h"

namespace MatchLayers {
inline int Table() {
    static const int mask = eng::LayerMask::GetMask({"Table"});
    return mask;
}
inline int MouldPart() {
    static const int mask = eng::LayerMask::GetMask({"MouldPart"});
    return mask;
}
inline int CheckArea() {
    static const int mask = eng::LayerMask::GetMask({"CheckArea"});
    return mask;
}
}  // namespace MatchLayers
