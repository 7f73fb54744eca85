// CanvasScalerAdjust: the camera-size and canvas-size fitting.
#include "toolkit/CanvasScalerAdjust.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/ui/Canvas.h"
#include "toolkit/ScreenShape.h"

using namespace eng;

namespace {
// Fits an orthographic camera and its canvas to the screen so that a minimum area of canvas units
// stays visible. ResetCamera measures the view in world units between opposite viewport corners,
// derives the camera size from it, then measures again to size the canvas rectangle. Awake runs
// this once, and LateUpdate repeats it when the screen-size generation differs from the one last
// recorded.
Vector2 ViewWorldSize(const IUICamera& cam) {
    Vector3 d = cam.ViewportToWorldPoint(Vector3(1, 1, 0)) - cam.ViewportToWorldPoint(Vector3(0, 0, 0));
    return {d.x, d.y};
}
}  // namespace

void CanvasScalerAdjust::Awake() { ResetCamera(); }

void CanvasScalerAdjust::LateUpdate() {
    if (ScreenShapes::SizeGeneration() != mFitGeneration) ResetCamera();
}

void CanvasScalerAdjust::ResetCamera() {
    // Recorded before the checks, so a failed fit logs one error and is not retried every frame.
    mFitGeneration = ScreenShapes::SizeGeneration();
    Canvas* canvas = GetComponent<Canvas>();
    IUICamera* cam = canvas ? canvas->worldCamera() : nullptr;
    if (!cam) {
        Log::Error("CanvasScalerAdjust: \"" + GetName() + "\" has no canvas with a camera; nothing adjusted");
        return;
    }
    if (!cam->orthographic()) {
        Log::Error("CanvasScalerAdjust: the camera of \"" + GetName() + "\" is not orthographic; nothing adjusted");
        return;
    }
    // Both values are divisors below.
    if (Scale <= 0.0f || cam->orthographicSize() <= 0.0f) {
        Log::Error("CanvasScalerAdjust: \"" + GetName() + "\" needs a positive Scale and orthographic size");
        return;
    }
    transform()->SetLocalScale(Vector3(Scale, Scale, Scale));
    Vector2 v = ViewWorldSize(*cam);
    // Canvas units shown per unit of orthographic size, which depends on the aspect but not on the
    // current size.
    Vector2 r = v / (cam->orthographicSize() * Scale);
    if (r.x <= 0.0f || r.y <= 0.0f) {
        Log::Error("CanvasScalerAdjust: the camera of \"" + GetName() + "\" has an empty view; nothing adjusted");
        return;
    }
    // The larger quotient satisfies both minimums. At 9:16, r is (112.5, 200) with Scale 0.01: 768
    // / 112.5 = 6.83 beats 1280 / 200 = 6.4, so the width decides and about 1365 units show
    // vertically.
    cam->SetOrthographicSize(std::max(MinWidth / r.x, MinHeight / r.y));
    // Measured again because the camera's size has just changed.
    Vector2 v2 = ViewWorldSize(*cam);
    if (RectTransform* rt = canvas->rectTransform())
        rt->SetSizeDelta(Vector2(static_cast<float>(static_cast<int>(v2.x / Scale + 0.5f)),
                                 static_cast<float>(static_cast<int>(v2.y / Scale + 0.5f))));
}

void CanvasScalerAdjust::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "Scale", Scale, &ctx);
    ReadField(fields, "MinWidth", MinWidth, &ctx);
    ReadField(fields, "MinHeight", MinHeight, &ctx);
}

MR_REGISTER_COMPONENT(CanvasScalerAdjust)
