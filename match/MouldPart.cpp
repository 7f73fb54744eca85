// The part component: its flags and the hand-over event.
#include "match/MouldPart.h"

#include "platform/core/Serialization.h"

// Reads a part's flags and group from data, and raises its two events with the part itself as the
// argument.
MR_REGISTER_COMPONENT(MouldPart);

void MouldPart::Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) {
    eng::ReadField(fields, "isCorrect", isCorrect, &ctx);
    eng::ReadField(fields, "isSet", isSet, &ctx);
    int g = groupId;
    // A failed read keeps the current group.
    if (eng::ReadField(fields, "groupId", g, &ctx)) groupId = g;
}

void MouldPart::OnSetToMould() { onSetDone.Invoke(this); }

void MouldPart::OnDestroy() { onDestroyed.Invoke(this); }
