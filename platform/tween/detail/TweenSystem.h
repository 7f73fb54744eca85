// The tween system: owns running tweens and steps them in the world's tween phase (tween library only).
#pragma once

#include <vector>

#include "platform/core/World.h"
#include "platform/tween/Tween.h"

namespace eng::detail {

class TweenSystem final : public ISystem {
public:
    /// The one instance (never destroyed, so tweens may be touched during static destruction).
    static TweenSystem& Get();

    /// Registers with the world once.
    void Install();
    /// Takes a new tween; it runs from the next step.
    void Add(TweenPtr t);

    void Step(FramePhase phase) override;
    void OnWorldReset() override;

    /// Running tweens (not inside sequences) matching `pred`, collected first so that acting on them may
    /// run callbacks that create or kill tweens.
    template <typename Pred>
    std::vector<TweenPtr> Collect(Pred pred) const {
        std::vector<TweenPtr> out;
        auto scan = [&](const std::vector<TweenPtr>& list) {
            for (auto& t : list)
                if (t->IsActive() && !t->InSequence() && !t->TargetDead() && pred(*t)) out.push_back(t);
        };
        scan(mRunning);
        scan(mPending);
        return out;
    }
    int Count() const;

private:
    std::vector<TweenPtr> mRunning;
    std::vector<TweenPtr> mPending;  // created since the last step began
    bool mInstalled = false;
};

}  // namespace eng::detail
