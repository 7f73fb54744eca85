// Run-time clip events: placement by time rule, key lists, removal and restoring shared clips.
#include <gmock/gmock.h>

#include "TestWorld.h"
#include "toolkit/PlumeAnimationEvent.h"

using namespace eng;
using nlohmann::json;

// Adds events to animation clips at run time and checks where they land, when they fire and what
// remains after removal. The fixture loads a controller whose Panel@Close clip lasts two seconds
// and already has an authored event, which must outlive everything the component does. Push makes
// callbacks that append a word to calls, so the tests read the firing order from that list. The
// last test covers the callback component, whose methods are reached mainly by message name.
class AnimEvents : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        go = GameObject::Create("Panel");
        anim = go->AddComponent<Animator>();
        ASSERT_TRUE(anim->SetControllerJson(json::parse(R"({"name":"Panel","states":[
            {"name":"Close","clip":{"name":"Panel@Close","length":2.0,
              "events":[{"time":0.1,"functionName":"Authored","stringParameter":"keep"}]}},
            {"name":"Open","clip":{"name":"Open","length":1.0}}]})")));
        pe = go->AddComponent<PlumeAnimationEvent>();
        clip = anim->GetClip("Panel@Close");
        ASSERT_TRUE(clip);
    }
    // The string is captured by copy because the callback runs long after the argument is gone. It
    // also holds this, so it must not be called once the fixture has ended.
    ED_Void Push(const std::string& s) {
        ED_Void e;
        e.Add([this, s] { calls.push_back(s); });
        return e;
    }
    GameObject* go = nullptr;
    Animator* anim = nullptr;
    PlumeAnimationEvent* pe = nullptr;
    std::shared_ptr<AnimationClip> clip;
    std::vector<std::string> calls;
};

TEST_F(AnimEvents, TimeRulesPlaceTheEventAndReturnTheClipLength) {
    using T = PlumeAnimationEvent::TimeAdd;
    // For the two-second clip, Percent 0.5 gives 0.5 * 2 = 1.0, LaterAdd counts from the end and
    // gives 2 + 0.25 = 2.25, and Fixation takes 0.25 as it is.
    struct Case { T rule; float time; float at; } cases[] = {{T::Percent, 0.5f, 1.0f}, {T::LaterAdd, 0.25f, 2.25f},
                                                            {T::Fixation, 0.25f, 0.25f}};
    for (auto& c : cases) {
        EXPECT_FLOAT_EQ(pe->AddAnimatorEvent("Panel@Close", "k", Push("k"), c.time, c.rule), 2.0f);
        EXPECT_FLOAT_EQ(clip->events().back().time, c.at);
        EXPECT_EQ(clip->events().back().functionName, "DoCallBackEvent");
    }
    // An unknown clip name is not an error for the caller: the returned length is simply 0.
    EXPECT_FLOAT_EQ(pe->AddAnimatorEvent("Nope", "k", Push("k"), 0, T::Fixation), 0.0f);
    EXPECT_FLOAT_EQ(pe->AddAnimatorEventByControllerName("Close", "c", Push("c"), 1, T::Percent), 2.0f)
        << "the controller's name, an at sign and the clip name";
}

TEST_F(AnimEvents, InsertedEventsFireWhenTheClipPlaysAndKeyListsRunInOrder) {
    pe->AddAnimatorEvent("Panel@Close", "mid", Push("mid"), 0.5f, PlumeAnimationEvent::TimeAdd::Percent);
    anim->Play("Close");
    // The event sits at 1.0 second, so 1.2 seconds pass it once without reaching the end of the
    // clip.
    Seconds(1.2);
    EXPECT_THAT(calls, ::testing::ElementsAre("mid"));
    calls.clear();
    pe->SetCallBackEvent("a", Push("a"));
    pe->SetCallBackEvent("c", Push("c"));
    // No callback is set for b. It has to be skipped without stopping the keys after it.
    pe->DoCallBackEvents("a;b;c");
    EXPECT_THAT(calls, ::testing::ElementsAre("a", "c"));
}

TEST_F(AnimEvents, RemoveAndDestroyLeaveOnlyAuthoredEvents) {
    using T = PlumeAnimationEvent::TimeAdd;
    pe->AddAnimatorEvent("Panel@Close", "x", Push("x"), 0.2f, T::Fixation);
    pe->AddAnimatorEvent("Panel@Close", "x", Push("x"), 0.4f, T::Fixation);
    pe->AddAnimatorEvent("Panel@Close", "y", Push("y"), 0.6f, T::Fixation);
    // One call removes both events with this key, leaving the authored one and y.
    pe->RemoveAnimatorEvent("Panel@Close", "x");
    ASSERT_EQ(clip->events().size(), 2u);
    EXPECT_EQ(clip->events()[0].stringParameter, "keep");
    Object::Destroy(pe);
    // The clean-up is checked a frame later, once the destruction has gone through. The fixture's
    // shared pointer keeps the clip available for that.
    Frames(1);
    ASSERT_EQ(clip->events().size(), 1u);
    EXPECT_EQ(clip->events()[0].stringParameter, "keep");
}

TEST_F(AnimEvents, FixedTargetsHideStopAndDestroy) {
    auto* cb = go->AddComponent<AnimationEventCallback>();
    int n = 0;
    cb->onAnimationEventCallback = [&] { ++n; };
    // The message must match the method name letter by letter, so this spelling has to stay as it
    // is.
    EXPECT_TRUE(go->SendMessage("AminationEventCallback"));
    EXPECT_EQ(n, 1);
    go->SendMessage("DisableAnimator");
    EXPECT_FALSE(anim->enabled());
    go->SendMessage("DisableSelf");
    EXPECT_FALSE(go->activeSelf());
    // Taken before the object goes away, since the raw pointer must not be used afterwards to ask
    // whether it still exists.
    Ref<GameObject> r(go);
    cb->DestroySelf();
    Frames(1);
    EXPECT_FALSE(r.Alive());
}
