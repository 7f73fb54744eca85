// Stored progression, level cycling, the singleton's life and the back key.
#include <fstream>
#include <limits>

#include "TestWorld.h"
#include "match/ConfigManager.h"
#include "match/GameManager.h"
#include "platform/input/Input.h"

using namespace eng;

// Drives the GameManager singleton through its whole life: first creation, stored level and gold,
// scene loads, destruction and the held back key. The first call of Instance() finds or creates
// the manager and takes the level and gold from StoredSettings, so a test that wants other stored
// values must put them there before that call. Later changes through AddLevel, AddGold and UseGold
// go back to the store at once. The singleton's state is static, which is why ResetState() runs
// around each test. The parameterised suite at the end feeds whole store files through the same
// path.
class GameManagerTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        GameManager::ResetState();
    }
    // The reset comes last so that whatever tearing down the world leaves in the singleton's
    // static state is cleared too.
    void TearDown() override {
        WorldTest::TearDown();
        GameManager::ResetState();
    }
};

TEST_F(GameManagerTest, FirstRunDefaultsAndStoredChanges) {
    GameManager* gm = GameManager::Instance();
    ASSERT_NE(gm, nullptr);
    EXPECT_EQ(gm->GetName(), "(singleton) GameManager");
    EXPECT_EQ(gm->goldCount, 0);
    EXPECT_EQ(gm->curLevel, 1);
    EXPECT_EQ(gm->GetRealLevel(), 1);
    ASSERT_TRUE(gm->firstGuideMouldTemp);
    // The guide's record is kept apart in firstGuideMouldTemp, so the list holds one record fewer
    // than the table.
    EXPECT_EQ(gm->list_mouldTemplate.size() + 1, MouldTemplate::Lis().size());
    gm->curLevel = 5;
    gm->AddLevel();
    // Spending from an empty purse goes below zero: 0 - 10 is stored as -10, not refused.
    gm->UseGold(10);
    // Reading the file again drops what is only in memory, so the next two checks pass only if
    // AddLevel and UseGold have written their values themselves.
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetInt("CurLevel"), 6) << "already saved";
    EXPECT_EQ(StoredSettings::GetInt("GoldCount"), -10);
    EXPECT_EQ(gm->curGameState, GameState::Papare);
}

TEST_F(GameManagerTest, LevelsCycleThroughTheTable) {
    GameManager* gm = GameManager::Instance();
    int n = static_cast<int>(gm->list_levelTemplate.size());
    // With fewer than three entries the resize below would pad the list with empty ones instead of
    // cutting it.
    ASSERT_GE(n, 3);
    gm->list_levelTemplate.resize(3);
    LogCapture cap;
    std::vector<int> got;
    for (int lv = 1; lv <= 8; ++lv) {
        gm->curLevel = lv;
        got.push_back(gm->GetRealLevel());
    }
    // The expected mapping is (level - 1) % 3 + 1: level 3 gives 3, level 4 wraps to 1 and level 8
    // gives 7 % 3 + 1 = 2.
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 1, 2, 3, 1, 2}));
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "realLevel:3"));
}

TEST_F(GameManagerTest, SurvivesSceneLoadsFindsExistingAndStopsAfterDestroy) {
    // Must come before the first Instance(), which is when the stored level is taken over.
    StoredSettings::SetInt("CurLevel", 4);
    GameManager* gm = GameManager::Instance();
    EXPECT_EQ(gm->curLevel, 4);
    gm->AddLevel();
    StoredSettings::SetInt("CurLevel", 99);  // the store is not read again
    SceneManager::RegisterSceneJson("Other", nlohmann::json::parse(R"({"objects":[{"name":"x"}]})"));
    SceneManager::LoadScene("Other");
    Frames(1);
    EXPECT_EQ(GameManager::Instance(), gm);
    // 5 is the stored 4 plus one AddLevel; 99 here would mean that the scene load had made a new
    // manager or read the store again.
    EXPECT_EQ(GameManager::Instance()->curLevel, 5);
    Object::Destroy(gm->gameObject());
    Frames(1);
    // A destroyed manager is not replaced by a new one. Only ResetState() in the fixture lets the
    // next test have its own.
    EXPECT_EQ(GameManager::Instance(), nullptr);
    EXPECT_TRUE(FindObjectsOfType<GameManager>().empty());
}

TEST_F(GameManagerTest, AnExistingManagerInTheSceneIsUsed) {
    // Added before the first Instance(), which has to find it by type, as its object does not
    // carry the singleton's usual name.
    auto* existing = GameObject::Create("Mine")->AddComponent<GameManager>();
    EXPECT_EQ(GameManager::Instance(), existing);
    EXPECT_EQ(GameObject::Find("(singleton) GameManager"), nullptr);
}

