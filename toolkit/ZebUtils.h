// The service layer's own helpers: instancing and placing objects, scene-tree search, the root canvas,
// safe-area insets, the system language and click debouncing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtilsMedia.h"

namespace eng {
class Canvas;
}

/// All static; main thread only. The search and placement helpers behave exactly as BrindleUtils's.
class ZebUtils : public ZebUtilsMedia {
public:
    /// Per key, the real time of the last accepted CanClick; independent of BrindleUtils's map.
    static inline std::map<std::string, float> s_canClickLastTimeMap;

    // ---------------------------------------------------------------- instancing and placing

    /// An instance of the object template at resource path `path` (loaded each time, no cache of ours),
    /// keeping the template's local placement; nullptr with an error line when there is no template.
    static eng::GameObject* Instantiate(const std::string& path);
    /// The same under `parent`.
    static eng::GameObject* Instantiate(const std::string& path, eng::Transform* parent);
    /// Instantiate(path), then AddChild with the given local placement.
    static eng::GameObject* Instantiate(const std::string& path, eng::Transform* parent, eng::Vector3 localPos,
                                        eng::Quaternion localRotation, eng::Vector3 localScale);
    /// Makes `child` a child of `parent` (null: a scene root), then sets local position, rotation and scale.
    static eng::GameObject* AddChild(eng::GameObject* child, eng::Transform* parent, eng::Vector3 localPos,
                                     eng::Quaternion localRotation, eng::Vector3 localScale);
    /// At local zero pose and unit scale.
    static eng::GameObject* AddChild(eng::GameObject* child, eng::Transform* parent);
    /// A new empty object named `name`, placed by AddChild.
    static eng::GameObject* CreateGameObject(const std::string& name, eng::Transform* parent);
    static eng::GameObject* CreateGameObject(const std::string& name, eng::Transform* parent, eng::Vector3 localPos,
                                             eng::Quaternion localRotation, eng::Vector3 localScale);
    static void ResetTransform(eng::GameObject* go) { BrindleUtils::ResetTransform(go); }
    static void DestoryAllChildren(eng::GameObject* parentGo) { BrindleUtils::DestoryAllChildren(parentGo); }
    static void DisableAllChildren(eng::GameObject* parentGo) { BrindleUtils::DisableAllChildren(parentGo); }
    static void SetActive(eng::GameObject* go, bool isActive) { BrindleUtils::SetActive(go, isActive); }
    template <typename T>
    static T* AddMissingComponent(eng::GameObject* go) { return BrindleUtils::AddMissingComponent<T>(go); }

    // ---------------------------------------------------------------- scene tree

    static eng::GameObject* FindGameObjectByName(eng::GameObject* parent, const std::string& name) {
        return BrindleUtils::FindGameObjectByName(parent, name);
    }
    static eng::GameObject* FindGameObjectByNameInAllChildren(eng::GameObject* parent, const std::string& name) {
        return BrindleUtils::FindGameObjectByNameInAllChildren(parent, name);
    }
    static eng::GameObject* FindGameObject(const std::string& parentName, const std::string& name) {
        return BrindleUtils::FindGameObject(parentName, name);
    }
    static eng::GameObject* FindGameObject(eng::GameObject* parentGo, const std::string& name) {
        return BrindleUtils::FindGameObject(parentGo, name);
    }
    /// The component T of the descendant named `name` (see FindGameObjectByNameInAllChildren), or nullptr.
    template <typename T>
    static T* FindComponent(eng::GameObject* go, const std::string& name) {
        return BrindleUtils::FindComponent<T>(go, name);
    }

    // ---------------------------------------------------------------- screen

    /// The canvas of the active scene object named "Canvas", or nullptr.
    static eng::Canvas* RootCanvas();
    /// Safe-area insets as fractions of the screen, from eng::Screen::safeArea() (x, y, width, height in
    /// pixels, y upward from the bottom edge) and the screen size W x H: left = x / W; top = y / H;
    /// right = 1 - (x + width) / W; bottom = 1 - (y + height) / H. (So "top" is measured from the lower
    /// edge of the safe rectangle and "bottom" from its upper edge.) 0 while the screen has no size.
    static float safeAreaLeft();
    static float safeAreaTop();
    static float safeAreaRight();
    static float safeAreaBottom();

    // ---------------------------------------------------------------- language, clicks, vectors

    /// The system language's name in lower case ("english", "japanese", "chinesetraditional");
    /// "chinesesimplified" is reported as "chinese".
    static std::string GetLanguage();
    /// As BrindleUtils::CanClick, on this class's own map.
    static bool CanClick(const std::string& key, float t);
    static bool CanClick(float t) { return CanClick("_default_", t); }

    static std::vector<eng::Vector2> V3sToV2s(const std::vector<eng::Vector3>& v3s);
    static std::vector<eng::Vector3> V2sToV3s(const std::vector<eng::Vector2>& v2s);
};
