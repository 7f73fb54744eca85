// The marker of a table's drop zone, with an event nothing in the game raises yet.
#pragma once

#include "platform/core/GameObject.h"
#include "toolkit/Delegates.h"

/// The table keeps a reference to it; dropping itself is decided by ray casts against the layer "CheckArea".
class CheckArea : public eng::Component {
public:
    const char* TypeName() const override { return "CheckArea"; }

    ED_Void onCheckSuccess;
    /// Raises onCheckSuccess.
    void CheckSuccess();
};
