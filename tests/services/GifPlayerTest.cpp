// The GIF player component: file resolution, stepping by frame delays on game time, and bad files.
#include <gtest/gtest.h>

#include <fstream>

#include "TestWorld.h"
#include "services/GifEncoder.h"
#include "services/GifPlayer.h"

namespace {

using eng::GameObject;

// Runs the player against real files: the fixture encodes a three-colour animation, writes it to
// the test's data folder and puts a player on a new game object. Fields such as fileName, loop and
// autoPlay are set first, then Setup loads the file, then Frames moves the simulated clock and the
// test reads the frame index, pixels and state. The last test calls no Setup and lets a
// template-built player start itself.
class GifPlayerTest : public test::WorldTest {
protected:
    // Three 2x2 frames of 0.1, 0.2 and 0.1 s, each one flat colour.
    std::string WriteGif(const std::string& name, int loop = 0) {
        std::vector<GifEncodeFrame> frames;
        const int delays[] = {10, 20, 10};
        for (int i = 0; i < 3; ++i) {
            GifEncodeFrame f;
            f.width = f.height = 2;
            // One index per pixel of the 2x2 picture. The + 1 skips the black palette entry 0, so
            // the frames are red, green and blue in that order.
            f.indices.assign(4, static_cast<std::uint8_t>(i + 1));
            f.delayHundredths = delays[i];
            frames.push_back(f);
        }
        std::vector<std::uint8_t> bytes;
        // EXPECT rather than ASSERT, because gtest's fatal checks can only be used in functions
        // that return void.
        EXPECT_TRUE(GifEncoder::Encode(2, 2, {0, 0xFF0000, 0x00FF00, 0x0000FF}, frames, loop, bytes));
        return WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    std::string WriteFile(const std::string& name, const std::string& content) {
        std::string p = dataDir + "/" + name;
        // The temporary stream closes at the end of the statement, so the whole content is on disk
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    GifPlayer* NewPlayer() { return GameObject::Create("GifPlay")->AddComponent<GifPlayer>(); }
    // Red channel of the top-left pixel: 255 on frame 0, 0 after.
    static int Red(const GifPlayer& p) { return p.pixels().empty() ? -1 : p.pixels()[0]; }
};

TEST_F(GifPlayerTest, RelativeNamesUseThePersistentDataFolderAbsoluteOnesDoNot) {
    GifPlayer* p = NewPlayer();
    p->fileName = "pic.gif";
    EXPECT_EQ(p->ResolvedPath(), eng::Paths::persistentDataPath() + "/pic.gif");
    p->baseFolder = "/elsewhere";
    EXPECT_EQ(p->ResolvedPath(), "/elsewhere/pic.gif");
    // baseFolder is still set here, so this also shows that an absolute name wins over it.
    p->fileName = "/abs/pic.gif";
    EXPECT_EQ(p->ResolvedPath(), "/abs/pic.gif");
}

TEST_F(GifPlayerTest, StepsFramesByTheirDelaysOnGameTime) {
    GifPlayer* p = NewPlayer();
    p->fileName = WriteGif("anim.gif");
    ASSERT_TRUE(p->Setup());
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(p->width(), 2);
    EXPECT_EQ(p->height(), 2);
    // 2 x 2 pixels with four bytes each, which is why index 0 is red and index 1 is green below.
    EXPECT_EQ(p->pixels().size(), 16u);
    EXPECT_EQ(p->currentFrame(), 0);
    EXPECT_EQ(Red(*p), 255);
    const auto v0 = p->frameVersion();

    Frames(3);  // 0.05 s
    EXPECT_EQ(p->currentFrame(), 0);
    Frames(4);  // 0.117 s
    EXPECT_EQ(p->currentFrame(), 1);
    EXPECT_GT(p->frameVersion(), v0);
    EXPECT_EQ(p->pixels()[1], 255) << "green frame";
    // 19 frames so far, 0.317 s: past 0.1 + 0.2 s, but short of the 0.4 s where the animation
    // ends.
    Frames(12);  // 0.317 s: frame 1 lasts 0.2 s
    EXPECT_EQ(p->currentFrame(), 2);
    Frames(6);  // 0.417 s: wrapped
    EXPECT_EQ(p->currentFrame(), 0);

    eng::Time::SetTimeScale(0.0f);
    const auto held = p->frameVersion();
    // A full second of frames, over twice the animation's length, so a player that ignored the
    // time scale would have changed the picture.
    Frames(60);
    EXPECT_EQ(p->frameVersion(), held) << "a paused game holds the picture";
}

TEST_F(GifPlayerTest, WithoutLoopTheLastFrameStays) {
    GifPlayer* p = NewPlayer();
    p->fileName = WriteGif("once.gif");
    p->loop = false;
    ASSERT_TRUE(p->Setup());
    // 1 s against a 0.4 s animation: a looping player would stand on frame 1 by now (1.0 - 2 x 0.4
    // = 0.2 s).
    Frames(60);
    EXPECT_EQ(p->currentFrame(), 2);
    EXPECT_FALSE(p->isPlaying());
    p->Stop();
    EXPECT_EQ(p->currentFrame(), 0);
    EXPECT_EQ(Red(*p), 255);
}

TEST_F(GifPlayerTest, PauseAndAutoPlayOff) {
    GifPlayer* p = NewPlayer();
    p->fileName = WriteGif("anim.gif");
    p->autoPlay = false;
    ASSERT_TRUE(p->Setup());
    EXPECT_EQ(p->state(), GifPlayer::State::Ready);
    Frames(30);
    EXPECT_EQ(p->currentFrame(), 0);
    p->Play();
    // Seven frames are 0.117 s counted from Play; the 0.5 s spent in Ready does not count towards
    // the first delay.
    Frames(7);
    EXPECT_EQ(p->currentFrame(), 1);
    p->Pause();
    Frames(60);
    EXPECT_EQ(p->currentFrame(), 1);
}

TEST_F(GifPlayerTest, BadFilesLogAndShowNothing) {
    struct Case { const char* name; std::string content; bool create; const char* logFragment; };
    std::vector<std::uint8_t> good;
    GifEncodeFrame f;
    f.width = f.height = 2;
    f.indices.assign(4, 1);
    ASSERT_TRUE(GifEncoder::Encode(2, 2, {0, 0xFF0000}, {f}, 0, good));
    const Case cases[] = {
        {"missing.gif", "", false, "cannot read"},
        {"text.gif", "<html>not found</html>", true, "not a GIF"},
        {"cut.gif", std::string(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), true, "cut off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // WriteFile writes to dataDir while the player gets only the bare name, so the persistent
        // data folder must be that same folder.
        if (c.create) WriteFile(c.name, c.content);
        eng::LogCapture log;
        GifPlayer* p = NewPlayer();
        p->fileName = c.name;
        EXPECT_FALSE(p->Setup());
        EXPECT_EQ(p->state(), GifPlayer::State::Error);
        EXPECT_TRUE(p->pixels().empty());
        EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.logFragment)) << "log names the cause";
        // Has no check of its own: it runs the failed player through several updates to show that
        // they do not crash.
        Frames(5);
    }
    GifPlayer* unnamed = NewPlayer();
    eng::LogCapture log;
    EXPECT_FALSE(unnamed->Setup());
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "no file name"));
}

TEST_F(GifPlayerTest, ATemplateConfiguredPlayerStartsByItself) {
    WriteGif("tpl.gif");
    eng::Resources::AddTemplate("Test/GifCard", nlohmann::json::parse(R"({
        "name": "Card",
        "children": [ { "name": "GifPlay",
                        "components": [ { "type": "GifPlayer", "fileName": "tpl.gif", "autoPlay": true } ] } ] })"));
    auto tmpl = eng::Resources::LoadTemplate("Test/GifCard");
    ASSERT_NE(tmpl, nullptr);
    GameObject* card = eng::Instantiate(*tmpl);
    ASSERT_NE(card, nullptr);
    auto* p = card->transform()->Find("GifPlay")->gameObject()->GetComponent<GifPlayer>();
    ASSERT_NE(p, nullptr);
    // The player must find its file and start within its first frame.
    Frames(1);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(p->width(), 2);
}

}  // namespace
