// Scene changes through a covering overlay and an empty in-between scene, one change at a time.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/ui/Image.h"

/// The switcher. `GotoScene` loads the overlay scene additively; the overlay's behaviour covers the
/// screen, replaces everything with "LoadingBlankScene", then with the target, uncovers and removes itself.
/// A target that cannot be loaded brings back the scene the change started from (an error line says so); an
/// overlay that cannot be loaded ends the change at once (an error line, `Loading` cleared).
class LoadingScene : public eng::Component {
public:
    static bool Loading;
    static std::string NextScene;
    /// The active scene when the change was requested.
    static std::string FromScene;

    /// Requests a change; ignored while one runs.
    static void GotoScene(const std::string& nextSceneName, const std::string& loadingSceneName);

    void Awake() override;
    /// The loading sequence (a routine on this behaviour).
    eng::Routine LoadNextSceneAsync();
    /// Tests: forget a change in progress.
    static void ResetState();

protected:
    /// Prepares the covering effect, hidden.
    virtual void Init() = 0;
    /// Shows the cover, then calls `callback`.
    virtual void Enter(std::function<void()> callback) = 0;
    /// Hides the cover, then calls `callback`.
    virtual void Exit(std::function<void()> callback) = 0;
};

/// A white full-screen fade over 0.3 s of unscaled time.
class LoadingSceneFade : public LoadingScene {
public:
    const char* TypeName() const override { return "LoadingSceneFade"; }
    eng::Ref<eng::Image> image;

protected:
    void Init() override;
    void Enter(std::function<void()> callback) override;
    void Exit(std::function<void()> callback) override;
};

/// The empty in-between scene: releases what is no longer referenced on its first frame.
class LoadingBlankScene : public eng::Component {
public:
    const char* TypeName() const override { return "LoadingBlankScene"; }
    void Start() override;
};
