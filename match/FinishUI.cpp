// Results: the stable ranking, podium figures and score rows, the player's analytics event, the next level.
#include "match/FinishUI.h"

#include <algorithm>

#include "framework/LoadingScene.h"
#include "match/GameManager.h"
#include "match/MatchTranscript.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/core/Serialization.h"
#include "platform/ui/Text.h"
#include "services/ZebAnalyticsCustom.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/CustomButton.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

// Turns the match's scores into the results screen. ScoreDictionary keeps groups in the order they
// were added, and Rank sorts a copy of its entries, so that order settles ties. InitUI walks the
// ranking once, filling the places, playing the animations and reporting the result of group 0,
// the player; it then writes the ranking and result to the transcript. Start connects the next
// button to OnNextBtnClick, which raises the level and changes the scene.
MR_REGISTER_COMPONENT(FinishUI);

namespace {
constexpr int kPlaces = 3;

// Places are found by child name, so rank 2 looks for a child called "2". Callers must expect
// nullptr.
Transform* Place(const Ref<Transform>& parent, int rank) {
    if (!parent) return nullptr;
    return parent->Find(std::to_string(rank));
}

void PlayOn(Animator* a, const char* state) {
    if (a) a->Play(state);
}
}  // namespace

// The entry's position is the tie-break in the ranking, so a group that scores again keeps its
// place in the list and only its number changes.
std::int32_t ScoreDictionary::AddOne(std::int32_t groupId) {
    for (auto& [g, s] : mEntries)
        if (g == groupId) return ++s;
    mEntries.emplace_back(groupId, 1);
    return 1;
}

void ScoreDictionary::Set(std::int32_t groupId, std::int32_t score) {
    for (auto& [g, s] : mEntries)
        if (g == groupId) {
            s = score;
            return;
        }
    mEntries.emplace_back(groupId, score);
}

bool ScoreDictionary::ContainsKey(std::int32_t groupId) const {
    for (const auto& e : mEntries)
        if (e.first == groupId) return true;
    return false;
}

// With the default, a group without an entry and one that scored 0 both give 0; ContainsKey tells
// them apart.
std::int32_t ScoreDictionary::Get(std::int32_t groupId, std::int32_t absent) const {
    for (const auto& e : mEntries)
        if (e.first == groupId) return e.second;
    return absent;
}

// The three lists are indexed by group id, so their order in the scene data decides which figure,
// row and character belongs to which group.
void FinishUI::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ctx.ReadRef(fields, "rankTitleTrans", rankTitleTrans);
    ctx.ReadRef(fields, "stairRootTrans", stairRootTrans);
    ctx.ReadRef(fields, "rankLayerTrans", rankLayerTrans);
    ReadField(fields, "rankStandPrefabList", rankStandPrefabList, &ctx);
    ReadField(fields, "rankInfoPrefabList", rankInfoPrefabList, &ctx);
    ctx.ReadRef(fields, "nextBtnGo", nextBtnGo);
    ctx.ReadRef(fields, "winParGo", winParGo);
    ctx.ReadRefList(fields, "roleAnimatorList", roleAnimatorList);
}

void FinishUI::Start() {
    if (!nextBtnGo) {
        Log::Error("FinishUI: there is no next button");
        return;
    }
    // One button component only: a second one would raise the level twice per press.
    auto* button = BrindleUtils::AddMissingComponent<CustomButton>(nextBtnGo.Get());
    // The listener holds a Ref, so a click that arrives after this screen is destroyed does
    // nothing.
    Ref<FinishUI> self(this);
    button->onClick.Add([self] {
        if (self) self->OnNextBtnClick();
    });
}

// The sort must stay stable: entries (0, 3), (2, 5), (1, 3) become 2, 0, 1, with group 0 ahead of
// group 1 because it was added first.
std::vector<ScoreDictionary::Entry> FinishUI::Rank(const ScoreDictionary& scoreDic) {
    std::vector<ScoreDictionary::Entry> ordered = scoreDic.Entries();
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return ordered;
}

