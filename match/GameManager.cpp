// The game manager: stored progression, level cycling and the back key.
#include "match/GameManager.h"

#include <algorithm>
#include <cstdint>

#include "framework/GameApplication.h"
#include "platform/input/Input.h"

using namespace eng;

MR_REGISTER_COMPONENT(GameManager);

void GameManager::Awake() {
    // A tampered or damaged store may hold anything: read into the range the game counts in.
    goldCount = StoredSettings::GetIntClamped("GoldCount", 0, -kMaxGold, kMaxGold);
    curLevel = StoredSettings::GetIntClamped("CurLevel", 1, 1, kMaxLevel);
    auto moulds = MouldTemplate::Lis();
    if (!moulds.empty()) {
        firstGuideMouldTemp = moulds[0];
        list_mouldTemplate.assign(moulds.begin() + 1, moulds.end());
    }
    list_levelTemplate = LevelTemplate::Lis();
}

void GameManager::Update() {
    if (Input::GetKey(KeyCode::Escape)) {
        Log::Info("quit");
        if (auto* app = GameApplication::Instance()) app->QuitApp();
    }
}

int GameManager::GetRealLevel() {
    int n = static_cast<int>(list_levelTemplate.size());
    // An empty level table has no level to map to; 1 keeps callers' index 0 in range of nothing worse.
    // In 64 bits: curLevel - 1 must not overflow whatever the field holds.
    int real = n > 0 ? static_cast<int>((static_cast<std::int64_t>(curLevel) - 1) % n) + 1 : 1;
    if (real <= 0) real += n;  // levels below 1 (a tampered store) still map into 1..N
    Log::Info("realLevel:" + std::to_string(real));
    return real;
}

namespace {
int Clamp64(std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); }
}  // namespace

void GameManager::AddLevel() {
    curLevel = Clamp64(static_cast<std::int64_t>(curLevel) + 1, 1, kMaxLevel);
    StoredSettings::SetInt("CurLevel", curLevel);
    StoredSettings::Save();
}

void GameManager::AddGold(int count) {
    goldCount = Clamp64(static_cast<std::int64_t>(goldCount) + count, -kMaxGold, kMaxGold);
    StoredSettings::SetInt("GoldCount", goldCount);
    StoredSettings::Save();
}

void GameManager::UseGold(int count) {
    goldCount = Clamp64(static_cast<std::int64_t>(goldCount) - count, -kMaxGold, kMaxGold);
    StoredSettings::SetInt("GoldCount", goldCount);
    StoredSettings::Save();
}
