// Clips loaded by resource path: formats libsndfile reads, the cache, and damaged or missing files.
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "AudioTestSupport.h"
#include "TestWorld.h"
#include "platform/audio/Audio.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// Gives each test its own assets folder, so sound files written by one test cannot be found by
// another.
class AudioClipTest : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        assets = test::MakeTempDir("mr-audio-assets");
        fs::create_directories(assets + "/Resources/Sounds");
        // From here on, a resource path such as "Sounds/Tone" is looked up below this folder's
        // Resources directory.
        Paths::SetAssetsDir(assets);
    }
    void TearDown() override {
        Paths::SetAssetsDir("");
        WorldTest::TearDown();
        std::error_code ec;
        // The overload with an error code does not throw, so a failed removal cannot make a test
        // fail. The folder goes last, after the world that may still use its files.
        fs::remove_all(assets, ec);
    }
    std::string File(const std::string& name) const { return assets + "/Resources/Sounds/" + name; }
    std::string assets;
};

// Half a second at 22050 Hz is 11025 samples. 16-bit PCM in a WAV loses nothing, so the data can
// be compared exactly.
TEST_F(AudioClipTest, LoadsAWavByResourcePathAndCachesIt) {
    auto tone = audiotest::Sine(0.5);
    ASSERT_TRUE(audiotest::WriteSound(File("Tone.wav"), tone, 1, 22050));

    auto clip = AudioClip::Load("Sounds/Tone");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Sounds/Tone");
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_EQ(clip->samples(), 11025);
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_EQ(clip->data(), tone);
    // Compares pointers, not contents: a second read of the file would give an equal but different
    // clip.
    EXPECT_EQ(AudioClip::Load("Sounds/Tone"), clip) << "a second load comes from the cache";
    EXPECT_EQ(Resources::Load<AudioClip>("Sounds/Tone"), clip) << "the typed resource load finds the same clip";
}

struct FormatCase {
    const char* name;
    const char* ext;
    // The first two are libsndfile's container and sample format constants, passed on to
    // WriteSound.
    int major, sub, channels;
};

class AudioClipFormatTest : public AudioClipTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AudioClipFormatTest, ReadsTheFormat) {
    const FormatCase& c = GetParam();
    std::vector<std::int16_t> samples;
    // Repeats each mono sample once per channel, which gives interleaved frames. Four channels
    // turn 22050 samples into 88200 values that still last 1 s.
    for (auto s : audiotest::Sine(1.0, 22050, 330.0))
        for (int ch = 0; ch < c.channels; ++ch) samples.push_back(s);
    // Ogg and FLAC support depends on how libsndfile was built, so a format that cannot be written
    // is skipped and not counted as a failure.
    if (!audiotest::WriteSound(File(std::string("Clip") + c.ext), samples, c.channels, 22050, c.major, c.sub))
        GTEST_SKIP() << "this libsndfile cannot write " << c.name;

