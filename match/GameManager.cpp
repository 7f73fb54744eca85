// The game manager: stored progression, level cycling and the back key.
#include "match/GameManager.h"

#include "framework/GameApplication.h"
#include "platform/input/Input.h"

using namespace eng;

MR_REGISTER_COMPONENT(GameManager);

void GameManager::Awake() {
    goldCount = StoredSettings::GetInt("GoldCount", 0);
    curLevel = StoredSettings::GetInt("CurLevel", 1);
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
    int real = n > 0 ? ((curLevel - 1) % n) + 1 : 1;
    if (real <= 0) real += n;  // levels below 1 (a tampered store) still map into 1..N
    Log::Info("realLevel:" + std::to_string(real));
    return real;
}

void GameManager::AddLevel() {
    curLevel += 1;
    StoredSettings::SetInt("CurLevel", curLevel);
    StoredSettings::Save();
}

void GameManager::AddGold(int count) {
    goldCount += count;
    StoredSettings::SetInt("GoldCount", goldCount);
    StoredSettings::Save();
}

void GameManager::UseGold(int count) {
    goldCount -= count;
    StoredSettings::SetInt("GoldCount", goldCount);
    StoredSettings::Save();
}
