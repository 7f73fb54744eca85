// The HUD: time and score labels, the last seconds' warning and the HUD's own animations.
#include "match/InGameUI.h"

#include "framework/SampleSound2D.h"
#include "match/GameManager.h"
#include "match/StringTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/core/Serialization.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Text.h"

using namespace eng;

// Shows values that the match flow pushes to it instead of polling them: Start fills the score and
// level labels, then countdown ticks and completed moulds call the update methods. A missing label
// or animator is skipped. The time label's own colour is remembered on first use so that the
// warning can be undone.
MR_REGISTER_COMPONENT(InGameUI);

void InGameUI::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ctx.ReadRef(fields, "timeText", timeText);
    ctx.ReadRefList(fields, "scoreTextList", scoreTextList);
    ctx.ReadRef(fields, "levelText", levelText);
    ReadField(fields, "levelKey", levelKey, &ctx);
    ReadField(fields, "warnSeconds", warnSeconds, &ctx);
    ReadField(fields, "warnColor", warnColor, &ctx);
    ReadField(fields, "tickSoundKey", tickSoundKey, &ctx);
}

void InGameUI::Start() {
    _animator = Ref<Animator>(GetComponent<Animator>());
    for (auto& label : scoreTextList)
        if (label) label->SetText("0");
    // This is the stored level, not the wrapped record number: level 12 on a table of 5 records
    // still reads 12.
    if (GameManager* gm = GameManager::Instance()) UpdateLevelText(gm->curLevel);
}

std::string InGameUI::LevelLabel(const std::string& key, std::int32_t level) {
    const std::string number = std::to_string(level);
    auto rec = key.empty() ? nullptr : StringTemplate::Tem(key);
    if (!rec) return number;
    std::string out = rec->text;
    const auto at = out.find("{0}");
    // A record without the placeholder still shows the number: "Stage" with 12 gives "Stage 12".
    if (at == std::string::npos) return out + " " + number;
    return out.replace(at, 3, number);
}

void InGameUI::UpdateLevelText(std::int32_t level) {
    if (levelText) levelText->SetText(LevelLabel(levelKey, level));
}

void InGameUI::UpdateTimeText(std::int32_t time) {
    if (!timeText) return;
    // Taken before the first SetColor below; read later, it could be warnColor, and the label
    // would never return to its own colour.
    if (!mHaveTimeColor) {
        mTimeColor = timeText->color();
        mHaveTimeColor = true;
    }
    timeText->SetText(std::to_string(time));
    // With warnSeconds at 5, a time of 6 keeps the normal colour, 5 to 1 warn and may tick, and 0
    // warns silently.
    const bool warn = time <= warnSeconds;
    timeText->SetColor(warn ? warnColor : mTimeColor);
    // The sound front needs the application's resolvers; a scene run alone stays quiet.
    if (warn && time > 0 && !tickSoundKey.empty() && SampleSound2D::OnKey2Audio)
        SampleSound2D::PlayEffect(tickSoundKey);
}

void InGameUI::UpdateScoreText(std::int32_t groupId, std::int32_t score) {
    if (groupId < 0 || groupId >= static_cast<std::int32_t>(scoreTextList.size())) return;
    auto* label = scoreTextList[static_cast<std::size_t>(groupId)].Get();
    if (!label) return;
    label->SetText(std::to_string(score));
    // A pop of the badge, on the very frame the completion is reported, so the new count is noticed.
    if (Transform* badge = label->transform()->parent()) {
        // A pop still running on this badge is ended first, so quick scores do not punch the scale
        // on top of each other. The group in the id leaves the other badges alone.
        Tweens::Kill("InGameUI.Pop." + std::to_string(groupId), true);
        Tweens::DoPunchScale(badge, Vector3(0.1f, 0.1f, 0), 0.35f, 6)
            ->SetId("InGameUI.Pop." + std::to_string(groupId))
            ->SetTarget(badge);
    }
}

void InGameUI::PlayAnim(const std::string& animName) {
    // Looked up here too, because a call may come before Start has set _animator.
    if (!_animator) _animator = Ref<Animator>(GetComponent<Animator>());
    if (_animator) _animator->Play(animName);
}
