// Progression (level, gold) stored on the device, the match's configuration records and its state.
#pragma once

#include <memory>
#include <vector>

#include "match/GameState.h"
#include "match/LevelTemplate.h"
#include "match/MouldTemplate.h"
#include "framework/Singleton.h"

class GameManager : public Singleton<GameManager> {
public:
    const char* TypeName() const override { return "GameManager"; }
    void Awake() override;
    void Update() override;

    /// Bounds of the stored progression: a stored value outside is read as the nearest bound (with a warning),
    /// and the counting below stops at them instead of overflowing.
    static constexpr int kMaxLevel = 1000000;
    static constexpr int kMaxGold = 1000000000;

    /// The level number mapped onto the level table, 1..N; logs "realLevel:<n>".
    int GetRealLevel();
    /// One level on (the level stays at kMaxLevel once there).
    void AddLevel();
    /// Gold stays within -kMaxGold..kMaxGold.
    void AddGold(int count);
    /// No check that the balance suffices: it may go negative (down to -kMaxGold).
    void UseGold(int count);

    int goldCount = 0;
    int curLevel = 1;
    std::shared_ptr<const MouldTemplate> firstGuideMouldTemp;
    std::vector<std::shared_ptr<const MouldTemplate>> list_mouldTemplate;
    std::vector<std::shared_ptr<const LevelTemplate>> list_levelTemplate;
    std::shared_ptr<const LevelTemplate> curLevelTem;
    GameState curGameState = GameState::Papare;
};
