// Time, invocations, routines, messages, stored settings and the randomness seam.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <fstream>

#include "TestWorld.h"

using namespace eng;

namespace {
// Drives a headless world through its services and checks what came of it in counters, logs and
// captured messages. Seconds and Frames advance the world, and Plain is an empty component that
// hosts invocations, routines and message handlers, so their lifetime hangs on an object. The
// routines report through pointers to test locals, which must outlive them. The settings tests go
// through Save and Reload to compare the file with what was set.
struct Plain : Component {};

// Counts before it waits, so starting it already gives 1 and three frames later it stands at 4.
// The loop has no end of its own; deactivating the object stops it.
Routine CountFrames(int* n) {
    for (;;) {
        ++*n;
        co_await NextFrame{};
    }
}

Routine Inner(std::vector<std::string>* log) {
    log->push_back("inner start");
    co_await WaitForSeconds(0.5);
    log->push_back("inner end");
}

Routine Outer(std::vector<std::string>* log) {
    log->push_back("outer start");
    // Awaiting a routine runs it inline to its first wait, so both start lines are logged before
    // StartCoroutine returns. Outer goes on only once Inner has finished.
    co_await Inner(log);
    log->push_back("outer after inner");
    co_await WaitForSecondsRealtime(0.25);
    log->push_back("outer end");
}
}  // namespace

class CoreServices : public test::WorldTest {};

TEST_F(CoreServices, TimeScaleAffectsGameTimeOnly) {
    Time::SetTimeScale(0.5f);
    Seconds(1.0);
    EXPECT_NEAR(Time::time(), 0.5, 1e-3);
    EXPECT_NEAR(Time::unscaledTime(), 1.0, 1e-3);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0, 1e-3) << "headless real time follows the fixed frame time";
    Time::SetTimeScale(0);
    Seconds(0.5);
    EXPECT_NEAR(Time::time(), 0.5, 1e-3);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
}

TEST_F(CoreServices, InvokeAndRepeatAndCancel) {
    auto* c = GameObject::Create("A")->AddComponent<Plain>();
    int once = 0, rep = 0;
    c->Invoke("once", 0.5f, [&] { ++once; });
    c->InvokeRepeating("rep", 0.1f, 0.2f, [&] { ++rep; });
    EXPECT_TRUE(c->IsInvoking("once"));
    Seconds(1.0);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(rep, 5);  // at 0.1, 0.3, 0.5, 0.7, 0.9
    c->CancelInvoke("rep");
    Seconds(1.0);
    EXPECT_EQ(rep, 5);
    c->Invoke("late", 0.5f, [&] { ++once; });
    Object::Destroy(c->gameObject());
    Seconds(1.0);
    EXPECT_EQ(once, 1) << "invocations die with their component";
}

TEST_F(CoreServices, RoutinesWaitNestAndStopWithTheirObject) {
    std::vector<std::string> log;
    auto* go = GameObject::Create("A");
    auto* c = go->AddComponent<Plain>();
    auto h = c->StartCoroutine(Outer(&log));
    EXPECT_THAT(log, ::testing::ElementsAre("outer start", "inner start")) << "a routine runs at once to its first wait";
    // Inner's wait ends at 0.5 s and Outer's own about 0.25 s later, so the checks at 0.45, 0.55
    // and 0.85 s fall on either side of both.
    Seconds(0.45);
    EXPECT_EQ(log.size(), 2u);
    Seconds(0.1);
    EXPECT_THAT(log, ::testing::ElementsAre("outer start", "inner start", "inner end", "outer after inner"));
    Seconds(0.3);
    EXPECT_EQ(log.back(), "outer end");
    EXPECT_FALSE(h.Running());

    int n = 0;
    auto h2 = c->StartCoroutine(CountFrames(&n));
    EXPECT_EQ(n, 1);
    Frames(3);
    EXPECT_EQ(n, 4);
    go->SetActive(false);
    Frames(2);
    EXPECT_EQ(n, 4) << "deactivating the object stops its routines";
    EXPECT_FALSE(h2.Running());
}