    auto clip = AudioClip::Load("Sounds/Clip");
    ASSERT_TRUE(clip) << c.name;
    EXPECT_EQ(clip->channels(), c.channels > 2 ? 1 : c.channels) << "more than two channels are mixed to mono";
    EXPECT_EQ(clip->frequency(), 22050);
    EXPECT_NEAR(clip->length(), 1.0f, 0.01f);
    // samples() counts frames, not values: one second of stereo has 22050 samples and 44100
    // values.
    EXPECT_EQ(clip->data().size(), size_t(clip->samples()) * clip->channels());
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioClipFormatTest,
                         ::testing::Values(FormatCase{"wav-pcm16-stereo", ".wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 2},
                                           FormatCase{"wav-float", ".wav", SF_FORMAT_WAV, SF_FORMAT_FLOAT, 1},
                                           FormatCase{"wav-4ch", ".wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 4},
                                           FormatCase{"ogg-vorbis", ".ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, 1},
                                           FormatCase{"flac", ".flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 1}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "wav-4ch" becomes "wav_4ch".
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

// The two files differ in length, 0.25 s against 1 s, so the length alone tells which one was
// loaded.
TEST_F(AudioClipTest, WavIsPreferredOverOggForTheSamePath) {
    ASSERT_TRUE(audiotest::WriteSound(File("Both.wav"), audiotest::Sine(0.25), 1, 22050));
    if (!audiotest::WriteSound(File("Both.ogg"), audiotest::Sine(1.0), 1, 22050, SF_FORMAT_OGG, SF_FORMAT_VORBIS))
        GTEST_SKIP() << "no Ogg writer";
    auto clip = AudioClip::Load("Sounds/Both");
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->length(), 0.25f, 1e-3f);
}

// A missing clip is an ordinary answer for the caller to handle, so nothing is logged. A damaged
// file, in contrast, does warn.
TEST_F(AudioClipTest, AMissingClipIsNullWithoutALogLine) {
    LogCapture log;
    EXPECT_FALSE(AudioClip::Load("Sounds/Nothing"));
    EXPECT_FALSE(AudioClip::Load("../Sounds/Nothing")) << "paths may not leave the resources folder";
    EXPECT_TRUE(log.Entries().empty());
}

struct BadFileCase {
    const char* name;
    std::string bytes;
};

class AudioClipBadFileTest : public AudioClipTest, public ::testing::WithParamInterface<BadFileCase> {};

// 44-byte PCM header promising one second of mono 16-bit samples at 22050 Hz, without the samples.
std::string HeaderOnly() {
    std::string h = "RIFF";
    // WAV numbers are little-endian, lowest byte first: 44100 is 0xAC44 and is written as 44 AC 00
    // 00.
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](std::uint16_t v) { h += char(v & 0xFF); h += char(v >> 8); };
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus the
    // promised 44100 bytes of samples.
    u32(36 + 44100);
    h += "WAVEfmt ";
    // In order: the block's size, PCM, one channel, the sample rate, bytes per second (22050 times
    // 2), bytes per frame and bits per sample.
    u32(16); u16(1); u16(1); u32(22050); u32(44100); u16(2); u16(16);
    h += "data";
    u32(44100);
    return h;
}

// Exactly one warning and no error for each file, with the file's name in it, so a damaged asset
// can be found from the log.
TEST_P(AudioClipBadFileTest, IsRefusedWithAWarningNamingTheFile) {
    audiotest::WriteBytes(File("Bad.wav"), GetParam().bytes);
    LogCapture log;
    EXPECT_FALSE(AudioClip::Load("Sounds/Bad"));
    ASSERT_EQ(log.Count(LogLevel::Warning), 1) << GetParam().name;
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << GetParam().name;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Bad.wav"));
}

INSTANTIATE_TEST_SUITE_P(Damaged, AudioClipBadFileTest,
                         ::testing::Values(BadFileCase{"empty", ""},
                                           BadFileCase{"garbage", std::string(300, '\x5a')},
                                           BadFileCase{"truncated_header", "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00"},
                                           BadFileCase{"header_without_samples", HeaderOnly()}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FLAC file's frame count is its header's claim: one that promises ten minutes of eight channels over a
// quarter of a second of real samples loads what the file holds, with a warning naming the file, and never
// sizes its buffer by the claim (that would be about 460 MB, touched before anything is read).
TEST_F(AudioClipTest, AHeaderClaimingMoreFramesThanTheFileHoldsLoadsWhatItHolds) {
    constexpr int kChannels = 8;
    std::vector<std::int16_t> samples;
    for (auto s : audiotest::Sine(0.25, 22050, 330.0))
        for (int ch = 0; ch < kChannels; ++ch) samples.push_back(s);
    if (!audiotest::WriteSound(File("Long.flac"), samples, kChannels, 22050, SF_FORMAT_FLAC, SF_FORMAT_PCM_16))
        GTEST_SKIP() << "no FLAC writer";
    // STREAMINFO follows "fLaC" and its 4-byte block header; the 36-bit total sample count takes the low
    // nibble of its byte 13 and bytes 14-17.
    std::string bytes;
    {
        std::ifstream in(File("Long.flac"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The highest byte changed below is number 25, so the file must be longer than that.
    ASSERT_GT(bytes.size(), 26u);
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    // Stays just under the loader's own limit, so the claim is not refused merely for being over
    // it.
    const std::uint64_t claimed = AudioClip::kMaxFrames - 1;
    // Only the low nibble belongs to the count. The high one is part of another field and must be
    // kept, or the file would be damaged in a second way.
    bytes[8 + 13] = static_cast<char>((bytes[8 + 13] & 0xF0) | ((claimed >> 32) & 0x0F));
    // FLAC stores the count with its highest byte first, so the shifts run 24, 16, 8, 0.
    for (int i = 0; i < 4; ++i) bytes[8 + 14 + i] = static_cast<char>((claimed >> (8 * (3 - i))) & 0xFF);
    audiotest::WriteBytes(File("Long.flac"), bytes);

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    LogCapture log;
    auto clip = AudioClip::LoadFile(File("Long.flac"));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    ASSERT_TRUE(clip);
    // Integer division gives 5512 frames, a quarter of a second. This is what the file really
    // holds.
    EXPECT_EQ(clip->samples(), 22050 / 4);
    EXPECT_EQ(clip->channels(), 1) << "eight channels are mixed to mono";
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Long.flac"));
    // ru_maxrss is the process's peak, counted in KiB on Linux, so the limit is 64 MiB. The real
    // samples need under 100 KB, while a buffer sized by the claim would go far past it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "peak memory grew by the header's claim (KiB)";
}

// Each refused call has one thing wrong: three channels, 31 values that do not split into stereo
// pairs, and a rate of 0. Each logs one error, and the valid call logs none.
TEST_F(AudioClipTest, CreateChecksItsArguments) {
    LogCapture log;
    EXPECT_TRUE(AudioClip::Create("ok", audiotest::Sine(0.1), 1, 22050));
    EXPECT_FALSE(AudioClip::Create("three", std::vector<std::int16_t>(30), 3, 22050));
    EXPECT_FALSE(AudioClip::Create("odd stereo", std::vector<std::int16_t>(31), 2, 22050));
    EXPECT_FALSE(AudioClip::Create("rate", std::vector<std::int16_t>(30), 1, 0));
    EXPECT_EQ(log.Count(LogLevel::Error), 3);
}

}  // namespace
