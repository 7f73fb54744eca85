// The tween system's stepping, ownership and world hooks.
#include "platform/tween/detail/TweenSystem.h"

#include <algorithm>

#include "platform/core/Time.h"

namespace eng::detail {

TweenSystem& TweenSystem::Get() {
    static TweenSystem* instance = new TweenSystem();
    return *instance;
}

void TweenSystem::Install() {
    if (mInstalled) return;
    mInstalled = true;
    World::Get().AddSystem(this, {FramePhase::Tweens});
}

void TweenSystem::Add(TweenPtr t) {
    Install();
    mPending.push_back(std::move(t));
}

void TweenSystem::Step(FramePhase) {
    if (!mPending.empty()) {
        mRunning.insert(mRunning.end(), std::make_move_iterator(mPending.begin()),
                        std::make_move_iterator(mPending.end()));
        mPending.clear();
    }
    const float dt = Time::deltaTime();
    const float udt = Time::unscaledDeltaTime();
    // Tweens created by callbacks land in mPending, so mRunning only shrinks (a reset from a callback);
    // the bound is re-checked and each tween is held while it runs.
    const std::size_t n = mRunning.size();
    for (std::size_t i = 0; i < n && i < mRunning.size(); ++i) {
        TweenPtr t = mRunning[i];
        if (!t->mActive || t->mInSequence) continue;
        t->Advance(t->mUnscaled ? udt : dt);
    }
    std::erase_if(mRunning, [](const TweenPtr& t) { return !t->mActive || t->mInSequence; });
}

void TweenSystem::OnWorldReset() {
    // Dropped without callbacks: their targets are gone with the world.
    for (auto* list : {&mRunning, &mPending})
        for (auto& t : *list) {
            t->mActive = false;
            t->Release();
        }
    mRunning.clear();
    mPending.clear();
}

int TweenSystem::Count() const {
    int n = 0;
    for (auto* list : {&mRunning, &mPending})
        for (auto& t : *list)
            if (t->mActive && !t->mInSequence && !t->TargetDead()) ++n;
    return n;
}

}  // namespace eng::detail
