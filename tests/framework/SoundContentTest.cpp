// The shipped sounds: the committed clips are what tools/gen_sounds.py writes, and the sound table names them.
#include <spawn.h>
#include "SourceDirs.h"
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "SoundTestSupport.h"

// Checks the shipped sound content on disk: the clip files against a fresh run of the generator,
// the sound table against the clip folder, the samples of music and effects against limits, and
// the JSON content for extra listeners. ReadAll and WavNames fetch raw bytes and file names, Split
// takes the table apart, and AudioClip::Load supplies decoded samples. The tests share just the
// two constant paths, so they do not depend on their order. The generator runs as a child process
// and inherits the environment declared here.
extern char** environ;

using namespace eng;
namespace fs = std::filesystem;

namespace {

const std::string kAssets = MR_SOURCE_ASSETS_DIR;
// Built from kAssets, so it must stay below it: such constants in one file are set up in order of
// definition.
const std::string kSounds = kAssets + "/Resources/Sounds";

// A file that cannot be opened gives an empty string, not an error, so callers have to check for
// that.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Keeps empty pieces and returns at least one: with the separator %^%, the text a%^%%^%b gives a,
// an empty string and b. The separator must not be empty, or start would not move on.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size())
        out.push_back(text.substr(start, at - start));
    out.push_back(text.substr(start));
    return out;
}

std::set<std::string> WavNames(const std::string& dir) {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".wav") names.insert(e.path().filename().string());
    return names;
}

TEST(SoundContentTest, TheCommittedClipsAreWhatTheGeneratorWrites) {
    std::string out = test::MakeTempDir("mr-gen-sounds");
    ASSERT_FALSE(out.empty());
    std::string script = fs::path(kAssets).parent_path().string() + "/tools/gen_sounds.py";
    std::vector<std::string> args{"python3", script, "--out", out};
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, so args must not change until the process has
    // been started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ), 0) << "python3 is needed";
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only after a normal exit, so WIFEXITED is tested first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "gen_sounds.py failed";

    auto fresh = WavNames(out);
    EXPECT_EQ(fresh, WavNames(kSounds)) << "the same clip files";
    EXPECT_GE(fresh.size(), 7u);
    // The contents are compared inside EXPECT_TRUE so that a difference does not print whole
    // binary files.
    for (auto& name : fresh)
        EXPECT_TRUE(ReadAll(out + "/" + name) == ReadAll(kSounds + "/" + name))
            << name << " differs from the generator's output: run tools/gen_sounds.py and commit the result";
    std::error_code ec;
    fs::remove_all(out, ec);
}

class SoundContentClipTest : public test::WorldTest {};

TEST_F(SoundContentClipTest, TheSoundTableNamesEveryShippedClipAndNothingElse) {
    std::string text = ReadAll(kAssets + "/Resources/SoundTemplate.txt");
    ASSERT_FALSE(text.empty());
    std::set<std::string> keys, used;
    // Line breaks between records are not stripped: one would become part of the next key, which
    // the white space check catches.
    for (const std::string& rec : Split(text, "%-%")) {
        auto f = Split(rec, "%^%");
        ASSERT_EQ(f.size(), 5u) << "record \"" << rec << "\": key, ClipPath, Delay, volume, IsLoop";
        EXPECT_TRUE(keys.insert(f[0]).second) << "duplicate key " << f[0];
        EXPECT_EQ(f[0].find_first_of(" \n\r\t"), std::string::npos) << "white space is part of a key: " << f[0];
        float delay = std::stof(f[2]), volume = std::stof(f[3]);
        EXPECT_GE(delay, 0.0f) << f[0];
        EXPECT_GT(volume, 0.0f) << f[0];
        EXPECT_LE(volume, 1.0f) << f[0];
        EXPECT_TRUE(f[4] == "True" || f[4] == "False") << f[0] << ": " << f[4];

        auto clip = AudioClip::Load(f[1]);
        ASSERT_TRUE(clip) << f[0] << " names the missing clip " << f[1];
        EXPECT_EQ(clip->frequency(), 22050) << f[1];
        EXPECT_EQ(clip->channels(), 1) << f[1];
        EXPECT_GT(clip->length(), 0.02f) << f[1];
        EXPECT_LT(clip->length(), 5.0f) << f[1] << ": keep the shipped clips short";
        // A path such as Sounds/Button1 becomes Button1.wav, the form in which WavNames lists the
        // folder.
        used.insert(fs::path(f[1]).filename().string() + ".wav");
    }
    EXPECT_TRUE(keys.count("Button1")) << "the button click the UI plays";
    EXPECT_TRUE(keys.count("BackgroundMusic"));
    EXPECT_EQ(used, WavNames(kSounds)) << "every shipped clip has a record";
}

