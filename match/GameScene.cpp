// The match flow: guide, countdown, scores and cheers, the end of the match and the reload key.
#include "match/GameScene.h"

#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "match/GameManager.h"
#include "match/LevelTemplate.h"
#include "match/MatchCues.h"
#include "match/MatchTranscript.h"
#include "match/NpcAI.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "toolkit/BrindleUtils.h"

using namespace eng;

// Runs one match as a chain of callbacks: Start hooks up the tables, the guide's report schedules
// StartCountdown, Update counts the seconds, and EndMatch closes play and hands the ranking to the
// results screen. Meanwhile OnSetDone gathers the scores in scoreDic. _updateTime gates the
// ticking: StartCountdown sets it and EndMatch clears it. The phase is shared through
// GameManager's curGameState, which the player's input step reads.
MR_REGISTER_COMPONENT(GameScene);

// Start insists on the player's table alone; the other references are tested before use, so the
// flow here runs without them.
void GameScene::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ctx.ReadRef(fields, "inGameUI", inGameUI);
    ctx.ReadRef(fields, "finishUI", finishUI);
    ctx.ReadRef(fields, "startCameraGo", startCameraGo);
    ctx.ReadRef(fields, "gameCameraGo", gameCameraGo);
    ctx.ReadRef(fields, "finishCameraGo", finishCameraGo);
    ctx.ReadRef(fields, "playerTableController", playerTableController);
    ctx.ReadRef(fields, "npcATableController", npcATableController);
    ctx.ReadRef(fields, "npcBTableController", npcBTableController);
    ctx.ReadRefList(fields, "roleAnimatorList", roleAnimatorList);
}

void GameScene::Awake() { SceneBase::Awake(); }

