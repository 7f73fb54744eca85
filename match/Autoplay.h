// A computer finger for the player's table: it plays through the same pointer events a person makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

class GameScene;
class MouldPart;

/// How a finger plays: how long it thinks before each pick, how fast it moves, how often it errs.
/// Movement times follow Fitts' law, T = a + b * log2(D / W + 1), with D the distance on the screen and W
/// the target's width on the screen (the part for the reach, the mould's drop area for the drag).
struct AutoplayProfile {
    std::string name = "expert";
    float reactionSeconds = 0.0f;  ///< mean think time before each pick (choosing the part)
    float reactionSpread = 0.0f;   ///< relative spread of the think time (0: always the mean)
    float pointA = 0.0f;           ///< reach to the part: Fitts intercept (s)
    float pointB = 0.0f;           ///< reach to the part: Fitts slope (s per bit)
    float dragA = 0.4f;            ///< drag to the mould: Fitts intercept (s)
    float dragB = 0.0f;            ///< drag to the mould: Fitts slope (s per bit)
    float wrongChance = 0.0f;      ///< chance that a pick takes a wrong part (refused, it flies back)
    float missChance = 0.0f;       ///< chance that a drop is let go short of the mould
    float pauseSeconds = 0.2f;     ///< after a release, before the next pick is thought about
    float settleSeconds = 0.3f;    ///< wait after the heap has arrived before the first pick
    float resultsSeconds = 2.5f;   ///< time on the results screen before the next button is tapped

    /// The named profiles: "expert" (today's fast finger that never errs), "casual", "novice".
    static std::optional<AutoplayProfile> Named(const std::string& name);
    /// Parses "NAME", "NAME:key=value,..." or "key=value,..." (on top of casual). Keys: reaction, spread,
    /// point-a, point-b, drag-a, drag-b, wrong, miss, pause. On failure `error` holds a one-line message
    /// that names the accepted values.
    static std::optional<AutoplayProfile> Parse(const std::string& spec, std::string& error);
    /// The accepted names and keys with their ranges, for messages and help.
    static std::string Accepted();
};

/// Drives eng::Input the way a person would: it looks for a loose part of the player's table that a touch
/// would find (a ray through its picture point hits that part), presses there, drags over the player's
/// mould and lets go; on the results screen it waits, then taps the next button. It never calls the match
/// code directly, so everything goes through the match scene's own input step. When the last correct part
/// lies under a wrong one, it lifts the wrong one aside first.
///
/// Call Step() once per frame after the world's frame: what it feeds is taken in by the next frame.
/// Deterministic: its own random stream is seeded from the run's seed and it reads only the scene, so a
/// seeded run repeats exactly (the expert profile draws nothing at all).
/// It follows scene changes by itself (a new match scene starts it afresh).
///
/// While the match runs it also watches all three tables: a table that has scored nothing for 30 s while
/// its heap still holds parts is written to the match transcript once per stall, as
///     "stuck: table 1 (opponent A) scored nothing for 30 s, heap holds 7 parts, 0 of them needed"
class Autoplay {
public:
    /// Kept for callers that only tune the expert's rhythm.
    struct Settings {
        int dragFrames = 24;         ///< frames from the press to the release
        int pauseFrames = 12;        ///< frames between a release and the next press
        float settleSeconds = 0.3f;  ///< wait after the heap has arrived before the first press
        float resultsSeconds = 2.5f; ///< time on the results screen before the next button is tapped
    };

    Autoplay();
    explicit Autoplay(Settings settings);
    Autoplay(AutoplayProfile profile, std::uint64_t seed);

    void Step();

    /// Presses on parts so far, releases over the mould, taps on the next button.
    int presses() const { return mPresses; }
    int drops() const { return mDrops; }
    int taps() const { return mTaps; }
    /// Picks of a wrong part on purpose, drops let go short of the mould, wrong parts lifted aside.
    int wrongPicks() const { return mWrongPicks; }
    int missedDrops() const { return mMissedDrops; }
    int asides() const { return mAsides; }
    /// Stalls written to the transcript so far.
    int stuckTables() const { return mStuckTables; }
    const AutoplayProfile& profile() const { return mProfile; }

    /// The correct part the finger would take now, or nullptr (exposed for tests); `at`, when given, gets the
    /// screen point where a touch finds it.
    MouldPart* ChoosePart(GameScene& scene, eng::Vector2* at = nullptr) const;
    /// A wrong loose part a touch would find, drawn at random (nullptr when none), and where, as above.
    MouldPart* ChooseWrongPart(GameScene& scene, eng::Vector2* at = nullptr);
    /// The wrong part that covers a correct loose part, when no correct part can be touched; `at` gets the
    /// screen point where a touch finds the cover. nullptr when nothing is covered (or a correct part is free).
    MouldPart* CoveringPart(GameScene& scene, eng::Vector2& at) const;
    /// Where a touch finds `part` (its centre, else a visible point of it on the screen); false when nowhere.
    static bool TouchPointOf(MouldPart* part, eng::Vector2& out);
    /// The next button's centre on the screen; false when it is not shown.
    static bool NextButtonPoint(GameScene& scene, eng::Vector2& out);
    /// Fitts' law movement time for distance `d` to a target of width `w` (both in pixels).
    static float FittsSeconds(float a, float b, float d, float w);

private:
    enum class Phase { Idle, Reaching, Pressed, Dragging, Pause, Tapped, Waiting };
    enum class Intent { Place, Wrong, Aside };
    void Reset();
    void StepMatch(GameScene& scene);
    void StepResults(GameScene& scene);
    void WatchTables(GameScene& scene);
    bool Choose(GameScene& scene);
    void Press(GameScene& scene);
    float ThinkSeconds();
    double Unit();
    double Normal();
    static int Frames(float seconds);

    AutoplayProfile mProfile;
    std::uint64_t mRng = 0;
    Phase mPhase = Phase::Idle;
    Intent mIntent = Intent::Place;
    bool mMiss = false;
    bool mWantWrong = false;
    std::uint64_t mSceneId = 0;
    eng::Ref<GameScene> mScene;
    eng::Ref<MouldPart> mPart;
    eng::Vector2 mFrom, mTo, mLastRelease;
    bool mHasLastRelease = false;
    int mFrame = 0;
    int mDragFrames = 0;
    double mHeapSince = -1.0;
    double mIdleSince = -1.0;
    double mWaitUntil = 0.0;
    double mResultsSince = -1.0;
    int mPresses = 0, mDrops = 0, mTaps = 0;
    int mWrongPicks = 0, mMissedDrops = 0, mAsides = 0, mStuckTables = 0;

    struct Watch {
        std::int32_t score = -1;
        double since = -1.0;
        bool reported = false;
    };
    Watch mWatch[3];
};
