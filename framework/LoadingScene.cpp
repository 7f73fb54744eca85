// The scene switcher, its white fade and the in-between scene.
#include "framework/LoadingScene.h"

#include "platform/tween/Tween.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

MR_REGISTER_COMPONENT(LoadingSceneFade);
MR_REGISTER_COMPONENT(LoadingBlankScene);

bool LoadingScene::Loading = false;
std::string LoadingScene::NextScene;

void LoadingScene::GotoScene(const std::string& nextSceneName, const std::string& loadingSceneName) {
    if (Loading) return;
    Loading = true;
    NextScene = nextSceneName;
    SceneManager::LoadScene(loadingSceneName, LoadSceneMode::Additive);
}

void LoadingScene::ResetState() {
    Loading = false;
    NextScene.clear();
}

void LoadingScene::Awake() {
    SceneManager::DontDestroyOnLoad(gameObject());
    Init();
    Ref<LoadingScene> self(this);
    Enter([self] {
        if (auto* s = self.Get()) s->StartCoroutine(s->LoadNextSceneAsync());
    });
}

Routine LoadingScene::LoadNextSceneAsync() {
    auto blank = SceneManager::LoadSceneAsync("LoadingBlankScene", LoadSceneMode::Single);
    co_await WaitFor(blank);
    auto next = SceneManager::LoadSceneAsync(NextScene, LoadSceneMode::Single);
    co_await WaitFor(next);
    Ref<GameObject> self(gameObject());
    Exit([self] {
        if (auto* go = self.Get()) Object::DestroyImmediate(go);
        Loading = false;
    });
}

void LoadingSceneFade::Init() {
    image = Ref<Image>(ZebUtils::FindComponent<Image>(gameObject(), "Image"));
    if (image) image->SetColor(Color(1, 1, 1, 0));
}

namespace {
TweenPtr FadeTo(const Ref<Image>& img, Color to) {
    return Tweens::To([img] { return img ? img->color() : Color(1, 1, 1, 0); },
                      [img](Color c) { if (auto* i = img.Get()) i->SetColor(c); }, to, 0.3f)
        ->SetUpdate(true);
}
}  // namespace

void LoadingSceneFade::Enter(std::function<void()> callback) {
    // The cover lives on a persistent object; its tween ends with it if the overlay is destroyed.
    FadeTo(image, Color(1, 1, 1, 1))->SetTarget(gameObject())->OnComplete(std::move(callback));
}

void LoadingSceneFade::Exit(std::function<void()> callback) {
    FadeTo(image, Color(1, 1, 1, 0))->SetTarget(gameObject())->OnComplete(std::move(callback));
}

void LoadingBlankScene::Start() {
    Log::Info("Loading Blank Scene: release resources.");
    Resources::UnloadUnusedAssets();
}
