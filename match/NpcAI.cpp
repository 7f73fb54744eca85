// The opponent's decision step and its per-level strength from scene data.
#include "match/NpcAI.h"

#include <cmath>

#include "match/GameManager.h"
#include "match/TableController.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Serialization.h"
#include "platform/core/Time.h"

using namespace eng;

// Plays the opponent on a timer and sets its strength once from level data. While the match is in
// Play and the table is free, NpcAI gathers idle time, then asks the table to move one part, right
// or wrong by a random draw. NpcAILevelTuning checks its steps on load, waits until the opponent
// is enabled in Play, then overwrites the chance and wait of the NpcAI beside it. Until then that
// NpcAI keeps its own loaded values.
MR_REGISTER_COMPONENT(NpcAI);
MR_REGISTER_COMPONENT(NpcAILevelTuning);

void NpcAI::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "chooseRightProb", chooseRightProb, &ctx);
    ReadField(fields, "chooseInterval", chooseInterval, &ctx);
    ReadField(fields, "enableAI", mEnableAI, &ctx);
}

void NpcAI::Start() {
    _tableController = GetComponent<TableController>();
    mTable = Ref<TableController>(_tableController);
    if (!_tableController) Log::Error("NpcAI: object \"" + GetName() + "\" has no TableController");
}

float NpcAI::DrawUnit() {
    // 32 random bits over 2^32: never 1, unlike a float range draw whose upper end is included.
    return static_cast<float>(static_cast<double>(Random::Engine()()) / 4294967296.0);
}

void NpcAI::Update() {
    if (!mEnableAI) return;
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->curGameState != GameState::Play) return;
    TableController* table = mTable.Get();
    if (!table) return;
    // A busy table restarts the count, so the opponent waits a full chooseInterval after set-up or
    // a move.
    if (table->inSetting || table->inInit) {
        _waitTime = 0.0f;
        return;
    }
    _waitTime += Time::deltaTime();
    if (_waitTime < chooseInterval) return;
    const float r = DrawUnit();
    // With chooseRightProb 0.6, a draw of 0.59 asks for a correct part and 0.7 for a wrong one.
    table->MoveSetOnePart(r < chooseRightProb);
    _waitTime = 0.0f;
}

void NpcAILevelTuning::Deserialize(const nlohmann::json& fields, LoadContext& ctx) {
    ReadField(fields, "cycleFrom", cycleFrom, &ctx);
    ReadField(fields, "cycleLength", cycleLength, &ctx);
    // Both at 0 means no cycle; cycleFrom 3 with cycleLength 0 is reported and both go back to 0.
    if ((cycleFrom != 0 || cycleLength != 0) && (cycleFrom <= 0 || cycleLength <= 0)) {
        ctx.Error("\"cycleFrom\" and \"cycleLength\" must both be positive; the steps apply without a cycle");
        cycleFrom = cycleLength = 0;
    }
    if (!fields.contains("steps")) return;
    const auto& list = fields["steps"];
    if (!list.is_array()) {
        ctx.Error("field \"steps\" must be a list");
        return;
    }
    steps.clear();
    for (const auto& item : list) {
        if (!item.is_object()) {
            ctx.Error("every entry of \"steps\" must be an object");
            continue;
        }
        Step s;
        ReadField(item, "fromLevel", s.fromLevel, &ctx);
        ReadField(item, "chooseRightProb", s.chooseRightProb, &ctx);
        ReadField(item, "chooseInterval", s.chooseInterval, &ctx);
        // A chance outside 0..1 or a wait that is not a positive time would play as no opponent at all.
        if (s.fromLevel < 1 || !(s.chooseRightProb >= 0.0f && s.chooseRightProb <= 1.0f) ||
            !(s.chooseInterval > 0.0f && std::isfinite(s.chooseInterval))) {
            // The ranges are tested negated, so a NaN, which fails every comparison, is refused
            // here too.
            ctx.Error("step " + item.dump() + " of \"steps\": accepted: fromLevel 1 or more, chooseRightProb 0..1, "
                      "chooseInterval above 0 seconds");
            continue;
        }
        steps.push_back(s);
    }
}

const NpcAILevelTuning::Step* NpcAILevelTuning::StepFor(std::int32_t level) const {
    const Step* best = nullptr;
    const Step* lowest = nullptr;
    for (const Step& s : steps) {
        if (!lowest || s.fromLevel < lowest->fromLevel) lowest = &s;
        // List order does not matter: with steps from 1, 5 and 10, level 7 gets 5. Of two equal
        // fromLevel values the earlier entry wins.
        if (s.fromLevel <= level && (!best || s.fromLevel > best->fromLevel)) best = &s;
    }
    return best ? best : lowest;
}

std::int32_t NpcAILevelTuning::TunedLevel(std::int32_t level) const {
    // With cycleFrom 3 and cycleLength 5, levels up to 7 stay as they are, 8 becomes 3 and 12
    // becomes 7.
    if (cycleFrom <= 0 || cycleLength <= 0 || level < cycleFrom + cycleLength) return level;
    return cycleFrom + (level - cycleFrom) % cycleLength;
}

void NpcAILevelTuning::Apply(std::int32_t level) {
    // Set before the checks, so a missing NpcAI or an empty step list is not tried again every
    // frame.
    applied = true;
    NpcAI* ai = GetComponent<NpcAI>();
    const Step* s = StepFor(TunedLevel(level));
    if (!ai || !s) return;
    ai->chooseRightProb = s->chooseRightProb;
    ai->chooseInterval = s->chooseInterval;
}

void NpcAILevelTuning::Update() {
    if (applied) return;
    // The opponent is switched on together with Play: until then the manager is left alone.
    NpcAI* ai = GetComponent<NpcAI>();
    // Returning with applied still false repeats the check next frame.
    if (!ai || !ai->enableAI()) return;
    GameManager* gm = GameManager::Instance();
    if (!gm || gm->curGameState != GameState::Play) return;
    Apply(gm->curLevel);
}
