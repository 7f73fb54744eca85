// What an object looks like: a generated primitive or a model file, with a coloured material.
#pragma once

#include <string>

#include "platform/anim/ColorTarget.h"
#include "platform/core/GameObject.h"

namespace eng {

/// Fields in files: "mesh" ("box", "sphere", "cylinder", "capsule", "wedge", "plane", "quad", "cone",
/// "torus", or a model resource path), "color" ([r,g,b,a] or "#hex"; alpha < 1 draws translucent),
/// "transparent" (force blending), "unlit", "backFaces" (draw only back faces, slightly inflated by
/// "inflate": the outline shell), "emission" (added colour), "castShadow".
/// Drawing reads these each frame; a headless run only keeps the data. Primitive sizes and facing are
/// listed with Meshes (platform/render/Mesh.h); translucent objects draw after opaque ones, back to front.
class MeshRenderer : public Component, public IColorTarget {
public:
    const char* TypeName() const override { return "MeshRenderer"; }
    void Deserialize(const nlohmann::json& f, LoadContext& ctx) override;

    std::string mesh = "box";
    Color color = Color::White();
    Color emission = Color::Clear();
    bool transparent = false;
    bool unlit = false;
    bool backFaces = false;
    float inflate = 0.0f;  ///< world units the outline shell grows by
    bool castShadow = true;
    int sortingOrder = 0;  ///< translucent objects: higher draws later

    bool IsTranslucent() const { return transparent || color.a < 0.999f; }
    Color GetColor() const override { return color; }
    void SetColor(const Color& c) override { color = c; }
};

enum class LightType { Directional, Point };

/// The scene's directional light (one is used); ambient colour lives in RenderSettings.
class Light : public Component {
public:
    const char* TypeName() const override { return "Light"; }
    void Deserialize(const nlohmann::json& f, LoadContext& ctx) override;
    LightType type = LightType::Directional;
    Color color = Color::White();
    float intensity = 1.0f;
    /// The first enabled light on an active object, or nullptr.
    static Light* Main();
};

/// Scene-wide drawing settings (ambient light); a scene file sets them with a "RenderSettings" component.
class RenderSettings : public Component {
public:
    const char* TypeName() const override { return "RenderSettings"; }
    void Deserialize(const nlohmann::json& f, LoadContext& ctx) override;
    void OnEnable() override;
    static Color ambientLight();
    static void SetAmbientLight(Color c);
    Color ambient{0.45f, 0.45f, 0.5f, 1.0f};
};

}  // namespace eng
