// Base of scene controllers: owns the scene-mode machine and ticks it each frame; modes are components.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "framework/LiteFSM.h"

/// The class name without namespaces or template arguments ("GameScene", "ModeA").
std::string ShortTypeName(const std::type_info& type);

class SceneBase : public eng::Component {
public:
    SceneBase() : mSceneModeFSM(std::make_unique<Zeb::LiteFSM>()) {}
    void Awake() override {}
    void Start() override {}
    /// Ticks the mode machine with the frame's scaled delta time.
    void Update() override { mSceneModeFSM->Update(eng::Time::deltaTime()); }
    void OnDestroy() override {}

    /// Requests the mode MODEPROXY; it takes effect in the controller's next per-frame step.
    template <typename MODEPROXY>
    void SwitchSceneMode() {
        mSceneModeFSM->SetNextState(ShortTypeName(typeid(MODEPROXY)));
    }
    Zeb::LiteFSM& SceneModeFSM() { return *mSceneModeFSM; }

protected:
    /// Registers one mode: a new root object named after the mode's class, holding the mode component.
    template <typename MODEPROXY, typename SCENEBASE>
    MODEPROXY* AddSceneModeProxy();

    std::unique_ptr<Zeb::LiteFSM> mSceneModeFSM;
};

#include "framework/SceneModeProxy.h"

template <typename MODEPROXY, typename SCENEBASE>
MODEPROXY* SceneBase::AddSceneModeProxy() {
    auto* go = eng::GameObject::Create("GameObject");
    auto* mode = go->AddComponent<MODEPROXY>();
    std::string name = ShortTypeName(typeid(*mode));
    go->SetName(name);
    mode->SetMain(static_cast<SCENEBASE*>(this));
    eng::Ref<MODEPROXY> ref(mode);
    mSceneModeFSM->Add(
        name, [ref](Zeb::LiteFSMState* s) { if (auto* m = ref.Get()) m->OnModeEnter(s); },
        [ref](Zeb::LiteFSMState* s) { if (auto* m = ref.Get()) m->OnModeUpdate(s); },
        [ref](Zeb::LiteFSMState* s) { if (auto* m = ref.Get()) m->OnModeExit(s); });
    mode->Initialize();
    return mode;
}
