// A trigger volume that removes whatever falls into it (parts that drop off a table).
#pragma once

#include "platform/core/GameObject.h"

/// Needs a trigger collider on its object. Every collider that enters it has its own object destroyed
/// (at the end of the frame); everyone holding a reference to that object then sees it as gone.
class DestroyArea : public eng::Component {
public:
    const char* TypeName() const override { return "DestroyArea"; }
    void OnTriggerEnter(eng::Component* other) override;
};
