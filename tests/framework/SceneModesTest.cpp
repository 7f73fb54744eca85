// The scene-mode machine's switching rules and the mode components.
#include <gmock/gmock.h>

#include "TestWorld.h"
#include "framework/SceneBase.h"

using namespace eng;
using ::testing::ElementsAre;
using Zeb::LiteFSM;
using Zeb::LiteFSMState;

namespace {
// Drives a state machine by hand and records its callbacks, then runs the same switching through
// scene components. A request normally only stores a name; the next Update leaves the old state
// and enters the new one, and ordinary updates start with the Update after that. The exception is
// "None", which exits at once. The log keeps enter, update and exit in call order, so tests can
// compare whole sequences.
struct Machine {
    LiteFSM fsm;
    std::vector<std::string> log;
    void Add(const std::string& n) {
        // The callbacks keep this and a copy of the name, so a Machine must stay at its address
        // once states are added.
        fsm.Add(n, [this, n](LiteFSMState* s) { log.push_back("enter " + n + " last=" + s->LastState()); },
                [this, n](LiteFSMState*) { log.push_back("update " + n); },
                [this, n](LiteFSMState*) { log.push_back("exit " + n); });
    }
};
}  // namespace

TEST(LiteFSM, SwitchExitsBeforeEnterWithoutUpdatesThatFrame) {
    Machine m;
    m.Add("A");
    m.Add("B");
    m.fsm.SetNextState("A");
    m.fsm.Update(0.1f);
    EXPECT_EQ(m.fsm.CurState()->Name(), "A");
    // The 0.1 s of the switching Update is not counted: A's time is 0.25 after this one, with one
    // loop.
    m.fsm.Update(0.25f);
    EXPECT_FLOAT_EQ(m.fsm.CurState()->TickTime(), 0.25f);
    EXPECT_EQ(m.fsm.CurState()->LoopTimes(), 1);
    m.fsm.SetNextState("B");
    m.fsm.Update(0.1f);
    EXPECT_THAT(m.log, ElementsAre("enter A last=None", "update A", "exit A", "enter B last=A"));
    EXPECT_FLOAT_EQ(m.fsm.CurState()->TickTime(), 0.0f);
}

TEST(LiteFSM, RequestRules) {
    Machine m;
    m.Add("A");
    m.Add("B");
    m.fsm.SetNextState("A");
    m.fsm.Update(0);
    // Requesting the current state cancels a pending switch.
    m.fsm.SetNextState("B");
    m.fsm.SetNextState("A");
    // "None" as the pending name means that no switch is waiting.
    EXPECT_EQ(m.fsm.NextState(), "None");
    // A locked machine ignores every request, "None" included.
    m.fsm.SetStateLocked(true);
    m.fsm.SetNextState("None");
    m.fsm.SetNextState("B");
    EXPECT_EQ(m.fsm.CurState()->Name(), "A");
    EXPECT_EQ(m.fsm.NextState(), "None");
    m.fsm.SetStateLocked(false);
    // "None" exits at once and the next Update does nothing.
    m.log.clear();
    m.fsm.SetNextState("None");
    EXPECT_THAT(m.log, ElementsAre("exit A"));
    EXPECT_EQ(m.fsm.CurState(), nullptr);
    m.fsm.Update(0.1f);
    EXPECT_THAT(m.log, ElementsAre("exit A"));
}

TEST(LiteFSM, UnknownNamesDuplicatesAndClear) {
    LogCapture cap;
    Machine m;
    m.Add("A");
    m.Add("A");
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "'A' is already registered"));
    m.fsm.SetNextState("Ghost");
    m.fsm.Update(0);
    m.fsm.Update(0);
    // One error comes from the duplicate Add and one from each of the two Updates.
    EXPECT_EQ(cap.Count(LogLevel::Error), 3) << "every Update fails the same way while the name is pending";
    EXPECT_EQ(m.fsm.NextState(), "Ghost");
    m.fsm.SetNextState("A");
    m.fsm.Update(0);
    m.fsm.SetNextState("None");
    // After "None" there is no current state, so asking for A is a real request and stays pending.
    m.fsm.SetNextState("A");
    m.fsm.Clear();
    EXPECT_EQ(m.fsm.NextState(), "A") << "Clear leaves the pending name";
    cap.Clear();
    m.fsm.Update(0);
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    // Clear removed the registration, so A can be added again, and the name still pending is then
    // found.
    m.Add("A");
    m.fsm.Update(0);
    EXPECT_EQ(m.fsm.CurState()->Name(), "A");
}

TEST(LiteFSM, ParametersAreSeparateNameSpacesWithDefaults) {
    LiteFSM f;
    f.SetStringParam("x", "text");
    // The string stored under "x" is invisible here, so the default 7 comes back.
    EXPECT_EQ(f.GetIntParam("x", 7), 7);
    f.SetIntParam("x", 3);
    EXPECT_EQ(f.GetIntParam("x", 7), 3);
    EXPECT_EQ(f.GetStringParam("x", ""), "text");
    EXPECT_EQ(f.GetVec3Param("v"), Vector3::Zero());
    EXPECT_EQ(f.GetGameObjParam("g"), nullptr);
    // 1LL << 40 does not fit in 32 bits, so a narrowed value would show.
    f.SetLongParam("l", 1LL << 40);
    EXPECT_EQ(f.GetLongParam("l", 0), 1LL << 40);
}

namespace {
// Declared ahead because the modes name their scene as a template argument, while the scene in
// turn needs the complete modes.
class ModeScene;
struct ModeA : SceneModeProxy<ModeScene> {
    int enters = 0, updates = 0;
    void OnModeEnter(LiteFSMState* s) override { SceneModeProxy::OnModeEnter(s); ++enters; }
    void OnModeUpdate(LiteFSMState*) override { ++updates; }
};
struct ModeB : SceneModeProxy<ModeScene> {};
class ModeScene : public SceneBase {
public:
    // Runs during AddComponent, so both mode objects exist before the first frame.
    void Awake() override {
        a = AddSceneModeProxy<ModeA, ModeScene>();
        b = AddSceneModeProxy<ModeB, ModeScene>();
    }
    ModeA* a = nullptr;
    ModeB* b = nullptr;
};
}  // namespace

class SceneModes : public test::WorldTest {};

TEST_F(SceneModes, ModesAreObjectsNamedAfterTheirClassAndSwitchOnTheNextFrame) {
    auto* scene = GameObject::Create("Scene")->AddComponent<ModeScene>();
    ASSERT_NE(GameObject::Find("ModeA"), nullptr);
    ASSERT_NE(GameObject::Find("ModeB"), nullptr);
    EXPECT_EQ(scene->a->Main(), scene);
    EXPECT_FALSE(scene->a->IsRunning());
    scene->SwitchSceneMode<ModeA>();
    EXPECT_EQ(scene->a->enters, 0);
    Frames(1);
    EXPECT_TRUE(scene->a->IsRunning());
    Frames(3);
    // The entering frame gives no update, so the three frames after it give exactly three.
    EXPECT_EQ(scene->a->updates, 3);
    scene->SwitchSceneMode<ModeB>();
    Frames(1);
    EXPECT_FALSE(scene->a->IsRunning());
    EXPECT_TRUE(scene->b->IsRunning());
    EXPECT_EQ(ShortTypeName(typeid(Zeb::LiteFSM)), "LiteFSM");
}
