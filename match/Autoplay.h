// A computer finger for the player's table: it plays through the same pointer events a person makes.
#pragma once

#include <cstdint>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

class GameScene;
class MouldPart;

/// Drives eng::Input the way a person would: it looks for a correct loose part of the player's table that
/// a touch would find (a ray through its picture point hits that part), presses there, drags over the
/// player's mould in a few frames and lets go; on the results screen it waits, then taps the next button.
/// It never calls the match code directly, so everything goes through the match scene's own input step.
///
/// Call Step() once per frame after the world's frame: what it feeds is taken in by the next frame.
/// Deterministic: it draws nothing at random and reads only the scene, so a seeded run repeats exactly.
/// It follows scene changes by itself (a new match scene starts it afresh).
class Autoplay {
public:
    struct Settings {
        int dragFrames = 24;         ///< frames from the press to the release
        int pauseFrames = 12;        ///< frames between a release and the next press
        float settleSeconds = 0.3f;  ///< wait after the heap has arrived before the first press
        float resultsSeconds = 2.5f; ///< time on the results screen before the next button is tapped
    };

    Autoplay();
    explicit Autoplay(Settings settings);

    void Step();

    /// Presses on parts so far, releases over the mould, taps on the next button.
    int presses() const { return mPresses; }
    int drops() const { return mDrops; }
    int taps() const { return mTaps; }

    /// The part the finger would take now, or nullptr (exposed for tests).
    MouldPart* ChoosePart(GameScene& scene) const;
    /// The next button's centre on the screen; false when it is not shown.
    static bool NextButtonPoint(GameScene& scene, eng::Vector2& out);

private:
    enum class Phase { Idle, Pressed, Dragging, Pause, Tapped, Waiting };
    void Reset();
    void StepMatch(GameScene& scene);
    void StepResults(GameScene& scene);

    Settings mSettings;
    Phase mPhase = Phase::Idle;
    std::uint64_t mSceneId = 0;
    eng::Ref<MouldPart> mPart;
    eng::Vector2 mFrom, mTo;
    int mFrame = 0;
    double mHeapSince = -1.0;
    double mResultsSince = -1.0;
    int mPresses = 0, mDrops = 0, mTaps = 0;
};
