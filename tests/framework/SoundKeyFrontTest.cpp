// SampleSound2D and Sound2DKey2AudioProxy: keys resolved through the sound table, log lines, key bookkeeping.
#include <map>
#include <memory>

#include "SoundTestSupport.h"

using namespace eng;
using soundtest::SoundTest;

namespace {

// A stand-in for the game's sound table type: a static Tem(key) returning a shared record pointer.
struct FakeSoundTable {
    // Rows are filled by position in this order, so swapping the neighbouring Delay and volume
    // would still compile and give wrong settings.
    struct Record {
        std::string ClipPath;
        float Delay;
        float volume;
        bool IsLoop;
    };
    // One map for the whole run, so rows stay from test to test until SetUp clears them.
    static std::map<std::string, std::shared_ptr<const Record>>& Rows() {
        static std::map<std::string, std::shared_ptr<const Record>> rows;
        return rows;
    }
    // An unknown key gives a null pointer and adds no row, because the lookup uses find and not
    // operator[].
    static std::shared_ptr<const Record> Tem(const std::string& key) {
        auto it = Rows().find(key);
        return it == Rows().end() ? nullptr : it->second;
    }
};

// Each test starts with three rows and both resolvers connected. SampleSound2D turns a key into
// settings through these resolvers and plays the result on Sound2D or Sound3D; tests replace a
// resolver or the table to reach the failing paths.
class SampleSound2DTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        auto& rows = FakeSoundTable::Rows();
        rows.clear();
        using R = FakeSoundTable::Record;
        rows["Button1"] = std::make_shared<R>(R{"Sounds/Short", 0.1f, 0.6f, false});
        rows["Hum"] = std::make_shared<R>(R{"Sounds/Long", 0.0f, 0.9f, true});
        rows["Music"] = std::make_shared<R>(R{"Sounds/Music", 0.5f, 0.7f, false});
        Sound2DKey2AudioProxy::UseSoundTable<FakeSoundTable>();
        InstallResolvers();
    }
    // As the application's creation step does it.
    static void InstallResolvers() {
        // OnKey2Audio supplies clip, loop, delay and volume; OnKey2AudioNoParam supplies just the
        // clip, for calls that give the settings themselves. A test may set either to null to see
        // which one a call needs.
        SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
        SampleSound2D::OnKey2AudioNoParam = &Sound2DKey2AudioProxy::OnKey2AudioNoParam;
    }
};

TEST_F(SampleSound2DTest, TheProxyReturnsTheRecordsValues) {
    // The starting values differ from those in the record, so an output that is not written shows
    // up.
    std::string clip = "unchanged";
    bool loop = true;
    float delay = -1, volume = -1;
    Sound2DKey2AudioProxy::OnKey2Audio("Button1", clip, loop, delay, volume);
    EXPECT_EQ(clip, "Sounds/Short");
    EXPECT_FALSE(loop);
    EXPECT_FLOAT_EQ(delay, 0.1f);
    EXPECT_FLOAT_EQ(volume, 0.6f);
    std::string only;
    Sound2DKey2AudioProxy::OnKey2AudioNoParam("Hum", only);
    EXPECT_EQ(only, "Sounds/Long");

    clip = "unchanged";
    Sound2DKey2AudioProxy::OnKey2Audio("Nope", clip, loop, delay, volume);
    EXPECT_EQ(clip, "unchanged") << "a missing record leaves the outputs alone";
    EXPECT_TRUE(Sound2DKey2AudioProxy::HasRecord("Music"));
    EXPECT_FALSE(Sound2DKey2AudioProxy::HasRecord("music")) << "keys are exact";
}

