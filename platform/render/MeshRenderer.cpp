// Mesh renderer, light and render settings: data read from files, drawn by the renderer.
#include "platform/render/MeshRenderer.h"

#include "platform/core/Serialization.h"

namespace eng {

// Loads the fields of three components from JSON and holds the ambient light. Fields are read by
// name into public members, while the ambient colour is one value for the whole program, copied
// from a RenderSettings component when it is enabled.
MR_REGISTER_COMPONENT(MeshRenderer);
MR_REGISTER_COMPONENT(Light);
MR_REGISTER_COMPONENT(RenderSettings);

void MeshRenderer::Deserialize(const nlohmann::json& f, LoadContext& ctx) {
    ReadField(f, "mesh", mesh, &ctx);
    ReadField(f, "color", color, &ctx);
    ReadField(f, "emission", emission, &ctx);
    ReadField(f, "transparent", transparent, &ctx);
    ReadField(f, "unlit", unlit, &ctx);
    ReadField(f, "backFaces", backFaces, &ctx);
    ReadField(f, "inflate", inflate, &ctx);
    ReadField(f, "castShadow", castShadow, &ctx);
    ReadField(f, "sortingOrder", sortingOrder, &ctx);
    bool en = enabled();
    // SetEnabled is called only when the file has the field, so otherwise the current state stays.
    if (ReadField(f, "enabled", en, &ctx)) SetEnabled(en);
}

void Light::Deserialize(const nlohmann::json& f, LoadContext& ctx) {
    std::string t;
    // Any text other than exactly "Point" gives a directional light.
    if (ReadField(f, "lightType", t, &ctx)) type = t == "Point" ? LightType::Point : LightType::Directional;
    ReadField(f, "color", color, &ctx);
    ReadField(f, "intensity", intensity, &ctx);
}

Light* Light::Main() {
    for (Light* l : FindObjectsOfType<Light>())
        if (l->enabled()) return l;
    return nullptr;
}

namespace {
Color& Ambient() {
    static Color c{0.45f, 0.45f, 0.5f, 1.0f};
    return c;
}
}  // namespace

void RenderSettings::Deserialize(const nlohmann::json& f, LoadContext& ctx) { ReadField(f, "ambient", ambient, &ctx); }
// The component enabled last wins, and it overwrites an earlier SetAmbientLight, which does not
// change the `ambient` field.
void RenderSettings::OnEnable() { Ambient() = ambient; }
Color RenderSettings::ambientLight() { return Ambient(); }
void RenderSettings::SetAmbientLight(Color c) { Ambient() = c; }

}  // namespace eng
