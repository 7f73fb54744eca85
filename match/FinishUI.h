// The results screen: the groups ranked by score on a podium, the player's analytics event, the next button.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/GameObject.h"

namespace eng {
class Animator;
}

/// Completed level moulds per group id, in the order the groups first scored (an entry is created by a
/// group's first completed mould, so a group that completed none has no entry).
class ScoreDictionary {
public:
    using Entry = std::pair<std::int32_t, std::int32_t>;

    /// Adds one to the group's entry, creating it with 1 at the end; returns the new score.
    std::int32_t AddOne(std::int32_t groupId);
    /// Sets a score, creating the entry at the end when absent.
    void Set(std::int32_t groupId, std::int32_t score);
    bool ContainsKey(std::int32_t groupId) const;
    /// The group's score, or `absent` without an entry.
    std::int32_t Get(std::int32_t groupId, std::int32_t absent = 0) const;
    const std::vector<Entry>& Entries() const { return mEntries; }
    std::size_t Count() const { return mEntries.size(); }
    bool operator==(const ScoreDictionary&) const = default;

private:
    std::vector<Entry> mEntries;
};

/// Scene fields (all set in the scene): "rankTitleTrans", "stairRootTrans", "rankLayerTrans" (references;
/// each has children "1", "2", "3"), "rankStandPrefabList" and "rankInfoPrefabList" (object-template
/// resource paths per group id: the podium figure, with an Animator that has "Victory" and "Fail"; the
/// score row, with a child "Score" holding a Text), "nextBtnGo", "winParGo" (references),
/// "roleAnimatorList" (references to the characters' Animators, per group id).
///
/// The screen's object is hidden until the match ends; InitUI lays the results out right after it is
/// shown. The next button raises the level (whatever the result) and reloads the match scene; it acts
/// once per results screen.
class FinishUI : public eng::Component {
public:
    const char* TypeName() const override { return "FinishUI"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    /// Makes the next button pressable (a CustomButton) and listens to its clicks.
    void Start() override;

    eng::Ref<eng::Transform> rankTitleTrans;
    eng::Ref<eng::Transform> stairRootTrans;
    eng::Ref<eng::Transform> rankLayerTrans;
    std::vector<std::string> rankStandPrefabList;
    std::vector<std::string> rankInfoPrefabList;
    eng::Ref<eng::GameObject> nextBtnGo;
    eng::Ref<eng::GameObject> winParGo;
    std::vector<eng::Ref<eng::Animator>> roleAnimatorList;

    /// Ranks the groups of `scoreDic` by score, highest first, ties in dictionary order; fills the podium
    /// and score-row places "1".."3", shows the player's rank title, cheers and sulks, and reports the
    /// player's result (LevelComplete when first with at least one mould, else LevelFailed; nothing when the
    /// player has no entry: the match always gives it one, GameScene::ResultsOf).
    void InitUI(const ScoreDictionary& scoreDic);
    /// GameManager.AddLevel, then the match scene through the loading overlay.
    void OnNextBtnClick();

    /// The ranking InitUI lays out: the entries sorted by score, highest first, stable.
    static std::vector<ScoreDictionary::Entry> Rank(const ScoreDictionary& scoreDic);

private:
    bool mNextPressed = false;
};
