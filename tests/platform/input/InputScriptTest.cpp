// Tests of input scripts: the format, malformed files, playback timing, and record -> file -> replay.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/input/InputScript.h"

using namespace eng;

namespace {

// Exercises input scripts in three stages: parsing JSON into an InputScript, playing one into
// Input frame by frame, and recording live input to a file that is then replayed. The fixture
// supplies a world with Input installed and a fixed screen size, and Frame advances it by one
// frame. Results are read back through Input's polling calls, in the record and replay test as
// Snapshots, so that two runs can be compared value by value. Script frames count from the
// player's or recorder's Start, not from the world's first frame.
class InputScriptTest : public test::WorldTest {
protected:
    // The base set-up runs first, and Input is reset so that nothing held or moved by an earlier
    // test shows. The 540 by 960 screen equals the one in kExample, so its positions play back
    // unscaled.
    void SetUp() override {
        test::WorldTest::SetUp();
        Input::Install();
        Input::Reset();
        Screen::SetSize(540, 960);
    }
    void Frame() { World::Get().Run(1); }
    // The temporary stream closes at the end of its statement, so the text is written out before
    // the path is returned. Binary mode keeps the bytes exactly as given.
    std::string WriteFile(const std::string& name, const std::string& text) {
        std::string path = dataDir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

/// Everything a game could read from Input in one frame.
struct Snapshot {
    // Relative to the start of the run, not the world's index, so runs begun at different world
    // frames can be equal.
    std::int64_t frame;
    bool down, held, up, rightDown, escDown, escHeld, escUp;
    Vector3 position;
    Vector2 scroll;
    bool operator==(const Snapshot&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails. Flags
// appear only when set: a press at frame 10 with the button held prints as "frame 10 D H
// pos(270,480) scroll(0,0)".
void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << "frame " << s.frame << (s.down ? " D" : "") << (s.held ? " H" : "") << (s.up ? " U" : "")
        << (s.rightDown ? " RD" : "") << (s.escDown ? " escD" : "") << (s.escHeld ? " escH" : "")
        << (s.escUp ? " escU" : "") << " pos(" << s.position.x << "," << s.position.y << ") scroll("
        << s.scroll.x << "," << s.scroll.y << ")";
}

Snapshot Take(std::int64_t frame) {
    // The values follow the declaration order of Snapshot. Seven of them are bools in a row, so a
    // swap would still compile; change both places together.
    return {frame,
            Input::GetMouseButtonDown(0),
            Input::GetMouseButton(0),
            Input::GetMouseButtonUp(0),
            Input::GetMouseButtonDown(1),
            Input::GetKeyDown(KeyCode::Escape),
            Input::GetKey(KeyCode::Escape),
            Input::GetKeyUp(KeyCode::Escape),
            Input::mousePosition(),
            Input::mouseScrollDelta()};
}

// Besides the plain cases it leaves out the button of the release, carries an unknown "note" and
// spells the key once in lower case, which the parser has to accept. The playback tests rely on
// its frame numbers, with the press at 10 and the last event at 31.
const char* const kExample = R"({"version":1,"screen":[540,960],"events":[
  {"frame":10,"type":"down","button":0,"x":270,"y":480},
  {"frame":11,"type":"move","x":275.5,"y":470},
  {"frame":20,"type":"up","x":280,"y":460},
  {"frame":25,"type":"scroll","dx":0,"dy":-1},
  {"frame":30,"type":"key_down","key":"Escape","note":"ignored"},
  {"frame":31,"type":"key_up","key":"escape"}]})";

// ---------------------------------------------------------------------------------------------------
// Format

TEST_F(InputScriptTest, ParsesTheDocumentedFormat) {
    InputScript s;
    std::string err;
    ASSERT_TRUE(InputScript::Parse(kExample, s, &err)) << err;
    EXPECT_EQ(s.screenWidth, 540);
    EXPECT_EQ(s.screenHeight, 960);
    ASSERT_EQ(s.events.size(), 6u);
    EXPECT_EQ(s.events[0], (InputScriptEvent{10, {InputEventType::Down, 0, {270, 480}, {}, KeyCode::None}}));
    EXPECT_EQ(s.events[1], (InputScriptEvent{11, {InputEventType::Move, 0, {275.5f, 470}, {}, KeyCode::None}}));
    EXPECT_EQ(s.events[2].event.button, 0) << "button defaults to 0";
    EXPECT_EQ(s.events[3].event.scroll, (Vector2{0, -1}));
    EXPECT_EQ(s.events[4].event.key, KeyCode::Escape);
    EXPECT_EQ(s.events[5].event.type, InputEventType::KeyUp);
    EXPECT_EQ(s.LastFrame(), 31);

    // Writing and parsing again must give an equal script, so a field that ToJson dropped or
    // changed would show here.
    InputScript back;
    ASSERT_TRUE(InputScript::Parse(s.ToJson(), back, &err)) << err;
    EXPECT_EQ(back, s);

    InputScript minimal;
    ASSERT_TRUE(InputScript::Parse(R"({"version":1,"events":[]})", minimal, &err)) << err;
    EXPECT_EQ(minimal.screenWidth, 0);
    EXPECT_TRUE(minimal.events.empty());
}

struct MalformedCase {
    const char* name;
    const char* text;
    const char* error;  // a fragment of the error line
};

// An entry names one expected fragment of the error, so the rest of the wording is free to change.
// Keep "bad third event" last: the file test below picks the final entry and expects its error to
// name events[2].
const MalformedCase kMalformed[] = {
    {"empty", "", "not valid JSON"},
    {"truncated", R"({"version":1,"events":[{"frame":1,)", "not valid JSON at byte"},
    {"not an object", "[1,2]", "not a JSON object"},
    {"no version", R"({"events":[]})", "missing \"version\""},
    {"other version", R"({"version":2,"events":[]})", "unsupported \"version\" 2"},
    {"version as text", R"({"version":"1","events":[]})", "unsupported \"version\""},
    {"bad screen", R"({"version":1,"screen":[540],"events":[]})", "\"screen\" must be"},
    {"zero screen", R"({"version":1,"screen":[0,960],"events":[]})", "\"screen\" must be"},
    {"no events", R"({"version":1})", "missing \"events\""},
    {"events not array", R"({"version":1,"events":{}})", "missing \"events\""},
    {"event not object", R"({"version":1,"events":[3]})", "events[0]: not an object"},
    {"no frame", R"({"version":1,"events":[{"type":"move","x":1,"y":1}]})", "events[0]: missing \"frame\""},
    {"negative frame", R"({"version":1,"events":[{"frame":-1,"type":"move","x":1,"y":1}]})",
     "events[0]: \"frame\" must be an integer"},
    {"fractional frame", R"({"version":1,"events":[{"frame":1.5,"type":"move","x":1,"y":1}]})",
     "events[0]: \"frame\" must be an integer"},
    {"out of order", R"({"version":1,"events":[{"frame":5,"type":"move","x":1,"y":1},{"frame":4,"type":"move","x":1,"y":1}]})",
     "events[1]: frame 4 comes before"},
    {"unknown type", R"({"version":1,"events":[{"frame":0,"type":"tap","x":1,"y":1}]})",
     "events[0]: unknown type \"tap\""},
    {"no type", R"({"version":1,"events":[{"frame":0,"x":1,"y":1}]})", "events[0]: missing \"type\""},
    {"missing y", R"({"version":1,"events":[{"frame":0,"type":"down","x":1}]})", "events[0]: missing \"y\""},
    {"x as text", R"({"version":1,"events":[{"frame":0,"type":"move","x":"1","y":1}]})",
     "events[0]: \"x\" must be a number"},
    {"huge x", R"({"version":1,"events":[{"frame":0,"type":"move","x":1e300,"y":1}]})",
     "events[0]: \"x\" is out of range"},
    {"bad button", R"({"version":1,"events":[{"frame":0,"type":"up","button":7,"x":1,"y":1}]})",
     "events[0]: \"button\" must be"},
    {"no scroll dy", R"({"version":1,"events":[{"frame":0,"type":"scroll","dx":1}]})", "events[0]: missing \"dy\""},
    {"unknown key", R"({"version":1,"events":[{"frame":0,"type":"key_down","key":"Hyper"}]})",
     "events[0]: unknown key \"Hyper\""},
    {"no key", R"({"version":1,"events":[{"frame":0,"type":"key_up"}]})", "events[0]: missing \"key\""},
    {"bad third event", R"({"version":1,"events":[{"frame":0,"type":"move","x":1,"y":1},{"frame":1,"type":"move","x":1,"y":1},{"frame":2,"type":"down","button":-1,"x":1,"y":1}]})",
     "events[2]: \"button\" must be"},
};

TEST_F(InputScriptTest, MalformedScriptsAreRefusedWithTheirPlace) {
    for (const auto& c : kMalformed) {
        SCOPED_TRACE(c.name);
        InputScript s;
        // Filled beforehand, so the checks below prove that a failed Parse empties the script and
        // does not just leave it untouched.
        s.screenWidth = 1;
        s.events.push_back({});
        std::string err;
        EXPECT_FALSE(InputScript::Parse(c.text, s, &err));
        EXPECT_NE(err.find(c.error), std::string::npos) << "error was: " << err;
        EXPECT_TRUE(s.events.empty());
        EXPECT_EQ(s.screenWidth, 0);
    }
}

TEST_F(InputScriptTest, AMalformedFileLogsOneLineNamingItAndPlaysNothing) {
    std::string path = WriteFile("bad.json", kMalformed[std::size(kMalformed) - 1].text);
    LogCapture logs;
    InputScriptPlayer player;
    EXPECT_FALSE(player.Load(path));
    ASSERT_EQ(logs.Count(LogLevel::Error), 1);
    std::string line = logs.Messages(LogLevel::Error)[0];
    EXPECT_NE(line.find(path), std::string::npos) << line;
    EXPECT_NE(line.find("events[2]"), std::string::npos) << line;
    EXPECT_NE(line.find("nothing will be played"), std::string::npos) << line;
    // Starting after a failed load is allowed: with no events the player is finished at once, and
    // the frames below show an idle Input.
    player.Start();
    EXPECT_TRUE(player.IsFinished());
    for (int i = 0; i < 5; ++i) {
        Frame();
        EXPECT_EQ(Take(i), (Snapshot{i, false, false, false, false, false, false, false, {}, {}}));
    }
    EXPECT_EQ(player.FedCount(), 0);

    logs.Clear();
    EXPECT_FALSE(player.Load(dataDir + "/missing.json"));
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "missing.json\": cannot be read"));
}

