// The scene switcher, its white fade and the in-between scene.
#include "framework/LoadingScene.h"

#include "platform/tween/Tween.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

MR_REGISTER_COMPONENT(LoadingSceneFade);
MR_REGISTER_COMPONENT(LoadingBlankScene);

bool LoadingScene::Loading = false;
std::string LoadingScene::NextScene;
std::string LoadingScene::FromScene;

void LoadingScene::GotoScene(const std::string& nextSceneName, const std::string& loadingSceneName) {
    if (Loading) return;
    Loading = true;
    NextScene = nextSceneName;
    FromScene = SceneManager::GetActiveScene().name;
    auto overlay = SceneManager::LoadScene(loadingSceneName, LoadSceneMode::Additive);
    // Without its overlay the change never starts: clear the flag, or every later change would be dropped.
    std::weak_ptr<AsyncOperation> weak = overlay;  // the operation owns this handler: no cycle
    overlay->completed.Add([weak, loadingSceneName, nextSceneName] {
        auto op = weak.lock();
        if (!op || !op->failed) return;
        Log::Error("LoadingScene: overlay scene '" + loadingSceneName + "' could not be loaded; staying on '" +
                   FromScene + "' instead of going to '" + nextSceneName + "'");
        Loading = false;
    });
}

void LoadingScene::ResetState() {
    Loading = false;
    NextScene.clear();
    FromScene.clear();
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
    if (next->failed) {
        // Never leave the player on the blank scene: back to where the change started.
        Log::Error("LoadingScene: scene '" + NextScene + "' could not be loaded; returning to '" + FromScene + "'");
        if (!FromScene.empty() && FromScene != NextScene) {
            auto back = SceneManager::LoadSceneAsync(FromScene, LoadSceneMode::Single);
            co_await WaitFor(back);
            if (back->failed) Log::Error("LoadingScene: scene '" + FromScene + "' could not be loaded either");
        }
    }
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