TEST_F(SampleSound2DTest, Button1PlaysItsRecordsClipWithTheRecordsSettings) {
    SampleSound2D::PlayEffect("Button1");
    // sSoundKeys maps a key to the id of the effect it started, which is how the key-based calls
    // find the source.
    ASSERT_EQ(SampleSound2D::sSoundKeys.count("Button1"), 1u);
    EXPECT_EQ(SampleSound2D::sSoundKeys["Button1"], 1);
    AudioSource* s = SampleSound2D::QueryEffect("Button1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->clip(), AudioClip::Load("Sounds/Short"));
    EXPECT_FALSE(s->loop());
    EXPECT_FLOAT_EQ(s->volume(), 0.6f);
    EXPECT_TRUE(SampleSound2D::IsEffectPlaying("Button1"));
    Seconds(0.05);
    EXPECT_EQ(SampleSound2D::GetEffectTime("Button1"), 0.0f) << "the record's 0.1 s delay";
    // 0.2 s after the call the clip is about 0.1 s in, with 0.1 s to go, so the second play below
    // overlaps it.
    Seconds(0.15);
    EXPECT_GT(SampleSound2D::GetEffectTime("Button1"), 0.05f);

    SampleSound2D::PlayEffect("Button1");
    EXPECT_EQ(SampleSound2D::sSoundKeys["Button1"], 2) << "the key remembers the last effect started";
}

TEST_F(SampleSound2DTest, ExplicitSettingsOverrideTheRecord) {
    LogCapture log;
    SampleSound2D::PlayEffect("Button1", true, 0.0f, 0.25f);
    AudioSource* s = SampleSound2D::QueryEffect("Button1");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->loop());
    EXPECT_FLOAT_EQ(s->volume(), 0.25f);
    EXPECT_EQ(s->time(), 0.0f);
    // 0.5 s is more than twice the 0.2 s clip, so it is the loop flag given in the call, not the
    // record's false, that keeps it playing.
    Seconds(0.5);
    EXPECT_TRUE(SampleSound2D::IsEffectPlaying("Button1"));

    // Unlike the short form, which warns about a missing key, the form with explicit settings
    // stays silent. The counter stays at the 1 left by Button1.
    SampleSound2D::PlayEffect("Nope", false, 0.0f, 1.0f);
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("Nope"), 0u);
    EXPECT_EQ(Sound2D::sAutomaticId, 1) << "a missing key plays nothing";
    EXPECT_TRUE(log.Entries().empty()) << "and says nothing";
}

// Each failing call logs exactly one line and plays nothing.
struct FailCase {
    const char* name;
    // Runs before the log is captured, so its own lines are not counted; null when the case needs
    // no setup.
    std::function<void()> prepare;
    std::function<void()> call;
    LogLevel level;
    std::string line;
};

class SampleSound2DFailTest : public SampleSound2DTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(SampleSound2DFailTest, LogsOneLineAndPlaysNothing) {
    const FailCase& c = GetParam();
    if (c.prepare) c.prepare();
    LogCapture log;
    c.call();
    // The frame lets a line logged by the per-frame step be counted too.
    Frames(1);
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_EQ(entries[0].level, c.level);
    EXPECT_EQ(entries[0].message, c.line);
    // Counters still at 0 show that neither player was asked to play: an id is used up even for a
    // missing clip.
    EXPECT_EQ(Sound2D::sAutomaticId, 0);
    EXPECT_EQ(Sound3D::sAutomaticId, 0);
    EXPECT_TRUE(SampleSound2D::sSoundKeys.empty());
    EXPECT_EQ(SampleSound2D::GetBackground(), nullptr);
}

// Shared by the four cases below that set a resolver to null, whether the call is flat, 3D or
// background.
const std::string kNoResolver = "必须做一个Key转audio信息的代理！";

