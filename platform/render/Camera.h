// Cameras: projection, culling mask, depth order, viewport and the world/screen/viewport conversions.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Screen.h"
#include "platform/physics/Ray.h"
#include "platform/ui/UICamera.h"

namespace eng {

class RenderTexture;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

/// A camera looks along its transform's forward (+z) with +y up and +x to the right of the picture.
/// Screen points are pixels with the origin at the bottom-left; their z is the depth in world units along
/// the camera's forward. All conversions work headless (they only need Screen's size).
class Camera : public Component, public IUICamera {
public:
    const char* TypeName() const override { return "Camera"; }
    void Deserialize(const nlohmann::json& f, LoadContext& ctx) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    /// The first enabled camera on an active object tagged "MainCamera", or nullptr.
    static Camera* main();
    /// Enabled cameras on active objects, sorted by depth (lowest first, drawn first).
    static std::vector<Camera*> allCameras();

    float fieldOfView = 60.0f;  ///< vertical, degrees
    bool isOrthographic = false;
    float orthoSize = 5.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;
    int cullingMask = -1;  ///< bit per layer
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
    Rect rect{0, 0, 1, 1};  ///< normalised viewport
    /// When set, the camera draws into this texture instead of the screen.
    std::shared_ptr<RenderTexture> targetTexture;

    float aspect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    Rect pixelRect() const override;
    Matrix4x4 projectionMatrix() const;
    /// World to camera space; camera space looks down -z as OpenGL expects.
    Matrix4x4 worldToCameraMatrix() const;

    Vector3 WorldToScreenPoint(Vector3 world) const override;
    Vector3 ScreenToWorldPoint(Vector3 screen) const override;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const override;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Ray ScreenPointToRay(Vector3 screen) const;
    Ray ViewportPointToRay(Vector3 viewport) const;
    void ScreenPointToRay(Vector2 screen, Vector3& origin, Vector3& direction) const override;
    bool orthographic() const override { return isOrthographic; }
    float orthographicSize() const override { return orthoSize; }
    void SetOrthographicSize(float s) override { orthoSize = s; }
    /// True if the layer is drawn by this camera.
    bool SeesLayer(int layer) const { return (cullingMask >> layer) & 1; }
};

}  // namespace eng
