// The service layer's own helpers.
#include "toolkit/ZebUtils.h"

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/ui/Canvas.h"

using namespace eng;

// Builds scene objects from templates or names, places them, and answers small questions about the
// screen, the language and clicks. The creating and placing overloads that take a local pose end
// in the five-argument AddChild, which writes it, while the two shorter Instantiate forms leave
// the template's pose alone. A missing template travels back through the chain as nullptr. The
// only state used between calls is the map of accepted click times.
GameObject* ZebUtils::Instantiate(const std::string& path) { return Instantiate(path, nullptr); }

GameObject* ZebUtils::Instantiate(const std::string& path, Transform* parent) {
    auto tmpl = Resources::LoadTemplate(path);
    if (!tmpl) {
        Log::Error("ZebUtils: no object template \"" + path + "\"");
        return nullptr;
    }
    return eng::Instantiate(*tmpl, parent);
}

GameObject* ZebUtils::Instantiate(const std::string& path, Transform* parent, Vector3 localPos,
                                  Quaternion localRotation, Vector3 localScale) {
    // Created without a parent because AddChild attaches it and then replaces the template's own
    // placement.
    GameObject* go = Instantiate(path);
    if (!go) return nullptr;
    return AddChild(go, parent, localPos, localRotation, localScale);
}

GameObject* ZebUtils::AddChild(GameObject* child, Transform* parent, Vector3 localPos, Quaternion localRotation,
                               Vector3 localScale) {
    if (!child) return nullptr;
    // The parent is set before the pose because the three local values are relative to it;
    // whatever attaching does to them is overwritten below.
    child->transform()->SetParent(parent, false);
    child->transform()->SetLocalPosition(localPos);
    child->transform()->SetLocalRotation(localRotation);
    child->transform()->SetLocalScale(localScale);
    return child;
}

GameObject* ZebUtils::AddChild(GameObject* child, Transform* parent) {
    return AddChild(child, parent, Vector3::Zero(), Quaternion::Identity(), Vector3::One());
}

GameObject* ZebUtils::CreateGameObject(const std::string& name, Transform* parent) {
    return CreateGameObject(name, parent, Vector3::Zero(), Quaternion::Identity(), Vector3::One());
}

GameObject* ZebUtils::CreateGameObject(const std::string& name, Transform* parent, Vector3 localPos,
                                       Quaternion localRotation, Vector3 localScale) {
    return AddChild(GameObject::Create(name), parent, localPos, localRotation, localScale);
}

Canvas* ZebUtils::RootCanvas() {
    // Looked up on each call, so no pointer is held here that could outlive its scene.
    GameObject* go = GameObject::Find("Canvas");
    return go ? go->GetComponent<Canvas>() : nullptr;
}

namespace {
float Fraction(float v, int size) { return size > 0 ? v / static_cast<float>(size) : 0.0f; }
}  // namespace

float ZebUtils::safeAreaLeft() { return Fraction(Screen::safeArea().x, Screen::width()); }
float ZebUtils::safeAreaTop() { return Fraction(Screen::safeArea().y, Screen::height()); }
float ZebUtils::safeAreaRight() {
    const Rect r = Screen::safeArea();
    // The size is tested here as well, since Fraction's 0 for an unsized screen would turn into an
    // inset of 1, the whole screen. With W = 1000, x = 50 and width = 900 the result is 1 - 950 /
    // 1000 = 0.05.
    return Screen::width() > 0 ? 1.0f - Fraction(r.x + r.width, Screen::width()) : 0.0f;
}
float ZebUtils::safeAreaBottom() {
    const Rect r = Screen::safeArea();
    return Screen::height() > 0 ? 1.0f - Fraction(r.y + r.height, Screen::height()) : 0.0f;
}

std::string ZebUtils::GetLanguage() {
    std::string lang = Application::systemLanguage();
    // Folds only ASCII letters, so the result does not depend on the process locale; the
    // comparison below relies on it.
    for (char& c : lang)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lang == "chinesesimplified") return "chinese";
    return lang;
}

bool ZebUtils::CanClick(const std::string& key, float t) {
    const float now = Time::realtimeSinceStartup();
    auto it = s_canClickLastTimeMap.find(key);
    // A refused click leaves the stored time alone, so rapid clicking does not prolong the wait.
    // With t = 0.5 and a click accepted at 10.0, one at 10.4 is refused and one at 10.6 accepted.
    // A gap of exactly t is still refused.
    if (it == s_canClickLastTimeMap.end() || now - it->second > t) {
        s_canClickLastTimeMap[key] = now;
        return true;
    }
    return false;
}

std::vector<Vector2> ZebUtils::V3sToV2s(const std::vector<Vector3>& v3s) {
    std::vector<Vector2> out;
    out.reserve(v3s.size());
    // Drops z, so a round trip through V2sToV3s comes back with z = 0.
    for (const Vector3& v : v3s) out.emplace_back(v.x, v.y);
    return out;
}

std::vector<Vector3> ZebUtils::V2sToV3s(const std::vector<Vector2>& v2s) {
    std::vector<Vector3> out;
    out.reserve(v2s.size());
    for (const Vector2& v : v2s) out.emplace_back(v.x, v.y, 0.0f);
    return out;
}
