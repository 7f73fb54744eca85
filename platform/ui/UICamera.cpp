// Default ray construction for UI cameras and the main-camera provider.
#include "platform/ui/UICamera.h"

namespace eng {

// Builds a ray from two unprojected points one depth unit apart, and finds the main camera by
// calling one shared provider anew on each lookup.
void IUICamera::ScreenPointToRay(Vector2 screen, Vector3& origin, Vector3& direction) const {
    origin = ScreenToWorldPoint(Vector3(screen.x, screen.y, 0.0f));
    Vector3 far = ScreenToWorldPoint(Vector3(screen.x, screen.y, 1.0f));
    direction = (far - origin).Normalized();
}

namespace {
std::function<IUICamera*()>& Provider() {
    static std::function<IUICamera*()> provider;
    return provider;
}
}  // namespace

void UICameras::SetMainCameraProvider(std::function<IUICamera*()> provider) { Provider() = std::move(provider); }

IUICamera* UICameras::Main() {
    auto& p = Provider();
    // Calling an empty std::function throws, so an unset provider is tested for first.
    return p ? p() : nullptr;
}

}  // namespace eng
