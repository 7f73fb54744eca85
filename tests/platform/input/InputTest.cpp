// Tests of the input system: per-frame button and key state, deferred second changes, position, scroll.
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/input/Input.h"

using namespace eng;

namespace {

// Feeds synthetic pointer, key and scroll events, runs the world one frame at a time and checks
// what the Input queries then report. Fed events wait in a queue shared by the whole program and
// show up in the queries when a frame runs. One table of transitions drives both the button and
// the key test, so both must follow one rule: a button or key changes at most once per frame, and
// later changes wait their turn. The key name test at the end needs no world.
class InputTest : public test::WorldTest {
protected:
    void SetUp() override {
        test::WorldTest::SetUp();
        Input::Install();
        // Input's state is static and outlives a fixture, so anything an earlier test left held or
        // queued is cleared here.
        Input::Reset();
    }
    void Frame() { World::Get().Run(1); }
};

// One frame's state of a button or key as three letters: Down, Held, Up ("-" when false).
std::string PointerState(int button) {
    std::string s;
    // A press frame reads "DH-" because the button counts as held from that frame on; a release
    // frame reads "--U" because it no longer does.
    s += Input::GetMouseButtonDown(button) ? 'D' : '-';
    s += Input::GetMouseButton(button) ? 'H' : '-';
    s += Input::GetMouseButtonUp(button) ? 'U' : '-';
    return s;
}

std::string KeyState(KeyCode k) {
    std::string s;
    s += Input::GetKeyDown(k) ? 'D' : '-';
    s += Input::GetKey(k) ? 'H' : '-';
    s += Input::GetKeyUp(k) ? 'U' : '-';
    return s;
}

struct TransitionCase {
    const char* name;
    std::vector<std::string> fed;       // per frame: 'd' = press, 'u' = release, in feed order
    // Its size sets how many frames run, so an entry of fed beyond it would not be sent.
    std::vector<std::string> expected;  // per frame: state after that frame's Input phase
};

// For "dudu" the first frame takes the press and stops at the release, as the button has already
// changed. The three events left take a frame each, which gives "DH-", "--U", "DH-", "--U" and
// then "---".
const TransitionCase kTransitions[] = {
    {"press, hold, release", {"d", "", "u", ""}, {"DH-", "-H-", "--U", "---"}},
    {"down and up in one frame: the up waits a frame", {"du", "", ""}, {"DH-", "--U", "---"}},
    {"up and down in one frame while held", {"d", "ud", "", "u"}, {"DH-", "--U", "DH-", "--U"}},
    {"two clicks in one frame: none lost", {"dudu", "", "", "", ""}, {"DH-", "--U", "DH-", "--U", "---"}},
    {"a click a frame while another waits", {"du", "du", ""}, {"DH-", "--U", "DH-"}},
    {"a repeated down changes nothing", {"dd", "d", "u"}, {"DH-", "-H-", "--U"}},
    {"an up without a down changes nothing", {"u", "uu", ""}, {"---", "---", "---"}},
    {"nothing fed", {"", ""}, {"---", "---"}},
};

TEST_F(InputTest, PointerStateTransitions) {
    for (int button : {0, 2}) {
        for (const auto& c : kTransitions) {
            SCOPED_TRACE(std::string(c.name) + ", button " + std::to_string(button));
            // The case with "du" fed on two frames ends with the button held and a release still
            // queued. Without this reset the next case's first press would not read as a new one.
            World::Get().Reset();
            std::vector<std::string> seen;
            for (std::size_t f = 0; f < c.expected.size(); ++f) {
                if (f < c.fed.size())
                    for (char e : c.fed[f]) {
                        if (e == 'd') Input::FeedPointerDown(button, {10, 20});
                        if (e == 'u') Input::FeedPointerUp(button, {10, 20});
                    }
                Frame();
                seen.push_back(PointerState(button));
                // The index picks a button that is not being fed: 1 - 0/2 = 1 for button 0, and 1
                // - 2/2 = 0 for button 2.
                EXPECT_EQ(PointerState(1 - button / 2), "---") << "other buttons stay untouched";
            }
            EXPECT_EQ(seen, c.expected);
        }
    }
}

TEST_F(InputTest, KeyStateTransitions) {
    for (const auto& c : kTransitions) {
        SCOPED_TRACE(c.name);
        World::Get().Reset();
        std::vector<std::string> seen;
        for (std::size_t f = 0; f < c.expected.size(); ++f) {
            if (f < c.fed.size())
                for (char e : c.fed[f]) {
                    if (e == 'd') Input::FeedKeyDown(KeyCode::Escape);
                    if (e == 'u') Input::FeedKeyUp(KeyCode::Escape);
                }
            Frame();
            seen.push_back(KeyState(KeyCode::Escape));
            // F5 is not fed here, so a state on it would mean that keys leak into each other.
            EXPECT_EQ(KeyState(KeyCode::F5), "---");
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(InputTest, StateHoldsForTheWholeFrameAndEventsFedLaterBelongToTheNext) {
    std::vector<std::string> duringUpdate;
    World::Get().AddFrameHook(FramePhase::Update, [&] {
        duringUpdate.push_back(PointerState(0));
        // Fed once, in the first frame's Update, which comes after that frame's input was taken.
        // The first entry therefore stays "------" and the press shows in the second.
        if (duringUpdate.size() == 1) Input::FeedPointerDown(0, {1, 1});  // fed mid-frame
    });
    // back() needs the entry that the Update hook pushed earlier in the same frame.
    World::Get().AddFrameHook(FramePhase::LateUpdate, [&] { duringUpdate.back() += PointerState(0); });
    Frame();
    Frame();
    EXPECT_EQ(duringUpdate, (std::vector<std::string>{"------", "DH-DH-"}));
}

TEST_F(InputTest, PositionFollowsTheEventsTakenIntoTheFrame) {
    Input::FeedPointerDown(0, {1, 1});
    Input::FeedPointerMove({2, 2});
    Input::FeedPointerUp(0, {3, 3});  // waits: the button already changed this frame
    Input::FeedPointerMove({4, 4});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // The waiting release also holds back the move to {4, 4} behind it, since events are taken in
    // the order fed. The position stops at {2, 2} and two events remain.
    EXPECT_EQ(Input::mousePosition(), (Vector3{2, 2, 0}));
    EXPECT_EQ(Input::PendingEventCount(), 2);
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // The release sets {3, 3} and the move behind it {4, 4}, both in this one frame, so the last
    // event wins.
    EXPECT_EQ(Input::mousePosition(), (Vector3{4, 4, 0}));
    EXPECT_EQ(Input::PendingEventCount(), 0);
    Frame();
    EXPECT_EQ(Input::mousePosition(), (Vector3{4, 4, 0})) << "the position stays without new events";
}

TEST_F(InputTest, ScrollSumsOverAFrameAndClearsAfter) {
    Input::FeedScroll({0, 1});
    Input::FeedScroll({0.5f, 2});
    Frame();
    // Each axis is summed: 0 + 0.5 = 0.5 and 1 + 2 = 3. These values are exact in binary, so plain
    // equality works.
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0.5f, 3}));
    Frame();
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 0}));
}

