// A computer opponent: waits an idle time, then moves one heap part, correct with a fixed probability.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/GameObject.h"

class TableController;

/// Sits next to its table's TableController. Scene fields: "chooseRightProb" (0..1), "chooseInterval"
/// (idle seconds before each move), "enableAI" (false). It acts only while enabled and the match state is
/// Play: the idle time is counted only while the table is neither setting up nor moving, and a move takes
/// a correct part when a draw from [0, 1) is below chooseRightProb.
class NpcAI : public eng::Component {
public:
    const char* TypeName() const override { return "NpcAI"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    /// Finds the table on the same object.
    void Start() override;
    void Update() override;

    float chooseRightProb = 0.6f;
    float chooseInterval = 2.5f;
    /// Whether the opponent acts; switched by the match flow.
    bool enableAI() const { return mEnableAI; }
    void SetEnableAI(bool on) { mEnableAI = on; }
    TableController* _tableController = nullptr;
    /// Idle seconds gathered since the table last became idle or the last move.
    float _waitTime = 0.0f;

    /// A uniform draw from [0, 1) of the engine's stream (so 1 always passes and 0 never does).
    static float DrawUnit();

private:
    bool mEnableAI = false;
    eng::Ref<TableController> mTable;
};

/// Scene data that sets an opponent's strength by level: each step names the first level (the unbounded
/// level number, so difficulty keeps rising after the level table cycles) from which its values apply.
/// Sits next to an NpcAI; the step for GameManager.curLevel is applied once, in the first frame the
/// opponent is enabled and the match is in Play (before its first move, which comes after the table's
/// 0.5 s set-up).
/// Scene field: "steps": [ { "fromLevel": 1, "chooseRightProb": 0.6, "chooseInterval": 2.5 }, ... ].
/// Optional "cycleFrom" and "cycleLength" (both > 0): levels from cycleFrom + cycleLength on use the step of
/// the level cycleLength below, so tuning made for one turn of a cycling level table holds for every turn.
class NpcAILevelTuning : public eng::Component {
public:
    const char* TypeName() const override { return "NpcAILevelTuning"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    void Update() override;

    struct Step {
        std::int32_t fromLevel = 1;
        float chooseRightProb = 0.6f;
        float chooseInterval = 2.5f;
    };
    std::vector<Step> steps;
    std::int32_t cycleFrom = 0;
    std::int32_t cycleLength = 0;
    bool applied = false;

    /// The level whose step applies to `level` (the level itself without a cycle).
    std::int32_t TunedLevel(std::int32_t level) const;

    /// The step for `level`: the one with the greatest fromLevel not above it (the first step below the
    /// first fromLevel); nullptr without steps.
    const Step* StepFor(std::int32_t level) const;
    /// Sets the NpcAI on this object from StepFor(level).
    void Apply(std::int32_t level);
};
