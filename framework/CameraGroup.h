// The behaviour on a scene's camera group: cached accessors of its own object, "@" labels filled at creation.
#pragma once

#include "platform/core/GameObject.h"

/// On creation fills every text label on its object and its active descendants whose object name starts
/// with "@" with the string-table record of that whole name, exactly as stored; labels on inactive
/// objects and labels whose record is missing keep their text.
class CameraGroup : public eng::Component {
public:
    const char* TypeName() const override { return "CameraGroup"; }
    void Awake() override;

    /// The behaviour's own object.
    eng::GameObject* ccCameraGroup();
    /// Its transform.
    eng::Transform* ccCameraGroupTransform();
    /// Its transform, as a component.
    eng::Transform* ccCameraGroup_Transform();

private:
    eng::Ref<eng::GameObject> mCameraGroup;
    eng::Ref<eng::Transform> mCameraGroupTransform;
    eng::Ref<eng::Transform> mCameraGroup_Transform;
};
