// Camera projection and conversions.
#include "platform/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Serialization.h"
#include "platform/core/World.h"
#include "platform/render/RenderTexture.h"

namespace eng {

// Maps points between world space, viewport space (0 to 1 across the camera's rect) and screen
// pixels, builds the projection and view matrices, and loads camera settings from JSON. Screen
// conversions go through viewport space, and the size of the screen or target texture enters
// through pixelRect. The viewport conversions work from the transform, field of view and
// orthographic size directly, not from the matrices, so a change to the projection has to be made
// in both places.
MR_REGISTER_COMPONENT(Camera);

namespace {
IUICamera* MainForUI() { return Camera::main(); }
}  // namespace

void Camera::Deserialize(const nlohmann::json& f, LoadContext& ctx) {
    ReadField(f, "fieldOfView", fieldOfView, &ctx);
    ReadField(f, "orthographic", isOrthographic, &ctx);
    ReadField(f, "orthographicSize", orthoSize, &ctx);
    ReadField(f, "nearClipPlane", nearClipPlane, &ctx);
    ReadField(f, "farClipPlane", farClipPlane, &ctx);
    ReadField(f, "depth", depth, &ctx);
    ReadField(f, "backgroundColor", backgroundColor, &ctx);
    std::string clear;
    // Names match exactly, case included; an unknown one is reported and clearFlags keeps its
    // earlier value.
    if (ReadField(f, "clearFlags", clear, &ctx)) {
        if (clear == "SolidColor") clearFlags = CameraClearFlags::SolidColor;
        else if (clear == "Depth") clearFlags = CameraClearFlags::Depth;
        else if (clear == "Nothing") clearFlags = CameraClearFlags::Nothing;
        else if (clear == "Skybox") clearFlags = CameraClearFlags::Skybox;
        else ctx.Error("unknown clearFlags '" + clear + "'");
    }
    // Accepts a ready-made integer mask or a list of layer names; anything else is reported and
    // leaves the mask as it was.
    if (f.contains("cullingMask")) {
        if (f["cullingMask"].is_number_integer()) cullingMask = f["cullingMask"].get<int>();
        else if (f["cullingMask"].is_array()) {
            std::vector<std::string> names;
            ReadField(f, "cullingMask", names, &ctx);
            cullingMask = LayerMask::GetMask(names);
        } else {
            ctx.Error("field 'cullingMask' should be a mask or a list of layer names");
        }
    }
    std::vector<float> r;
    if (ReadField(f, "rect", r, &ctx)) {
        if (r.size() == 4) rect = {r[0], r[1], r[2], r[3]};
        else ctx.Error("field 'rect' should be [x, y, width, height]");
    }
    // Goes through SetEnabled, and last, so whatever that sets off finds the other fields already
    // loaded.
    bool en = enabled();
    if (ReadField(f, "enabled", en, &ctx)) SetEnabled(en);
}

// Registers a lookup function, not this camera, so the UI gets whichever camera main() finds when
// it asks. Disabling has nothing to undo here, since main() passes over disabled cameras.
void Camera::OnEnable() { UICameras::SetMainCameraProvider(&MainForUI); }
void Camera::OnDisable() {}
void Camera::OnDestroy() {}

Camera* Camera::main() {
    static const std::string kTag = "MainCamera";
    for (Component* comp : detail::ComponentsOfType<Camera>()) {
        if (!comp->Control()->ptr || !comp->enabled() || !comp->gameObject()->activeInHierarchy()) continue;
        if (comp->gameObject()->CompareTag(kTag)) return static_cast<Camera*>(comp);
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : FindObjectsOfType<Camera>())
        if (c->enabled()) out.push_back(c);
    // A stable sort keeps cameras of equal depth in the order the search returned them.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

Rect Camera::pixelRect() const {
    // A camera drawing into a texture converts against the texture, as it draws there.
    float w = static_cast<float>(targetTexture ? targetTexture->width() : Screen::width());
    float h = static_cast<float>(targetTexture ? targetTexture->height() : Screen::height());
    // On an 800 by 600 target, a rect of {0.5, 0, 0.5, 1} gives {400, 0, 400, 600}.
    return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

// Rounded to whole pixels and held to at least 1, so aspect() never divides by zero, even for an
// empty rect.
int Camera::pixelWidth() const { return std::max(1, static_cast<int>(std::lround(pixelRect().width))); }
int Camera::pixelHeight() const { return std::max(1, static_cast<int>(std::lround(pixelRect().height))); }
float Camera::aspect() const { return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight()); }

Matrix4x4 Camera::projectionMatrix() const {
    if (isOrthographic) {
        float a = aspect();
        return Matrix4x4::Ortho(-orthoSize * a, orthoSize * a, -orthoSize, orthoSize, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // Scale is fixed at one, so a scaled camera object does not stretch the view; the point
    // conversions below do the same.
    Matrix4x4 cam = Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::One());
    Matrix4x4 flip;
    // The transform looks along +z and camera space along -z: a point 5 units ahead has local z 5
    // and comes out at -5.
    flip.At(2, 2) = -1;
    return flip * cam.Inverse();
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 local = Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::One()).Inverse().MultiplyPoint3x4(world);
    float depthZ = local.z;
    float nx, ny;
    if (isOrthographic) {
        nx = local.x / (orthoSize * aspect());
        ny = local.y / orthoSize;
    } else {
        float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
        // Keeps the division finite in the camera's own plane. The returned z stays the unclamped
        // depth, negative for a point behind the camera, so callers should check its sign before
        // using x and y.
        float z = std::fabs(depthZ) < 1e-6f ? 1e-6f : depthZ;
        nx = local.x / (z * t * aspect());
        ny = local.y / (z * t);
    }
    // Moves -1..1 to 0..1: with orthoSize 5, a local y of 2.5 gives ny 0.5 and viewport y 0.75.
    return {nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, depthZ};
}

// Inverse of WorldToViewportPoint, with v.z as the depth along forward. In perspective a depth of
// 0 gives the camera's position whatever x and y are.
Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    float nx = v.x * 2 - 1, ny = v.y * 2 - 1;
    Vector3 local;
    if (isOrthographic) {
        local = {nx * orthoSize * aspect(), ny * orthoSize, v.z};
    } else {
        float t = std::tan(fieldOfView * kDeg2Rad * 0.5f);
        local = {nx * v.z * t * aspect(), ny * v.z * t, v.z};
    }
    return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::One()).MultiplyPoint3x4(local);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect r = pixelRect();
    return {(s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

// Takes two points one unit of depth apart at the same viewport place and joins them, which serves
// both projections: perspective rays fan out, orthographic ones run parallel to forward. The ray
// starts on the near plane, and v.z is ignored.
Ray Camera::ViewportPointToRay(Vector3 v) const {
    Vector3 nearP = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
    Vector3 farP = ViewportToWorldPoint({v.x, v.y, nearClipPlane + 1.0f});
    return Ray{nearP, (farP - nearP).Normalized()};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

void Camera::ScreenPointToRay(Vector2 screen, Vector3& origin, Vector3& direction) const {
    Ray r = ScreenPointToRay(Vector3{screen.x, screen.y, 0});
    origin = r.origin;
    direction = r.direction;
}

}  // namespace eng