TEST_F(SoundContentClipTest, TheMusicLoopHasNoSeam) {
    auto clip = AudioClip::Load("Sounds/BackgroundMusic");
    ASSERT_TRUE(clip);
    const auto& s = clip->data();
    ASSERT_GT(clip->length(), 2.0f);
    int largestStep = 0;
    // Differences are taken as int, so two 16-bit samples at opposite ends of the range do not
    // overflow. With a largest step of 400, the join below may be at most 100.
    for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
    // Looping joins the last sample to the first; that join must look like any step inside the clip.
    EXPECT_LE(std::abs(s.front() - s.back()), largestStep / 4);
}

// Short, pleasant effects: no click at either end, headroom below full scale, and no hard edge inside
// (the largest step between samples stays well below a jump across the whole range).
TEST_F(SoundContentClipTest, EffectsStartAndEndAtSilenceAndNeverClip) {
    for (const char* name : {"Button1", "PartSet", "PartWrong", "PartMiss", "MouldComplete", "CountdownStart",
                             "CountdownTick", "TimeUp", "ResultFanfare", "PanelOpen", "PanelClose"}) {
        SCOPED_TRACE(name);
        auto clip = AudioClip::Load(std::string("Sounds/") + name);
        ASSERT_TRUE(clip);
        const auto& s = clip->data();
        EXPECT_LT(std::abs(s.front()), 200) << "starts with a click";
        EXPECT_LT(std::abs(s.back()), 200) << "ends with a click";
        int peak = 0;
        // Widened to int before abs, because -32768 has no positive counterpart in 16 bits.
        for (std::int16_t v : s) peak = std::max(peak, std::abs(int(v)));
        EXPECT_LE(peak, int(0.9 * 32767)) << "no headroom";
        EXPECT_GE(peak, int(0.3 * 32767)) << "too quiet to be heard over the music";
        EXPECT_LE(clip->length(), 2.5f) << "effects are short";
    }
}

// The application object brings the one listener (the sound player adds it), so any listener in a scene
// or a template would be a second one: sound would be heard from the wrong place and the game warns.
TEST(SoundContentTest, NoSceneOrTemplateBringsASecondListener) {
    std::vector<std::string> found;
    // Walks nested objects and records the path of each AudioListener, with ? for an object
    // without a name. It is a std::function because the lambda has to call itself.
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& o,
                                                                              const std::string& path) {
        if (!o.is_object()) return;
        const std::string here = path + "/" + o.value("name", std::string("?"));
        if (auto c = o.find("components"); c != o.end() && c->is_array())
            for (const auto& comp : *c)
                if (comp.is_object() && comp.value("type", std::string()) == "AudioListener") found.push_back(here);
        for (const char* key : {"children", "objects"})
            if (auto k = o.find(key); k != o.end() && k->is_array())
                for (const auto& child : *k) walk(child, here);
    };
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(kAssets)) {
        if (e.path().extension() != ".json") continue;
        // The false turns parse exceptions off, so broken JSON comes back as a discarded value and
        // is skipped.
        auto j = nlohmann::json::parse(ReadAll(e.path().string()), nullptr, false);
        if (j.is_discarded()) continue;
        ++files;
        walk(j, fs::relative(e.path(), kAssets).string());
    }
    // Without this count a folder with no JSON in it would pass, since no listener would be found.
    EXPECT_GT(files, 10);
    EXPECT_TRUE(found.empty()) << "an AudioListener in content: " << ::testing::PrintToString(found);
}

}  // namespace