// ---------------------------------------------------------------------------------------------------
// Playback

TEST_F(InputScriptTest, PlayerFeedsEventsAtTheirFramesCountedFromStart) {
    InputScript s;
    ASSERT_TRUE(InputScript::Parse(kExample, s));
    Frame();
    Frame();  // playback starts at world frame 2
    InputScriptPlayer player(s);
    int finished = 0;
    player.onFinished = [&] { ++finished; };
    player.Start();
    EXPECT_TRUE(player.IsPlaying());
    std::vector<int> downFrames, upFrames, escDown, escUp, scroll;
    // Runs past the last event at 31 so that a repeated edge or a second onFinished call would be
    // caught. rel equals the script's frame number because Start was called just before the first
    // Frame.
    for (int rel = 0; rel < 40; ++rel) {
        Frame();
        if (Input::GetMouseButtonDown(0)) downFrames.push_back(rel);
        if (Input::GetMouseButtonUp(0)) upFrames.push_back(rel);
        if (Input::GetKeyDown(KeyCode::Escape)) escDown.push_back(rel);
        if (Input::GetKeyUp(KeyCode::Escape)) escUp.push_back(rel);
        if (Input::mouseScrollDelta().y != 0) scroll.push_back(rel);
        if (rel == 15) {
            EXPECT_EQ(Input::mousePosition(), (Vector3{275.5f, 470, 0}));
        }
        // The player finishes within the frame that feeds its last event: still false after frame
        // 30, true after frame 31.
        EXPECT_EQ(player.IsFinished(), rel >= 31) << rel;
    }
    EXPECT_EQ(downFrames, std::vector<int>{10});
    EXPECT_EQ(upFrames, std::vector<int>{20});
    EXPECT_EQ(scroll, std::vector<int>{25});
    EXPECT_EQ(escDown, std::vector<int>{30});
    EXPECT_EQ(escUp, std::vector<int>{31});
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.FedCount(), 6);
}

