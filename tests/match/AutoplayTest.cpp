// The autoplay finger and determinism: whole matches played through pointer events, recorded and replayed.
#include <gmock/gmock.h>

#include "MatchSceneSupport.h"
#include "match/Autoplay.h"
#include "match/ConfigManager.h"
#include "match/LevelTemplate.h"
#include "platform/input/InputScript.h"

using namespace eng;

class AutoplayTest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        ConfigManager::Initialize();
        LevelTemplate::SetSerializeCsv("1%^%duck_a,tree_a,house_a%^%20%^%%^%0%^%%-%2%^%car_a,fish_a%^%20%^%%^%0%^%");
    }
    void TearDown() override {
        MatchSceneTest::TearDown();
        ConfigManager::Unload();
    }

    struct Run {
        std::string transcript;
        InputScript input;
        int presses = 0;
        int taps = 0;
    };
    /// A fresh run from the match scene: `seconds` of frames with the autoplay finger (or a script played
    /// back instead), recording what reaches the input system.
    Run Play(std::uint32_t seed, double seconds, const InputScript* replay = nullptr) {
        RandomSeam::UseSeed(seed);
        World::Get().Reset();
        GameManager::ResetState();
        GameApplication::ResetState();
        LoadingScene::ResetState();
        StoredSettings::DeleteAll();
        Input::Install();
        Input::Reset();
        MatchTranscript::Clear();
        Run run;
        InputRecorder recorder;
        InputScriptPlayer player;
        Autoplay finger;
        recorder.Start();
        if (replay) {
            player.SetScript(*replay);
            player.Start();
        }
        SceneManager::LoadScene("GameScene");
        const int frames = static_cast<int>(seconds * 60.0);
        for (int f = 0; f < frames; ++f) {
            World::Get().Tick(1.0 / 60.0, 1.0 / 60.0);
            if (!replay) finger.Step();
        }
        recorder.Stop();
        run.transcript = MatchTranscript::Text();
        run.input = recorder.Script();
        run.presses = finger.presses();
        run.taps = finger.taps();
        return run;
    }
};

TEST_F(AutoplayTest, TheFingerPlaysAWholeLevelThroughThePointerAndGoesOnToTheNext) {
    Run run = Play(7, 42.0);
    const std::string& t = run.transcript;
    EXPECT_NE(t.find("guide: done"), std::string::npos) << t;
    EXPECT_NE(t.find("countdown: start, level 1"), std::string::npos) << t;
    EXPECT_NE(t.find("mould: table 0 (player) score 1"), std::string::npos) << t;
    EXPECT_NE(t.find("ranking: 1. player"), std::string::npos)
        << "a finger that never misses beats the first opponents\n" << t;
    EXPECT_NE(t.find("next: level 2"), std::string::npos) << t;
    EXPECT_NE(t.find("match: level 2"), std::string::npos) << t;
    EXPECT_EQ(run.taps, 1);
    EXPECT_GE(run.presses, 6);
    // Everything it did reached the game as input events: a press per attempt plus the tap on "next".
    int downs = 0;
    for (const auto& e : run.input.events) downs += e.event.type == InputEventType::Down;
    EXPECT_EQ(downs, run.presses + run.taps);
    EXPECT_EQ(Manager()->curLevel, 2);
}

TEST_F(AutoplayTest, TheSameSeedAndTheSameInputGiveTheSameMatchByteForByte) {
    Run first = Play(3, 30.0);
    ASSERT_NE(first.transcript.find("mould: table 0"), std::string::npos) << first.transcript;
    Run again = Play(3, 30.0);
    EXPECT_EQ(again.transcript, first.transcript);
    EXPECT_EQ(again.input, first.input);
    // The recorded pointer events alone, played back on the same seed, make the same match.
    Run replayed = Play(3, 30.0, &first.input);
    EXPECT_EQ(replayed.transcript, first.transcript);
    EXPECT_EQ(replayed.presses, 0) << "no finger this time";
    // Another seed deals other heaps and other opponent draws.
    Run other = Play(4, 30.0);
    EXPECT_NE(other.transcript, first.transcript);
}

TEST_F(AutoplayTest, ItOnlyReachesForPartsATouchWouldFind) {
    LoadMatch();
    Autoplay finger;
    EXPECT_EQ(finger.ChoosePart(*Scene()), nullptr) << "the guide's heap is still off the table's side";
    Seconds(2.0);
    MouldPart* p = finger.ChoosePart(*Scene());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Pickable(p));
    EXPECT_TRUE(p->isCorrect);
    EXPECT_EQ(p->groupId, 0);
    Vector2 btn;
    EXPECT_FALSE(Autoplay::NextButtonPoint(*Scene(), btn)) << "no next button before the results";
}