TEST_F(InputTest, TouchCountAndAnyKeyDown) {
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::anyKeyDown());
    Input::FeedPointerDown(0, {5, 5});
    Frame();
    EXPECT_EQ(Input::touchCount(), 1);
    EXPECT_TRUE(Input::anyKeyDown());
    // In the release frame the button is no longer held, yet the touch still counts, so the count
    // can't be taken from the held state alone.
    Input::FeedPointerUp(0, {5, 5});
    Frame();
    EXPECT_EQ(Input::touchCount(), 1) << "the frame of the lift still counts the touch";
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    Input::FeedKeyDown(KeyCode::Space);
    Frame();
    EXPECT_TRUE(Input::anyKeyDown());
}

TEST_F(InputTest, InvalidEventsAreDroppedAndInvalidQueriesReadFalse) {
    Input::FeedPointerDown(Input::kMaxButtons, {1, 1});
    Input::FeedPointerDown(-1, {1, 1});
    // One bad coordinate drops the whole event: the press of a valid button is lost too, as the
    // query for button 0 below shows.
    Input::FeedPointerDown(0, {std::nanf(""), 1});
    Input::FeedPointerMove({1, INFINITY});
    Input::FeedScroll({std::nanf(""), 0});
    Input::FeedKeyDown(KeyCode::None);
    Input::FeedKeyDown(static_cast<KeyCode>(999));
    // Checked before a frame runs, which shows that bad events are refused when fed and not when
    // taken.
    EXPECT_EQ(Input::PendingEventCount(), 0);
    Frame();
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(99));
    EXPECT_FALSE(Input::GetMouseButton(-1));
    EXPECT_FALSE(Input::GetKey(KeyCode::None));
    EXPECT_FALSE(Input::GetKeyDown(static_cast<KeyCode>(-3)));
    EXPECT_EQ(Input::mousePosition(), (Vector3{0, 0, 0}));
}

