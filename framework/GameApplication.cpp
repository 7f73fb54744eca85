// Start-up steps of the application object and the reminder schedule on focus loss.
#include "framework/GameApplication.h"

#include "framework/LoadingScene.h"
#include "framework/SampleSound2D.h"
#include "framework/Sound2DKey2AudioProxy.h"
#include "platform/core/Serialization.h"
#include "toolkit/UIHooks.h"

using namespace eng;

MR_REGISTER_COMPONENT(GameApplication);

std::string GameApplication::StartupScene = "GameScene";
GameApplication* GameApplication::_instance = nullptr;
Ref<GameApplication> GameApplication::sInstanceRef;
std::function<std::optional<std::string>(const std::string&)>& GameApplication::MessageTextLookup() {
    static std::function<std::optional<std::string>(const std::string&)> lookup;
    return lookup;
}

GameApplication* GameApplication::Instance() {
    // The plain reference test, as the game expects; a destroyed object is also dropped, since handing
    // out a dangling pointer is never what a caller can use.
    if (_instance && sInstanceRef.Alive()) return _instance;
    _instance = nullptr;
    auto* go = GameObject::Create("");
    go->AddComponent<GameApplication>();
    return _instance;
}

void GameApplication::Awake() {
    _instance = this;
    sInstanceRef = Ref<GameApplication>(this);
    ZebApplicationImp::Awake();
    Application::SetTargetFrameRate(60);
    SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
    SampleSound2D::OnKey2AudioNoParam = &Sound2DKey2AudioProxy::OnKey2AudioNoParam;
    // The UI widgets sit below the framework: give them the sound players and the facade's haptics.
    UIHooks::SetPlaySoundEffect([](const std::string& key) { SampleSound2D::PlayEffect(key); });
    UIHooks::SetTapticImpact([](UITapticImpact type) {
        if (auto* app = GameApplication::Instance()) app->TapticImpact(static_cast<ZebApplication::TapticImpactType>(type));
    });
    Login();
    Application::SetMultiTouchEnabled(false);
    RegisterLocalNotification();
    if (!StartupScene.empty()) LoadingScene::GotoScene(StartupScene, "LoadingScene");
}

void GameApplication::OnApplicationFocus(bool hasFocus) {
    ZebApplicationImp::OnApplicationFocus(hasFocus);
    ClearAllLocalNotifications();
    if (hasFocus) return;
    auto& lookup = MessageTextLookup();
    if (!lookup) return;
    auto morrow = lookup("notify:nextday");
    auto day357 = lookup("notify:thirdday");
    auto day468 = lookup("notify:fourthday");
    if (!morrow || !day357 || !day468) return;
    AddCommonLocalNotifications(*morrow, *day357, *day468);
}

void GameApplication::OnDestroy() {
    ZebApplicationImp::OnDestroy();
    if (_instance == this) _instance = nullptr;
}

void GameApplication::ResetState() {
    _instance = nullptr;
    sInstanceRef.Reset();
}