TEST_F(CoreServices, MessagesReachNamedObjectsOnTheMainThread) {
    auto* c = GameObject::Create("__target__")->AddComponent<Plain>();
    std::vector<std::string> got;
    c->RegisterMessage("callback_x", [&](const std::string& a) { got.push_back(a); });
    std::thread t([] { Messages::Post("__target__", "callback_x", "from thread"); });
    // Joining first makes sure the post has happened, so the empty list shows deferred delivery
    // and not a slow thread.
    t.join();
    EXPECT_TRUE(got.empty()) << "delivery waits for the frame";
    LogCapture cap;
    Messages::Post("__nobody__", "callback_x", "");
    Frames(1);
    EXPECT_THAT(got, ::testing::ElementsAre("from thread"));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no object named '__nobody__'"));
}

TEST_F(CoreServices, StoredSettingsRoundTripAndKinds) {
    StoredSettings::SetInt("CurLevel", 3);
    StoredSettings::SetFloat("f", 1.5f);
    StoredSettings::SetString("s", "文字");
    ASSERT_TRUE(StoredSettings::Save());
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetInt("CurLevel"), 3);
    EXPECT_FLOAT_EQ(StoredSettings::GetFloat("f"), 1.5f);
    EXPECT_EQ(StoredSettings::GetString("s"), "文字");
    EXPECT_EQ(StoredSettings::GetInt("s", -1), -1) << "a key of another kind gives the default";
    EXPECT_FALSE(StoredSettings::HasKey("nope"));
}

TEST_F(CoreServices, KillDuringSaveNeverLeavesAHalfWrittenFile) {
    // A child saves a large settings file in a loop; we kill it at varying moments and then check that
    // the file on disk is always one complete version.
    StoredSettings::SetString("blob", std::string(200000, 'a'));
    // A complete file has to exist before the first round, since a child may be killed before its
    // first save is through.
    ASSERT_TRUE(StoredSettings::Save());
    for (int round = 0; round < 12; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) {
                // A version is one letter repeated, and both letter and length vary: i = 8 gives
                // 201000 times 'i'. A blend of two versions would show up as a second letter.
                StoredSettings::SetString("blob", std::string(200000 + (i % 7) * 1000, static_cast<char>('a' + i % 26)));
                StoredSettings::Save();
            }
        }
        // The delay grows from 2 ms to 18.5 ms over the twelve rounds, to hit different points of
        // a save.
        usleep(2000 + round * 1500);
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so it cannot write to the file while the parent reads it.
        waitpid(pid, &status, 0);
        // Drops the parent's values in memory, so GetString below loads from disk, inside the
        // capture that would see a damaged-file warning.
        StoredSettings::Reload();
        LogCapture cap;
        std::string blob = StoredSettings::GetString("blob");
        EXPECT_EQ(cap.Count(LogLevel::Warning), 0) << "round " << round;
        ASSERT_GE(blob.size(), 200000u) << "round " << round;
        EXPECT_EQ(blob.find_first_not_of(blob[0]), std::string::npos) << "round " << round;
    }
}

TEST_F(CoreServices, SeededRandomnessIsReproducible) {
    auto draw = [] {
        std::vector<std::uint32_t> v;
        for (int i = 0; i < 5; ++i) v.push_back(RandomSeam::NextSeed());
        for (int i = 0; i < 5; ++i) v.push_back(static_cast<std::uint32_t>(Random::Range(0, 1000)));
        return v;
    };
    RandomSeam::UseSeed(99);
    auto a = draw();
    RandomSeam::UseSeed(99);
    auto b = draw();
    EXPECT_EQ(a, b);
    EXPECT_EQ(Random::Range(5, 5), 5) << "an empty range gives its lower bound";
}

namespace {
Routine WaitOnShared(std::shared_ptr<int> p, bool* done) {
    auto ready = [p] { return *p > 0; };
    // The lambda holds its own copy of p beside the parameter's, so a copy leaked by the routine
    // or its wait would leave the final count above 1.
    co_await WaitUntil(ready);
    *done = true;
}
}  // namespace

TEST_F(CoreServices, ConditionWaitsKeepWhatTheirPredicateHolds) {
    auto shared = std::make_shared<int>(0);
    bool done = false;
    auto* c = GameObject::Create("A")->AddComponent<Plain>();
    c->StartCoroutine(WaitOnShared(shared, &done));
    Frames(2);
    EXPECT_FALSE(done);
    *shared = 1;
    Frames(1);
    EXPECT_TRUE(done);
    Frames(1);
    EXPECT_EQ(shared.use_count(), 1) << "the routine and its wait released their copies exactly once";
}