TEST_F(InputTest, ResetClearsStateAndQueue) {
    Input::FeedPointerDown(0, {1, 1});
    Input::FeedKeyDown(KeyCode::A);
    Frame();
    // This release stays queued, so Reset has both a held button and a pending event to clear.
    Input::FeedPointerUp(0, {2, 2});
    Input::Reset();
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    EXPECT_EQ(Input::PendingEventCount(), 0);
    Input::FeedPointerDown(0, {1, 1});
    // Resetting the world must empty the input queue as well, without a call to Input::Reset.
    World::Get().Reset();
    EXPECT_EQ(Input::PendingEventCount(), 0);
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
}

TEST_F(InputTest, FeedListenersSeeTheFrameEachEventIsFedFor) {
    std::vector<std::pair<InputEventType, std::int64_t>> seen;
    int id = Input::AddFeedListener([&](const InputEvent& e, std::int64_t f) { seen.emplace_back(e.type, f); });
    Input::FeedPointerMove({1, 1});  // before frame 0
    int hook = World::Get().AddFrameHook(FramePhase::Update, [] { Input::FeedKeyDown(KeyCode::B); });
    Frame();  // frame 0; its Update feeds for frame 1
    World::Get().RemoveFrameHook(hook);
    // The listener hears of this press although frame 1 is never run, so it is called at feeding
    // time with the number of the frame to come.
    Input::FeedPointerDown(0, {1, 1});  // between frames: frame 1
    Input::RemoveFeedListener(id);
    Input::FeedPointerUp(0, {1, 1});
    using P = std::pair<InputEventType, std::int64_t>;
    EXPECT_EQ(seen, (std::vector<P>{{InputEventType::Move, 0}, {InputEventType::KeyDown, 1}, {InputEventType::Down, 1}}));
}

TEST(KeyNames, RoundTripAndLookup) {
    // Each code from 1 up must have a name that leads back to it, so two codes sharing a name
    // would fail here.
    for (int i = 1; i < kKeyCodeCount; ++i) {
        auto k = static_cast<KeyCode>(i);
        EXPECT_EQ(KeyFromName(KeyName(k)), k) << KeyName(k);
    }
    EXPECT_STREQ(KeyName(KeyCode::Escape), "Escape");
    EXPECT_STREQ(KeyName(KeyCode::Alpha3), "Alpha3");
    // A code out of range still gives a printable name, not null.
    EXPECT_STREQ(KeyName(static_cast<KeyCode>(500)), "None");
    EXPECT_EQ(KeyFromName("escape"), KeyCode::Escape);
    EXPECT_EQ(KeyFromName("f5"), KeyCode::F5);
    // Unknown, empty and literal "None" names give the same answer, so a caller can't tell them
    // apart.
    EXPECT_EQ(KeyFromName("NoSuchKey"), KeyCode::None);
    EXPECT_EQ(KeyFromName(""), KeyCode::None);
    EXPECT_EQ(KeyFromName("None"), KeyCode::None);
}

}  // namespace