// Call it once per results screen: each call instantiates new figures and rows under the places
// and sends the player's analytics event again.
void FinishUI::InitUI(const ScoreDictionary& scoreDic) {
    GameManager* gm = GameManager::Instance();
    const int level = gm ? gm->curLevel : 0;
    const auto ordered = Rank(scoreDic);
    std::string ranking;
    int rank = 0;
    for (const auto& [g, s] : ordered) {
        ++rank;
        // Ends the whole loop, so groups beyond the third place get no figure, row or animation
        // and are left out of the ranking text.
        if (rank > kPlaces) {
            Log::Warning("FinishUI: only " + std::to_string(kPlaces) + " places; group " + std::to_string(g) +
                         " is not shown");
            break;
        }
        ranking += (rank > 1 ? ", " : "") + std::to_string(rank) + ". " + MatchTranscript::TableName(g) + " " +
                   std::to_string(s);
        if (g == 0) {
            // A win needs a mould: a player ranked first with nothing (alone at the table) still failed.
            if (rank == 1 && s > 0) {
                if (winParGo) winParGo->SetActive(true);
                ZebAnalyticsCustom::LevelComplete(AnyValue(level), AnyValue());
            } else {
                ZebAnalyticsCustom::LevelFailed(AnyValue(level), AnyValue());
            }
            if (Transform* title = Place(rankTitleTrans, rank)) title->gameObject()->SetActive(true);
        }
        // A negative id would wrap to a huge index here, which is why each use below tests g >= 0
        // as well as the list's size.
        const auto index = static_cast<std::size_t>(g);
        Animator* figureAnimator = nullptr;
        if (g >= 0 && index < rankStandPrefabList.size()) {
            if (Transform* place = Place(stairRootTrans, rank))
                if (GameObject* figure = ZebUtils::Instantiate(rankStandPrefabList[index], place))
                    figureAnimator = figure->GetComponentInChildren<Animator>(true);
        } else {
            Log::Error("FinishUI: no podium figure for group " + std::to_string(g));
        }
        if (g >= 0 && index < rankInfoPrefabList.size()) {
            if (Transform* place = Place(rankLayerTrans, rank))
                if (GameObject* row = ZebUtils::Instantiate(rankInfoPrefabList[index], place))
                    if (Text* label = ZebUtils::FindComponent<Text>(row, "Score")) label->SetText(std::to_string(s));
        } else {
            Log::Error("FinishUI: no score row for group " + std::to_string(g));
        }
        // A group without a character leaves this null and PlayOn skips it, so its figure on the
        // podium still plays.
        Animator* role = (g >= 0 && index < roleAnimatorList.size()) ? roleAnimatorList[index].Get() : nullptr;
        // Tied groups still get separate ranks, so exactly one group cheers: with scores 2 and 2,
        // the one added first plays "Victory" and the other "Fail".
        const char* state = rank == 1 ? "Victory" : "Fail";
        PlayOn(role, state);
        PlayOn(figureAnimator, state);
    }
    // Searches the full ranking instead of noting the rank in the loop above, which may stop
    // early; 0 means the player has no entry.
    const int playerRank = [&] {
        for (std::size_t i = 0; i < ordered.size(); ++i)
            if (ordered[i].first == 0) return static_cast<int>(i) + 1;
        return 0;
    }();
    MatchTranscript::Write("ranking: " + (ranking.empty() ? std::string("nobody scored") : ranking));
    // The same test as for LevelComplete above, so transcript and analytics agree. A player ranked
    // first with 0 moulds is reported as "1st", not as winning.
    const bool playerWins = playerRank == 1 && scoreDic.Get(0) > 0;
    MatchTranscript::Write(playerRank == 0 ? "result: the player completed no mould"
                           : playerWins    ? "result: the player wins level " + std::to_string(level)
                                           : "result: the player is " + std::to_string(playerRank) +
                                                 (playerRank == 1 ? "st" : playerRank == 2 ? "nd" : "rd") +
                                                 " in level " + std::to_string(level));
}

void FinishUI::OnNextBtnClick() {
    // A second press before the scene is gone would skip a level; a change already running takes none.
    if (mNextPressed || LoadingScene::Loading) return;
    mNextPressed = true;
    GameManager* gm = GameManager::Instance();
    if (!gm) return;
    // The level goes up before the transcript line and the scene change, so the line names the
    // level about to be played.
    gm->AddLevel();
    MatchTranscript::Write("next: level " + std::to_string(gm->curLevel));
    LoadingScene::GotoScene("GameScene", "LoadingScene");
}
