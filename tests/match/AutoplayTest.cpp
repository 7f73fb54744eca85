// The autoplay finger and determinism: whole matches played through pointer events, recorded and replayed.
#include <gmock/gmock.h>

#include <functional>
#include <optional>

#include "MatchSceneSupport.h"
#include "match/Autoplay.h"
#include "match/ConfigManager.h"
#include "match/LevelTemplate.h"
#include "match/NpcAI.h"
#include "platform/input/InputScript.h"
#include "platform/physics/Rigidbody.h"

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
        int wrongPicks = 0;
        int missedDrops = 0;
        int stuckTables = 0;
    };
    static AutoplayProfile Profile(const std::string& spec) {
        std::string error;
        auto p = AutoplayProfile::Parse(spec, error);
        EXPECT_TRUE(p) << spec << ": " << error;
        return p ? *p : AutoplayProfile{};
    }
    /// A fresh run from the match scene: `seconds` of frames with the autoplay finger (or a script played
    /// back instead), recording what reaches the input system.
    Run Play(std::uint32_t seed, double seconds, const InputScript* replay = nullptr,
             const std::optional<AutoplayProfile>& profile = std::nullopt,
             const std::function<void()>& everyFrame = nullptr) {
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
        Autoplay finger = profile ? Autoplay(*profile, seed) : Autoplay();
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
            if (everyFrame) everyFrame();
        }
        recorder.Stop();
        run.transcript = MatchTranscript::Text();
        run.input = recorder.Script();
        run.presses = finger.presses();
        run.taps = finger.taps();
        run.wrongPicks = finger.wrongPicks();
        run.missedDrops = finger.missedDrops();
        run.stuckTables = finger.stuckTables();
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
    Vector2 at;
    ASSERT_TRUE(Autoplay::TouchPointOf(p, at));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Camera::main()->ScreenPointToRay(Vector3(at.x, at.y, 0)), hit, 1000.0f,
                                 LayerMask::GetMask({"MouldPart"})));
    EXPECT_EQ(hit.gameObject()->GetComponent<MouldPart>(), p) << "a touch there finds that very part";
    EXPECT_TRUE(p->isCorrect);
    EXPECT_EQ(p->groupId, 0);
    Vector2 btn;
    EXPECT_FALSE(Autoplay::NextButtonPoint(*Scene(), btn)) << "no next button before the results";
}

// The point a choice hands back is the one the finger presses: a touch there finds the chosen part itself,
// and it is where TouchPointOf would send the finger now, for a correct part and for a wrong one drawn on
// purpose (the draw is the same with or without the point asked for).
TEST_F(AutoplayTest, AChoiceHandsBackThePointWhereATouchFindsTheChosenPart) {
    LoadMatchAndSettle();
    PlayGuide();
    Seconds(GameScene::kCountdownDelay + 2.0f);  // the level mould's heap, with its wrong parts, has settled
    ASSERT_EQ(Manager()->curGameState, GameState::Play);
    struct Case {
        const char* what;
        std::function<MouldPart*(Autoplay&, Vector2*)> choose;
        bool correct;
    };
    const std::vector<Case> cases = {
        {"a correct part", [this](Autoplay& f, Vector2* at) { return f.ChoosePart(*Scene(), at); }, true},
        {"a wrong part", [this](Autoplay& f, Vector2* at) { return f.ChooseWrongPart(*Scene(), at); }, false},
    };
    for (const Case& c : cases) {
        Autoplay plain(AutoplayProfile{}, 11), asked(AutoplayProfile{}, 11);
        MouldPart* chosen = c.choose(plain, nullptr);
        Vector2 at(-1.0f, -1.0f);
        ASSERT_EQ(c.choose(asked, &at), chosen) << c.what;
        ASSERT_NE(chosen, nullptr) << c.what;
        EXPECT_EQ(chosen->isCorrect, c.correct) << c.what;
        Vector2 expected;
        ASSERT_TRUE(Autoplay::TouchPointOf(chosen, expected)) << c.what;
        EXPECT_EQ(at, expected) << c.what;
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(Camera::main()->ScreenPointToRay(Vector3(at.x, at.y, 0)), hit, 1000.0f,
                                     LayerMask::GetMask({"MouldPart"})))
            << c.what;
        EXPECT_EQ(hit.gameObject()->GetComponent<MouldPart>(), chosen) << c.what;
    }
}

