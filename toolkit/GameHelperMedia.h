// GameHelper's effect members: flying text, flying UI objects and the camera shake. GameHelper derives from
// this class, so they read as GameHelper::FlyText(...).
#pragma once

#include <string>

namespace eng {
class GameObject;
class Transform;
}  // namespace eng

/// All static; main thread only. A started flight is tied to no scene: it ends quietly when its instance
/// is destroyed first (with the scene, say).
class GameHelperMedia {
public:
    /// Makes "UI/Prefabs/FlyText" under the "Canvas" object, shows `textStr` in its label, puts it at
    /// `fromTrans`'s world position, moves it to the world position `targetTrans` has now over `flyTime`
    /// seconds, fades the label out over 0.5 s and destroys it. Returns the instance, or null (with a
    /// warning) when the template, the canvas or either transform is missing.
    static eng::GameObject* FlyText(const std::string& textStr, eng::Transform* fromTrans, eng::Transform* targetTrans,
                                    float flyTime);
    /// Makes "UI/Prefabs/" + `prefabName` under "Canvas" at `fromTrans`, waits `delayTime`, moves it to
    /// `targetTrans`'s current world position over `flyTime`, then destroys it `destroyTime` seconds later.
    /// Returns the instance, or null (with a warning) as FlyText does.
    static eng::GameObject* FlyUIPrefab(const std::string& prefabName, eng::Transform* fromTrans,
                                        eng::Transform* targetTrans, float delayTime, float flyTime, float destroyTime);
    /// With a VirtualCamera and its CameraNoise on `cameraGo`: noise amplitude gain = `strength`, frequency
    /// gain = `vibrato`, both back to 0 after `shakeTime` seconds (unless the camera is gone by then).
    /// Otherwise nothing.
    static void CameraShake(eng::GameObject* cameraGo, float shakeTime, float strength, float vibrato);
};