// A missing record is a warning for flat effects and an error for 3D ones, with different text. A
// table that is not connected looks the same as a missing record. The null object is cast to
// Transform* so that the overload taking an object is chosen over the one taking a position.
INSTANTIATE_TEST_SUITE_P(
    Reports, SampleSound2DFailTest,
    ::testing::Values(
        FailCase{"empty_key", nullptr, [] { SampleSound2D::PlayEffect(""); }, LogLevel::Warning, "音效Key为空。输入错误"},
        FailCase{"missing_record", nullptr, [] { SampleSound2D::PlayEffect("Nope"); }, LogLevel::Warning,
                 "确认音效配置表！key不存在Nope"},
        FailCase{"no_table_connected", [] { Sound2DKey2AudioProxy::SetSoundTable(nullptr); },
                 [] { SampleSound2D::PlayEffect("Button1"); }, LogLevel::Warning, "确认音效配置表！key不存在Button1"},
        FailCase{"missing_resolver", [] { SampleSound2D::OnKey2Audio = nullptr; },
                 [] { SampleSound2D::PlayEffect("Button1"); }, LogLevel::Error, kNoResolver},
        FailCase{"missing_plain_resolver", [] { SampleSound2D::OnKey2AudioNoParam = nullptr; },
                 [] { SampleSound2D::PlayEffect("Button1", false, 0.0f, 1.0f); }, LogLevel::Error, kNoResolver},
        FailCase{"3d_missing_record", nullptr, [] { SampleSound2D::Play3DEffect(Vector3{}, "Nope"); }, LogLevel::Error,
                 "确实音效配置表！Nope"},
        FailCase{"3d_missing_resolver", [] { SampleSound2D::OnKey2Audio = nullptr; },
                 [] { SampleSound2D::Play3DEffect(Vector3{}, "Button1"); }, LogLevel::Error, kNoResolver},
        FailCase{"background_missing_resolver", [] { SampleSound2D::OnKey2Audio = nullptr; },
                 [] { SampleSound2D::PlayBackground("Music", 1.0f); }, LogLevel::Error, kNoResolver},
        FailCase{"3d_without_object", nullptr,
                 [] { SampleSound2D::Play3DEffect(static_cast<Transform*>(nullptr), "Button1"); },
                 LogLevel::Warning, "SampleSound2D: Play3DEffect(\"Button1\") without an object; nothing played"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleSound2DTest, AnEmptyKeyIsCheckedBeforeAnythingElse) {
    // Two things are wrong at once, and the single warning shows that the key is looked at before
    // the resolver.
    SampleSound2D::OnKey2Audio = nullptr;
    LogCapture log;
    SampleSound2D::PlayEffect("");
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SampleSound2DTest, TheBackgroundLoopsAtTheRecordsVolumeAndStartsAtOnce) {
    // A fade of 0 lets one frame bring the full volume of 0.7; with the record's 0.5 s delay in
    // force, the time would still be 0 after it.
    SampleSound2D::PlayBackground("Music", 0.0f);
    Frames(1);
    AudioSource* bg = SampleSound2D::GetBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_TRUE(bg->loop()) << "the record's loop flag is not used: the background always loops";
    EXPECT_FLOAT_EQ(bg->volume(), 0.7f);
    EXPECT_GT(bg->time(), 0.0f) << "and the record's delay is not used either";
    SampleSound2D::StopBackground();
    EXPECT_EQ(SampleSound2D::GetBackground(), nullptr);

    LogCapture log;
    // A missing background key is passed over without a log line, unlike a missing key in the
    // short PlayEffect.
    SampleSound2D::PlayBackground("Nope", 1.0f);
    EXPECT_EQ(SampleSound2D::GetBackground(), nullptr);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SampleSound2DTest, Play3DEffectUsesTheRecordAndTheObjectsPosition) {
    GameObject* table = GameObject::Create("Table");
    table->transform()->SetPosition(Vector3{2, 0, 5});
    SampleSound2D::Play3DEffect(table->transform(), "Hum", 3.0f);
    // No key leads to a 3D effect, so the test relies on its id being 1, the first given by
    // Sound3D.
    AudioSource* s = Sound3D::QueryEffect(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->transform()->position(), (Vector3{2, 0, 5}));
    EXPECT_EQ(s->clip(), AudioClip::Load("Sounds/Long"));
    EXPECT_TRUE(s->loop());
    EXPECT_FLOAT_EQ(s->volume(), 0.9f);
    EXPECT_FLOAT_EQ(s->minDistance(), 3.0f);
    EXPECT_TRUE(SampleSound2D::sSoundKeys.empty()) << "3D effects are not recorded by key";

    SampleSound2D::Play3DEffect(Vector3{1, 1, 1}, "Button1");
    EXPECT_FLOAT_EQ(Sound3D::QueryEffect(2)->minDistance(), 5.0f);
}

TEST_F(SampleSound2DTest, KeyOperationsUseTheRecordedId) {
    // Before the key is played the queries answer false, 0 and null, and the stop has nothing to
    // do.
    EXPECT_FALSE(SampleSound2D::IsEffectPlaying("Hum"));
    EXPECT_EQ(SampleSound2D::GetEffectTime("Hum"), 0.0f);
    EXPECT_EQ(SampleSound2D::QueryEffect("Hum"), nullptr);
    SampleSound2D::StopEffect("Hum");

    SampleSound2D::PlayEffect("Hum");
    SampleSound2D::PlayEffect("Button1");
    AudioSource* hum = SampleSound2D::QueryEffect("Hum");
    SampleSound2D::StopEffect("Hum");
    EXPECT_FALSE(hum->isPlaying());
    EXPECT_EQ(SampleSound2D::sSoundKeys.count("Hum"), 0u);
    EXPECT_TRUE(SampleSound2D::IsEffectPlaying("Button1"));

    SampleSound2D::PlayEffect("Hum");
    SampleSound2D::StopAllEffect();
    EXPECT_TRUE(SampleSound2D::sSoundKeys.empty());
    EXPECT_TRUE(Sound2D::sAudioEffectSources.empty());
}

TEST_F(SampleSound2DTest, StoppingAnOldKeyWhoseSourceWasReusedStopsTheNewSound) {
    SampleSound2D::PlayEffect("Button1", false, 0.0f, 1.0f);  // 0.2 s, no delay
    bool taken = false;
    // Runs after the clock has moved but before the per-frame step, so Button1 has ended while its
    // id still leads to the free source that Hum then takes.
    int hook = World::Get().AddFrameHook(FramePhase::Input, [&] {
        if (!taken && !SampleSound2D::QueryEffect("Button1")->isPlaying()) {
            SampleSound2D::PlayEffect("Hum");
            taken = true;
        }
    });
    for (int i = 0; i < 30 && !taken; ++i) Frames(1);
    World::Get().RemoveFrameHook(hook);
    ASSERT_TRUE(taken);
    ASSERT_EQ(SampleSound2D::QueryEffect("Button1"), SampleSound2D::QueryEffect("Hum"));
    SampleSound2D::StopEffect("Button1");
    EXPECT_FALSE(SampleSound2D::IsEffectPlaying("Hum"));
}

// A flag set through either class is seen through the other, and the setters reach StoredSettings,
// as 1 for muted and 0 for not.
TEST_F(SampleSound2DTest, TheMuteFlagsAreSound2Ds) {
    SampleSound2D::SetIsSoundEffectMute(true);
    EXPECT_TRUE(Sound2D::IsSoundEffectMute());
    EXPECT_TRUE(SampleSound2D::IsSoundEffectMute());
    Sound2D::SetIsBackgroundMute(true);
    EXPECT_TRUE(SampleSound2D::IsBackgroundMute());
    SampleSound2D::SetIsBackgroundMute(false);
    EXPECT_FALSE(Sound2D::IsBackgroundMute());
    EXPECT_EQ(StoredSettings::GetInt("IsSoundEffectMute"), 1);
    EXPECT_EQ(StoredSettings::GetInt("IsBackgroundMute"), 0);
}

}  // namespace
