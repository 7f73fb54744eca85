// Line renderer fields.
#include "platform/render/LineRenderer.h"

#include "platform/core/Serialization.h"

namespace eng {

// Fills a line's points, widths, colour and flags from JSON; "positions" lands in the private
// mPoints, the others in public fields under their own names.
MR_REGISTER_COMPONENT(LineRenderer);

void LineRenderer::Deserialize(const nlohmann::json& f, LoadContext& ctx) {
    ReadField(f, "positions", mPoints, &ctx);
    ReadField(f, "startWidth", startWidth, &ctx);
    ReadField(f, "endWidth", endWidth, &ctx);
    ReadField(f, "color", color, &ctx);
    ReadField(f, "useWorldSpace", useWorldSpace, &ctx);
    ReadField(f, "loop", loop, &ctx);
}

}  // namespace eng