TEST(AutoplayProfileTest, NamesAndSettingsParseAndBadOnesAreRefusedWithTheAcceptedValues) {
    struct Case {
        const char* spec;
        bool ok;
        const char* name;
        float reaction, wrong, miss;
    };
    const Case cases[] = {
        {"", true, "expert", 0.0f, 0.0f, 0.0f},
        {"expert", true, "expert", 0.0f, 0.0f, 0.0f},
        {"casual", true, "casual", 0.9f, 0.1f, 0.04f},
        {"novice", true, "novice", 1.6f, 0.25f, 0.1f},
        {"novice:wrong=0.5", true, "novice:wrong=0.5", 1.6f, 0.5f, 0.1f},
        {"reaction=1.2, miss=0", true, "casual:reaction=1.2, miss=0", 1.2f, 0.1f, 0.0f},
        {"expert:wrong=0.2,miss=0.3", true, "expert:wrong=0.2,miss=0.3", 0.0f, 0.2f, 0.3f},
        {"pro", false, "", 0, 0, 0},
        {"casual:wrong=1.5", false, "", 0, 0, 0},
        {"casual:reaction=-1", false, "", 0, 0, 0},
        {"casual:reaction=abc", false, "", 0, 0, 0},
        {"casual:reaction=", false, "", 0, 0, 0},
        {"casual:speed=2", false, "", 0, 0, 0},
        {"casual:wrong", false, "", 0, 0, 0},
        {"casual:miss=nan", false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        auto p = AutoplayProfile::Parse(c.spec, error);
        ASSERT_EQ(p.has_value(), c.ok) << c.spec << ": " << error;
        if (!c.ok) {
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
            EXPECT_NE(error.find("accepted: "), std::string::npos) << error;
            EXPECT_NE(error.find("expert, casual, novice"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(p->name, c.name);
        EXPECT_FLOAT_EQ(p->reactionSeconds, c.reaction) << c.spec;
        EXPECT_FLOAT_EQ(p->wrongChance, c.wrong) << c.spec;
        EXPECT_FLOAT_EQ(p->missChance, c.miss) << c.spec;
    }
    // Fitts' law: a drag takes longer the farther the mould and the smaller it is; without a slope it is
    // the intercept alone.
    EXPECT_FLOAT_EQ(Autoplay::FittsSeconds(0.2f, 0.19f, 300.0f, 100.0f), 0.2f + 0.19f * 2.0f);
    EXPECT_LT(Autoplay::FittsSeconds(0.2f, 0.19f, 100.0f, 100.0f), Autoplay::FittsSeconds(0.2f, 0.19f, 400.0f, 100.0f));
    EXPECT_LT(Autoplay::FittsSeconds(0.2f, 0.19f, 300.0f, 200.0f), Autoplay::FittsSeconds(0.2f, 0.19f, 300.0f, 50.0f));
    EXPECT_FLOAT_EQ(Autoplay::FittsSeconds(0.4f, 0.0f, 900.0f, 10.0f), 0.4f);
}

TEST_F(AutoplayTest, AHumanFingerThinksBeforeEachPickDragsLongerAndStillWins) {
    Run run = Play(7, 42.0, nullptr, Profile("casual:reaction=1.5,spread=0,wrong=0,miss=0"));
    const std::string& t = run.transcript;
    EXPECT_NE(t.find("guide: done"), std::string::npos) << t;
    EXPECT_NE(t.find("mould: table 0 (player) score 1"), std::string::npos) << t;
    // Every press comes at least the think time after the previous release, and every drag lasts at least
    // the drag intercept (0.2 s = 12 frames).
    std::int64_t lastUp = -1, lastDown = -1;
    int gaps = 0;
    for (const auto& e : run.input.events) {
        if (e.event.type == InputEventType::Down) {
            if (lastUp >= 0) {
                EXPECT_GE(e.frame - lastUp, 90) << "1.5 s of thinking before the press at frame " << e.frame;
                ++gaps;
            }
            lastDown = e.frame;
        } else if (e.event.type == InputEventType::Up && lastDown >= 0) {
            // A one-frame press is the tap on "next" (or a touch that found nothing), not a drag.
            if (e.frame - lastDown > 1) {
                EXPECT_GE(e.frame - lastDown, 12) << "a drag released at frame " << e.frame;
            }
            lastUp = e.frame;
        }
    }
    EXPECT_GE(gaps, 4);
    // Thinking costs time: the expert places more parts in the same seconds.
    Run expert = Play(7, 42.0);
    EXPECT_GT(expert.presses, run.presses);
}

TEST_F(AutoplayTest, WrongPicksAreRefusedMissedDropsFallShortAndTheSameSeedRepeatsThemAll) {
    const AutoplayProfile clumsy = Profile("casual:wrong=0.4,miss=0.4,reaction=0.3");
    Run first = Play(11, 45.0, nullptr, clumsy);
    const std::string& t = first.transcript;
    EXPECT_GT(first.wrongPicks, 0);
    EXPECT_GT(first.missedDrops, 0);
    EXPECT_NE(t.find("wrong: table 0 (player)"), std::string::npos) << "the mould refused a wrong part\n" << t;
    EXPECT_NE(t.find("guide: done"), std::string::npos) << t;
    EXPECT_NE(t.find("mould: table 0 (player) score 1"), std::string::npos)
        << "missed and refused parts stay on the table and are taken again\n" << t;
    Run again = Play(11, 45.0, nullptr, clumsy);
    EXPECT_EQ(again.transcript, first.transcript);
    EXPECT_EQ(again.input, first.input);
    EXPECT_EQ(again.wrongPicks, first.wrongPicks);
    Run other = Play(12, 45.0, nullptr, clumsy);
    EXPECT_NE(other.input, first.input) << "another seed, other picks";
}

TEST_F(AutoplayTest, ItLiftsAWrongPartAsideThatCoversTheLastCorrectOne) {
    LoadMatchAndSettle();
    PlayGuide();
    Seconds(GameScene::kCountdownDelay + 2.0f);  // the countdown starts and the level mould's heap settles
    ASSERT_EQ(Manager()->curGameState, GameState::Play);
    // Fill the level's first mould by hand up to its last correct part.
    for (int tries = 0; Pool(0)->list_correct_part.size() > 1 && tries < 20; ++tries) {
        if (MouldPart* p = PickablePart(Pool(0), true)) DragPartToMould(p, 0);
        Seconds(0.6);
    }
    ASSERT_EQ(Pool(0)->list_correct_part.size(), 1u);
    MouldPart* last = Pool(0)->list_correct_part[0].Get();
    ASSERT_NE(last, nullptr);
    MouldPart* cover = nullptr;
    for (auto& r : Pool(0)->list_other_part)
        if (r && !r->isSet) cover = r.Get();
    ASSERT_NE(cover, nullptr) << "a level heap has wrong parts";
    // Hold the wrong part still on the line of sight just above the correct one.
    Camera* cam = Camera::main();
    const Vector3 centre = CentreOf(last);
    const Vector3 toCamera = (cam->transform()->position() - centre).Normalized();
    if (auto* rb = cover->GetComponent<Rigidbody>()) rb->SetIsKinematic(true);
    cover->transform()->SetPosition(cover->transform()->position() + (centre + toCamera * 0.6f - CentreOf(cover)));
    Frames(2);
    Autoplay finger;
    ASSERT_EQ(finger.ChoosePart(*Scene()), nullptr) << "the correct part is hidden";
    Vector2 at;
    ASSERT_EQ(finger.CoveringPart(*Scene(), at), cover);
    for (int f = 0; f < 6 * 60 && Pool(0)->list_correct_part.size() == 1; ++f) {
        Frames(1);
        finger.Step();
    }
    EXPECT_GE(finger.asides(), 1);
    EXPECT_TRUE(Pool(0)->list_correct_part.empty() || last->isSet) << MatchTranscript::Text();
    Seconds(1.0);
    EXPECT_NE(MatchTranscript::Text().find("mould: table 0 (player) score 1"), std::string::npos)
        << MatchTranscript::Text();
}

TEST_F(AutoplayTest, ATableThatScoresNothingForThirtySecondsWithPartsOnItsHeapIsWrittenOnceAsStuck) {
    // A 60 s level whose opponents only ever take wrong parts: they never score, the finger does.
    LevelTemplate::SetSerializeCsv("1%^%duck_a,tree_a,house_a%^%60%^%%^%0%^%");
    const Run run = Play(5, 50.0, nullptr, std::nullopt, [] {
        for (NpcAI* npc : FindObjectsOfType<NpcAI>()) npc->chooseRightProb = 0.0f;
    });
    const std::string& t = run.transcript;
    ASSERT_NE(t.find("countdown: start, level 1"), std::string::npos) << t;
    ASSERT_EQ(t.find("countdown: time up"), std::string::npos) << "the watch is checked while the match runs\n" << t;
    EXPECT_EQ(run.stuckTables, 2) << t;
    for (const char* table : {"stuck: table 1 (opponent A) scored nothing for 30 s, heap holds ",
                              "stuck: table 2 (opponent B) scored nothing for 30 s, heap holds "}) {
        const auto at = t.find(table);
        ASSERT_NE(at, std::string::npos) << table << "\n" << t;
        EXPECT_EQ(t.find(table, at + 1), std::string::npos) << "written once per stall\n" << t;
        const auto parts = t.find(" parts, ", at);
        ASSERT_NE(parts, std::string::npos) << t;
        EXPECT_GT(std::stoi(t.substr(parts + 8)), 0) << "the parts their moulds need are all still there\n" << t;
    }
    EXPECT_EQ(t.find("stuck: table 0"), std::string::npos) << "the finger scores\n" << t;
}
