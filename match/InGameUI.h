// The match HUD: the seconds left and one score label per group, with its own animator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"

namespace eng {
class Animator;
class Text;
}

/// Scene fields: "timeText" (reference to a Text), "scoreTextList" (references to Texts, indexed by group
/// id), and for the feel of the last seconds "warnSeconds" (5), "warnColor" (red) and "tickSoundKey"
/// ("CountdownTick"; "" for none): from warnSeconds down the time label takes warnColor and each second
/// above 0 ticks through the sound front (only once the application has installed it).
/// "levelText" (reference to a Text) shows the level number through the string-table record "levelKey"
/// ("hud_level_n", whose "{0}" takes the number: "Level 12", "第12关"); without the record, the bare number.
/// The HUD's animator (on its own object) has the state "GameUI@StartGame" (the "Get ready!" banner with
/// 3, 2, 1 over the match flow's 3 s wait, then "Go!").
class InGameUI : public eng::Component {
public:
    const char* TypeName() const override { return "InGameUI"; }
    void Deserialize(const nlohmann::json& fields, eng::LoadContext& ctx) override;
    /// Takes the own animator, shows "0" on every score label and the current level's number.
    void Start() override;

    eng::Ref<eng::Text> timeText;
    std::vector<eng::Ref<eng::Text>> scoreTextList;
    eng::Ref<eng::Text> levelText;
    std::string levelKey = "hud_level_n";
    eng::Ref<eng::Animator> _animator;

    int warnSeconds = 5;
    eng::Color warnColor{1.0f, 0.23f, 0.19f, 1.0f};
    std::string tickSoundKey = "CountdownTick";

    /// Shows `time` in decimal, as a bare number ("60").
    void UpdateTimeText(std::int32_t time);
    /// The label of `groupId` shows `score` in decimal at once, and its badge pops; an id without a label is
    /// ignored.
    void UpdateScoreText(std::int32_t groupId, std::int32_t score);
    /// The level label shows `level` in the string table's form.
    void UpdateLevelText(std::int32_t level);
    /// The string table's form of a level number ("{0}" in the record replaced by the number).
    static std::string LevelLabel(const std::string& key, std::int32_t level);
    /// Plays that state on the HUD's animator.
    void PlayAnim(const std::string& animName);

private:
    eng::Color mTimeColor = eng::Color::White();
    bool mHaveTimeColor = false;
};
