// Camera group: label filling and the three cached accessors.
#include "framework/CameraGroup.h"

#include "platform/core/Serialization.h"
#include "platform/ui/Text.h"
#include "toolkit/StringTableLookup.h"

using namespace eng;

void CameraGroup::Awake() {
    // Passing false leaves inactive objects out of the walk, so a label activated later still
    // shows the text it was authored with.
    StringTableLookup::ForEachLabel(gameObject(), false,
                                    [](Text& label, const std::string& text) { label.SetText(text); });
}

GameObject* CameraGroup::ccCameraGroup() {
    // Empty on the first call, so the reference is filled lazily; a dead one is replaced the same
    // way.
    if (!mCameraGroup.Alive()) mCameraGroup = Ref<GameObject>(gameObject());
    return mCameraGroup.Get();
}

Transform* CameraGroup::ccCameraGroupTransform() {
    if (mCameraGroupTransform.Alive()) return mCameraGroupTransform.Get();
    GameObject* go = ccCameraGroup();
    // Callers can get null here, and nothing is cached then, so the next call tries again.
    if (!go) return nullptr;
    mCameraGroupTransform = Ref<Transform>(go->transform());
    return mCameraGroupTransform.Get();
}

// Differs from ccCameraGroupTransform in finding the transform by component lookup and in keeping
// its own cache, filled independently.
Transform* CameraGroup::ccCameraGroup_Transform() {
    if (mCameraGroup_Transform.Alive()) return mCameraGroup_Transform.Get();
    GameObject* go = ccCameraGroup();
    if (!go) return nullptr;
    mCameraGroup_Transform = Ref<Transform>(go->GetComponent<Transform>());
    return mCameraGroup_Transform.Get();
}

MR_REGISTER_COMPONENT(CameraGroup)