TEST_F(InputScriptTest, PositionsAreScaledToTheCurrentScreen) {
    InputScript s;
    ASSERT_TRUE(InputScript::Parse(
        R"({"version":1,"screen":[270,480],"events":[{"frame":0,"type":"down","x":100,"y":200}]})", s));
    // Both sides are twice the script's 270 by 480, so (100, 200) must arrive as (200, 400).
    Screen::SetSize(540, 960);
    InputScriptPlayer player(s);
    player.Start();
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), (Vector3{200, 400, 0}));
}

TEST_F(InputScriptTest, StoppingAPlayerStopsFeeding) {
    InputScript s;
    ASSERT_TRUE(InputScript::Parse(kExample, s));
    {
        // Destroyed after frames 0 to 4, before the press at 10. If it still fed events, the 40
        // frames below would reach that press and see the button held.
        InputScriptPlayer player(s);
        player.Start();
        for (int i = 0; i < 5; ++i) Frame();
    }  // destroyed while playing
    for (int i = 0; i < 40; ++i) {
        Frame();
        EXPECT_FALSE(Input::GetMouseButton(0));
    }
}

// ---------------------------------------------------------------------------------------------------
// Record -> file -> replay

TEST_F(InputScriptTest, RecordToFileAndReplayGivesIdenticalStateSequences) {
    const int kFrames = 30;
    // A session: events fed between frames and during frames, a down and an up in one frame, two clicks
    // in one frame, a right click, keys, scroll, moves.
    auto feedBetween = [](int frame) {
        // Fed before Frame, these reach the frame of the same number. A press and a release of one
        // button do not share a frame, so the click at 2 is released at 3 and the two clicks at 12
        // take frames 12 to 15.
        switch (frame) {
            case 0: Input::FeedPointerMove({10, 10}); break;
            case 2: Input::FeedPointerDown(0, {12, 14}); Input::FeedPointerUp(0, {13, 15}); break;
            case 5: Input::FeedPointerDown(0, {20, 30}); break;
            case 6: Input::FeedPointerMove({21.25f, 33.5f}); Input::FeedPointerMove({22, 35}); break;
            case 9: Input::FeedPointerUp(0, {23, 36}); Input::FeedScroll({0, -2}); break;
            case 12:
                Input::FeedPointerDown(0, {1, 2}); Input::FeedPointerUp(0, {1, 2});
                Input::FeedPointerDown(0, {3, 4}); Input::FeedPointerUp(0, {3, 4});
                break;
            case 18: Input::FeedKeyDown(KeyCode::Escape); Input::FeedKeyUp(KeyCode::Escape); break;
            case 20: Input::FeedPointerDown(1, {100, 200}); Input::FeedPointerUp(1, {100, 200}); break;
            default: break;
        }
    };
    auto feedDuring = [](std::int64_t frame) {  // from game code in Update: belongs to the next frame
        if (frame == 14) Input::FeedPointerMove({500.5f, 900.25f});
        if (frame == 22) Input::FeedKeyDown(KeyCode::Escape);
        if (frame == 24) Input::FeedKeyUp(KeyCode::Escape);
    };

    // Live and replayed runs share this loop and differ only in where the input comes from, so
    // unequal results point at recording or playback.
    auto run = [&](bool live, InputScriptPlayer* player) {
        std::vector<Snapshot> seen;
        std::int64_t start = World::Get().FrameIndex();
        int hook = World::Get().AddFrameHook(FramePhase::Update, [&] {
            std::int64_t rel = World::Get().FrameIndex() - start;
            seen.push_back(Take(rel));
            if (live) feedDuring(rel);
        });
        if (player) player->Start();
        for (int f = 0; f < kFrames; ++f) {
            if (live) feedBetween(f);
            Frame();
        }
        // The hook holds references to this call's locals and has to go before they do.
        World::Get().RemoveFrameHook(hook);
        return seen;
    };

    Frame();  // the recording does not start at world frame 0
    InputRecorder recorder;
    recorder.Start();
    EXPECT_TRUE(recorder.IsRecording());
    std::vector<Snapshot> recorded = run(true, nullptr);
    recorder.Stop();
    // Sixteen come from feedBetween and three from feedDuring; none is merged, not even the two
    // moves at frame 6.
    EXPECT_EQ(recorder.Script().events.size(), 19u);
    std::string path = dataDir + "/session.json";
    ASSERT_TRUE(recorder.Save(path));

    // World and Input start afresh, so the replay depends on the file and not on state left by the
    // live session.
    World::Get().Reset();
    Input::Reset();
    Frame();
    Frame();  // replay starts at another world frame
    InputScriptPlayer player;
    ASSERT_TRUE(player.Load(path));
    EXPECT_EQ(player.Script(), recorder.Script());
    std::vector<Snapshot> replayed = run(false, &player);
    EXPECT_TRUE(player.IsFinished());
    EXPECT_EQ(replayed, recorded);

    // The sequence holds what was fed: a click in one frame split over two frames, and so on.
    EXPECT_TRUE(recorded[2].down && !recorded[2].up);
    EXPECT_TRUE(recorded[3].up);
    EXPECT_TRUE(recorded[12].down && recorded[13].up && recorded[14].down && recorded[15].up);
    // The move fed during Update of frame 14 shows one frame later. It comes after the release at
    // (3, 4) that ends the second click, so it sets the position.
    EXPECT_EQ(recorded[15].position, (Vector3{500.5f, 900.25f, 0}));
}

TEST_F(InputScriptTest, PlayingWhileRecordingRecordsTheSameScript) {
    InputScript s;
    ASSERT_TRUE(InputScript::Parse(kExample, s));
    InputRecorder recorder;
    // No frame lies between the two starts, so recorder and player count from the same frame and
    // the numbers match. The recorded screen matches too, because the fixture's size equals the
    // script's.
    recorder.Start();
    InputScriptPlayer player(s);
    player.Start();
    for (int i = 0; i < 35; ++i) Frame();
    EXPECT_EQ(recorder.Script(), s);
}

TEST_F(InputScriptTest, SaveToAnUnwritablePlaceFailsWithALogLine) {
    InputRecorder recorder;
    recorder.Start();
    Input::FeedKeyDown(KeyCode::A);
    Frame();
    // A plain file used as a folder makes the path impossible to create, even for root, whom
    // permission bits would not stop.
    std::string notADir = WriteFile("plain-file", "x");
    LogCapture logs;
    EXPECT_FALSE(recorder.Save(notADir + "/x.json"));
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "cannot be written"));
}

}  // namespace