TEST_F(GameManagerTest, BackKeyQuitsEveryFrameItIsHeld) {
    GameManager::Instance();
    LogCapture cap;
    Input::FeedKeyDown(KeyCode::Escape);
    // One key-down is fed but the key stays held for three frames, and each of them asks to quit.
    // The two frames after the key-up must add nothing.
    Frames(3);
    Input::FeedKeyUp(KeyCode::Escape);
    Frames(2);
    int quits = 0, appQuits = 0;
    for (auto& m : cap.Messages(LogLevel::Info)) {
        // The comparison yields 0 or 1, so each sum counts the messages that match exactly.
        quits += m == "quit";
        appQuits += m == "QuitApp";
    }
    EXPECT_EQ(quits, 3);
    EXPECT_EQ(appQuits, 3) << "the desktop facade logs the request and keeps running";
}

// One store file and what must come of it: the raw JSON text, the level and gold after loading,
// and the number of warnings logged while the manager loads.
struct StoredProgress {
    const char* file;
    int level;
    int gold;
    int warnings;
};

class GameManagerStoredProgress : public GameManagerTest, public ::testing::WithParamInterface<StoredProgress> {};

// A tampered or damaged store is read into the game's range, with a warning; the counting on it never
// overflows (the sanitizer build aborts on signed overflow).
TEST_P(GameManagerStoredProgress, IsClampedOnLoadAndCountsWithoutOverflow) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Reload() opens it.
    std::ofstream(StoredSettings::FilePath(), std::ios::trunc) << GetParam().file;
    StoredSettings::Reload();
    // Capturing starts after the reload, so only warnings logged from the creation of the manager
    // onward are counted.
    LogCapture cap;
    GameManager* gm = GameManager::Instance();
    EXPECT_EQ(gm->curLevel, GetParam().level);
    EXPECT_EQ(gm->goldCount, GetParam().gold);
    EXPECT_EQ(cap.Count(LogLevel::Warning), GetParam().warnings);
    // Even a level at its upper bound must map to an entry of the level table.
    const int real = gm->GetRealLevel();
    EXPECT_GE(real, 1);
    EXPECT_LE(real, static_cast<int>(gm->list_levelTemplate.size()));
    gm->AddLevel();
    gm->AddGold(std::numeric_limits<int>::max());
    // Spending a negative amount is a gain, but the lowest int has no positive counterpart in int,
    // so negating it there would overflow. The sum must end at the upper bound all the same.
    gm->UseGold(std::numeric_limits<int>::min());
    EXPECT_LE(gm->curLevel, GameManager::kMaxLevel);
    EXPECT_EQ(gm->goldCount, GameManager::kMaxGold);
    // Two spends reach the lower bound whatever the size of kMaxGold; if it were more than half
    // the int range, a single one from the upper bound would stop short.
    gm->UseGold(std::numeric_limits<int>::max());
    gm->UseGold(std::numeric_limits<int>::max());
    EXPECT_EQ(gm->goldCount, -GameManager::kMaxGold);
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetInt("CurLevel"), gm->curLevel) << "what is saved is what the game counts";
    EXPECT_EQ(StoredSettings::GetInt("GoldCount"), -GameManager::kMaxGold);
}

// The rows go from values too large for an int, through the int limits themselves and a level
// below 1, to a valid file with a foreign entry. A value that does not fit an int costs two
// warnings, one that fits but lies outside the game's range costs one, so the first two rows
// expect 4 and 2. Gold is bounded on both sides alike, while the level has 1 as its floor.
INSTANTIATE_TEST_SUITE_P(
    Files, GameManagerStoredProgress,
    ::testing::Values(
        // 99999999999 once wrapped to 1215752191.
        StoredProgress{R"({"CurLevel": {"i": 99999999999}, "GoldCount": {"i": 99999999999}})", GameManager::kMaxLevel,
                       GameManager::kMaxGold, 4},
        StoredProgress{R"({"CurLevel": {"i": 2147483647}, "GoldCount": {"i": -2147483648}})", GameManager::kMaxLevel,
                       -GameManager::kMaxGold, 2},
        StoredProgress{R"({"CurLevel": {"i": -3}, "GoldCount": {"i": 25}})", 1, 25, 1},
        // A foreign entry of another kind once reset the level to 1.
        StoredProgress{R"({"CurLevel": {"i": 12}, "Sound": true, "GoldCount": {"i": 40}})", 12, 40, 0}));

TEST_F(GameManagerTest, TheLevelStopsAtItsBound) {
    GameManager* gm = GameManager::Instance();
    gm->curLevel = GameManager::kMaxLevel;
    gm->AddLevel();
    EXPECT_EQ(gm->curLevel, GameManager::kMaxLevel);
    // With the lowest int, level - 1 would overflow, and in C++ the remainder of a negative number
    // is never positive, so a plain (level - 1) % n + 1 is not enough here.
    gm->curLevel = std::numeric_limits<int>::min();  // whatever the field holds, the mapping stays in range
    const int real = gm->GetRealLevel();
    EXPECT_GE(real, 1);
    EXPECT_LE(real, static_cast<int>(gm->list_levelTemplate.size()));
}