void GameScene::SetActive(const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

void GameScene::Start() {
    GameApplication::Instance();
    MatchCues::MatchOpened();
    // Without this table nothing is hooked up, so no guide report can arrive and the countdown
    // never starts.
    if (!playerTableController) {
        Log::Error("GameScene: the scene has no player's table");
        return;
    }
    playerTableController->RefreshGuideTable();
    Ref<GameScene> self(this);
    // The listeners keep a Ref and test it when called, so a report that outlives this object is
    // dropped.
    for (const auto* table : {&playerTableController, &npcATableController, &npcBTableController})
        if (*table)
            (*table)->onSetDone.Add([self](bool isCorrect, std::int32_t groupId) {
                if (self) self->OnSetDone(isCorrect, groupId);
            });
    playerTableController->onGuideSetDone.Add([self] {
        if (self) self->OnGuideSetDone();
    });
    GameManager* gm = GameManager::Instance();
    // InputController refuses pick-ups in End, so the state must be another one before the player
    // can fill the guide.
    if (gm) gm->curGameState = GameState::Papare;
    if (MatchTranscript::Active())
        MatchTranscript::Write("match: level " + std::to_string(gm ? gm->curLevel : 0) +
                               ", guide on the player's table");
}

void GameScene::OnGuideSetDone() {
    // The guide reports once; a second report of the same fill must not start a second countdown.
    if (mGuideDone) return;
    mGuideDone = true;
    MatchTranscript::Write("guide: done, countdown in 3 s");
    if (inGameUI) inGameUI->PlayAnim("GameUI@StartGame");
    Ref<GameScene> self(this);
    // The wait runs alongside the animation started above.
    BrindleUtils::DelayAction(
        [self] {
            if (self) self->StartCountdown();
        },
        kCountdownDelay);
}

void GameScene::SetOpponents(bool on) {
    for (const auto* table : {&npcATableController, &npcBTableController})
        if (*table)
            if (auto* ai = (*table)->GetComponent<NpcAI>()) ai->SetEnableAI(on);
}

void GameScene::StartCountdown() {
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    // The level wraps round the table: with 5 records, level 12 gives (12 - 1) % 5 + 1 = 2, so
    // levels[1] is played.
    const int n = gm->GetRealLevel();
    const auto levels = LevelTemplate::Lis();
    // The number comes from the list the manager filled in its Awake, while this list is fetched
    // anew, so the index is checked against this one. For an empty table GetRealLevel returns 1,
    // which the first test catches. On failure no countdown runs and the state is left as it was.
    if (levels.empty() || n < 1 || n > static_cast<int>(levels.size())) {
        Log::Error("GameScene: there is no level record " + std::to_string(n) + " to play");
        return;
    }
    gm->curLevelTem = levels[static_cast<std::size_t>(n - 1)];
    for (const auto* table : {&playerTableController, &npcATableController, &npcBTableController})
        if (*table) (*table)->RefreshTable();
    SetOpponents(true);
    _updateTime = true;
    _timeCount = gm->curLevelTem->time;
    if (_timeCount < 1) {
        // The match ends only on the tick that reaches 0: a zero or negative time would never end it.
        Log::Error("GameScene: level record \"" + gm->curLevelTem->key + "\" has time " + std::to_string(_timeCount) +
                   "; playing 1 s");
        _timeCount = 1;
    }
    // Shown at once, since Update writes the label only after a tick: 60 now, 59 a second later.
    if (inGameUI) inGameUI->UpdateTimeText(_timeCount);
    gm->curGameState = GameState::Play;
    SetActive(startCameraGo, false);
    SetActive(gameCameraGo, true);
    MatchTranscript::Write("countdown: start, level " + std::to_string(gm->curLevel) + " (record " +
                           gm->curLevelTem->key + "), " + std::to_string(_timeCount) + " s");
    MatchCues::CountdownStart();
}

void GameScene::Update() {
    if (Input::GetKeyDown(KeyCode::F5)) LoadingScene::GotoScene("GameScene", "LoadingScene");
    if (!_updateTime) return;
    _rawTime += Time::deltaTime();
    if (_rawTime < 1.0f) return;
    // The surplus is dropped, not carried over: frames of 0.4 s tick at 1.2 s, and the next second
    // starts from 0.
    _rawTime = 0.0f;
    _timeCount -= 1;
    if (inGameUI) inGameUI->UpdateTimeText(_timeCount);
    if (_timeCount == 0) EndMatch();
}

void GameScene::EndMatch() {
    GameManager* gm = GameManager::Instance();
    if (gm) gm->curGameState = GameState::End;
    SetOpponents(false);
    if (inGameUI) inGameUI->gameObject()->SetActive(false);
    SetActive(gameCameraGo, false);
    SetActive(finishCameraGo, true);
    if (finishUI) finishUI->gameObject()->SetActive(true);
    // The transcript gets the raw scores, without the zeros ResultsOf adds; "none" means that no
    // table completed a mould.
    std::string scores;
    for (const auto& [g, s] : scoreDic.Entries())
        scores += (scores.empty() ? "" : ", ") + MatchTranscript::TableName(g) + " " + std::to_string(s);
    MatchTranscript::Write("countdown: time up, scores " + (scores.empty() ? std::string("none") : scores));
    MatchCues::TimeUp();
    if (finishUI) finishUI->InitUI(ResultsOf(scoreDic, TableGroups()));
    // Stops Update at its gate; otherwise the count would go on to -1, past the test for 0.
    _updateTime = false;
}

// ResultsOf adds the missing opponents in the order given here.
std::vector<std::int32_t> GameScene::TableGroups() const {
    std::vector<std::int32_t> groups;
    for (const auto* table : {&playerTableController, &npcATableController, &npcBTableController})
        if (*table) groups.push_back((*table)->groupId);
    return groups;
}

// For example, scores {2: 3} with groups 0, 1, 2 become 2: 3, 1: 0, 0: 0. The ContainsKey tests
// keep a real score from being overwritten with 0.
ScoreDictionary GameScene::ResultsOf(const ScoreDictionary& scores, const std::vector<std::int32_t>& groups) {
    // Every table is ranked, a table that completed nothing with 0 after those that scored; among those the
    // player comes last, so a player without a mould is never placed above an opponent with the same 0.
    ScoreDictionary results = scores;
    for (std::int32_t g : groups)
        if (g != 0 && !results.ContainsKey(g)) results.Set(g, 0);
    for (std::int32_t g : groups)
        if (g == 0 && !results.ContainsKey(g)) results.Set(g, 0);
    return results;
}

void GameScene::OnSetDone(bool isCorrect, std::int32_t groupId) {
    if (!isCorrect) {
        if (MatchTranscript::Active()) MatchTranscript::Write("wrong: table " + std::to_string(groupId) + " (" +
                                                              MatchTranscript::TableName(groupId) + ")");
        return;
    }
    // Drawn before the animator is looked up, so a correct report uses a random number even with
    // no character to cheer.
    const int r = Random::Range(1, 3);
    // The group id is the index into the list; an id outside it, or an empty slot, loses the cheer
    // but still scores below.
    if (groupId >= 0 && groupId < static_cast<std::int32_t>(roleAnimatorList.size()))
        if (Animator* role = roleAnimatorList[static_cast<std::size_t>(groupId)].Get())
            role->Play("Right" + std::to_string(r));
    const std::int32_t score = scoreDic.AddOne(groupId);
    if (inGameUI) inGameUI->UpdateScoreText(groupId, score);
    if (MatchTranscript::Active())
        MatchTranscript::Write("mould: table " + std::to_string(groupId) + " (" + MatchTranscript::TableName(groupId) +
                               ") score " + std::to_string(score) + ", " + std::to_string(_timeCount) + " s left");
}
