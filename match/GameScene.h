// The match scene's controller: the guide, the countdown, the three tables' scores and the end of the match.
#pragma once

#include <cstdint>
#include <vector>

#include "match/FinishUI.h"
#include "match/GameSceneAccessors.h"
#include "match/InGameUI.h"
#include "match/TableController.h"

namespace eng {
class Animator;
}

/// Scene fields: "inGameUI", "finishUI", "startCameraGo", "gameCameraGo", "finishCameraGo",
/// "playerTableController", "npcATableController", "npcBTableController" (references; the opponents'
/// table objects also carry their NpcAI) and "roleAnimatorList" (the characters' Animators per group id,
/// each with "Right1" and "Right2").
///
/// First frame: touches the application object, sets up the guide on the player's table, listens to the
/// tables, state Papare. Guide done: the HUD plays "GameUI@StartGame" and 3 s later the countdown starts
/// (level record, three tables, opponents on, state Play, match camera). Each second of the countdown
/// ticks at least one second of game time (a longer frame counts once); at 0: state End, opponents off,
/// HUD hidden, results camera and screen, FinishUI.InitUI with every table ranked (ResultsOf). F5 reloads the scene in any state.
/// The scene-mode machine of SceneBase is not ticked here. The cached look-ups of the scene's named objects
/// come with the base (the scene keeps its content under the controller's object).
class GameScene : public GameSceneAccessors {
public:
    const char* TypeName() const override { return "GameScene"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    eng::Ref<InGameUI> inGameUI;
    eng::Ref<FinishUI> finishUI;
    eng::Ref<eng::GameObject> startCameraGo;
    eng::Ref<eng::GameObject> gameCameraGo;
    eng::Ref<eng::GameObject> finishCameraGo;
    eng::Ref<TableController> playerTableController;
    eng::Ref<TableController> npcATableController;
    eng::Ref<TableController> npcBTableController;
    std::vector<eng::Ref<eng::Animator>> roleAnimatorList;
    /// Completed level moulds per group, in the order of first scoring.
    ScoreDictionary scoreDic;
    /// The countdown runs.
    bool _updateTime = false;
    /// Seconds gathered towards the next tick.
    float _rawTime = 0.0f;
    /// Seconds left.
    std::int32_t _timeCount = 0;

    /// Listener of the tables' onSetDone: a completed mould scores one for its group and cheers.
    void OnSetDone(bool isCorrect, std::int32_t groupId);
    /// Listener of the player's table's onGuideSetDone.
    void OnGuideSetDone();

    /// The results to rank: `scores` in its order, then a 0 for every group of `groups` without an entry (the
    /// opponents' first, the player's (group 0) last).
    static ScoreDictionary ResultsOf(const ScoreDictionary& scores, const std::vector<std::int32_t>& groups);
    /// Group ids of the scene's tables: the player's, opponent A's, opponent B's (those present).
    std::vector<std::int32_t> TableGroups() const;

    /// Seconds the countdown waits after the guide (3).
    static constexpr float kCountdownDelay = 3.0f;

private:
    void StartCountdown();
    void EndMatch();
    void SetOpponents(bool on);
    static void SetActive(const eng::Ref<eng::GameObject>& go, bool on);

    bool mGuideDone = false;
};
