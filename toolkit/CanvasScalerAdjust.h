// Sizes a world-space canvas and its orthographic camera so a minimum design area stays visible.
#pragma once

#include "platform/core/GameObject.h"

/// On the canvas's object; the canvas's camera must be orthographic. On creation (and on ResetCamera)
/// the canvas gets the uniform scale `Scale` (world units per canvas unit), the camera the smallest
/// orthographic size that shows all of `MinWidth` x `MinHeight` canvas units at the screen's aspect,
/// and the canvas rectangle the camera's whole view in canvas units (each side rounded to the nearest
/// integer). It fits again whenever the screen's size changes (a resize, full screen). A missing canvas,
/// camera or a perspective camera logs an error and changes nothing.
class CanvasScalerAdjust : public eng::Component {
public:
    const char* TypeName() const override { return "CanvasScalerAdjust"; }

    float Scale = 0.01f;
    float MinWidth = 768.0f;
    float MinHeight = 1280.0f;

    /// Runs the fitting again (after a screen size change, for example).
    void ResetCamera();

    void Awake() override;
    /// Fits again after a screen size change.
    void LateUpdate() override;

    /// Fields: "Scale", "MinWidth", "MinHeight".
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;

private:
    unsigned mFitGeneration = 0;
};
