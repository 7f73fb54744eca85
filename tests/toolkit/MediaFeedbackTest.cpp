// Haptic patterns and their shared gate, "@" label filling, and the music, sound and vibration switches.
#include <gmock/gmock.h>

#include <map>

#include "TestWorld.h"
#include "platform/ui/Text.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/BrindleUtilsMedia.h"
#include "toolkit/StringTableLookup.h"
#include "toolkit/UIHooks.h"
#include "toolkit/ZebUtilsMedia.h"

using namespace eng;
using ::testing::ElementsAre;
using nlohmann::json;

namespace {

// ---------------------------------------------------------------- haptics

class Haptics : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The gate remembers the time of the last request in a static map. An entry left by an
        // earlier test could swallow the first step of this one.
        BrindleUtils::s_canClickLastTimeMap.clear();
        // The hook captures the fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        UIHooks::SetTapticImpact([this](UITapticImpact t) {
            impulses.push_back(static_cast<int>(t));
            times.push_back(Time::realtimeSinceStartup());
        });
    }
    void TearDown() override {
        UIHooks::Clear();
        BrindleUtils::s_canClickLastTimeMap.clear();
        WorldTest::TearDown();
    }
    std::vector<int> impulses;  // 0 Light, 1 Medium, 2 Heavy
    std::vector<float> times;
};

TEST_F(Haptics, PatternsPlayTheirThreeStepsInOrderAboutAFifthOfASecondApart) {
    // Steps are listed as impact numbers: success is Medium, Medium, Heavy and failure is Heavy,
    // Light, Light.
    struct Case { void (*start)(); std::vector<int> steps; } cases[] = {
        {&BrindleUtilsMedia::SuccessTaptic, {1, 1, 2}}, {&BrindleUtilsMedia::FailTaptic, {2, 0, 0}}};
    for (const Case& c : cases) {
        impulses.clear();
        times.clear();
        c.start();
        // The last step comes at about 0.4 s. The rest of the second keeps the next pattern's
        // first step clear of this one's gate.
        Seconds(1.0);
        EXPECT_EQ(impulses, c.steps);
        // Must hold before times[2] is read, so a missing step ends the test and not the process.
        ASSERT_EQ(times.size(), 3u);
        EXPECT_NEAR(times[1] - times[0], 0.2f, 0.02f);
        EXPECT_NEAR(times[2] - times[1], 0.2f, 0.02f);
    }
}

TEST_F(Haptics, FailSoonAfterSuccessLosesItsFirstStep) {
    BrindleUtilsMedia::SuccessTaptic();
    // Half the distance between two steps: the first has played, the second is still to come.
    Seconds(0.1);
    ASSERT_THAT(impulses, ElementsAre(1));
    BrindleUtilsMedia::FailTaptic();
    // Enough for the first step of FailTaptic, yet still ahead of the second success step at 0.2
    // s, so no further impulse is expected.
    Frames(2);
    EXPECT_THAT(impulses, ElementsAre(1)) << "FailTaptic's Heavy step fell within SuccessTaptic's gate";
}

TEST_F(Haptics, AnotherRequestThroughTheGateSuppressesAStep) {
    BrindleUtilsMedia::SuccessTaptic();
    Seconds(0.15);
    // An interval of 0 lets the request pass and stamps the shared "Taptic" key at 0.15 s. The
    // step due at 0.2 s is then too close and is dropped, while the one at 0.4 s is 0.25 s away
    // and plays.
    ASSERT_TRUE(BrindleUtils::CanClick("Taptic", 0.0f));  // someone else's haptic request
    Seconds(1.0);
    EXPECT_THAT(impulses, ElementsAre(1, 2)) << "the second Medium came 0.05 s after the other request";
}

TEST_F(Haptics, WithoutAHookNothingHappens) {
    UIHooks::Clear();
    BrindleUtilsMedia::FailTaptic();
    Seconds(1.0);
    EXPECT_TRUE(impulses.empty());
}

// ---------------------------------------------------------------- labels

class Labels : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Stands in for the string table. An empty optional means that the key is missing, which
        // is different from an empty text.
        StringTableLookup::Slot() = [this](const std::string& key) -> std::optional<std::string> {
            auto it = strings.find(key);
            if (it == strings.end()) return std::nullopt;
            return it->second;
        };
        // Covers a visible label, one under an inactive parent, one whose key is not in the table,
        // and one whose name has a table entry but no "@", which must be left alone.
        Resources::AddTemplate("UI/Prefabs/Card", json::parse(R"({"name": "Card", "children": [
            {"name": "@title", "components": [{"type": "Text", "text": "t"}]},
            {"name": "Hidden", "active": false, "children": [
                {"name": "@body", "components": [{"type": "Text", "text": "b"}]}]},
            {"name": "@gone", "components": [{"type": "Text", "text": "stays"}]},
            {"name": "title", "components": [{"type": "Text", "text": "no at sign"}]}]})"));
    }
    void TearDown() override {
        // The lookup captures the fixture and its map, so it must not stay installed after the
        // test.
        StringTableLookup::Slot() = nullptr;
        WorldTest::TearDown();
    }
    static std::string TextAt(GameObject* root, const char* path) {
        return root->transform()->Find(path)->gameObject()->GetComponent<Text>()->text();
    }
    // "@body" holds a backslash followed by the letter n, two characters and not a line break, to
    // show that this pair is left as it is.
    std::map<std::string, std::string> strings{{"@title", "Level/nUp"}, {"@body", "a\\nb"}, {"title", "never"}};
};

TEST_F(Labels, InstantiateDumpSetsTextsUnchangedInactiveLabelsIncluded) {
    GameObject* parent = GameObject::Create("Parent");
    // InstantiateDump fills the labels while creating the card, without replacing "/n"; that is
    // left to AutoSetLabel.
    GameObject* card = ZebUtilsMedia::InstantiateDump("UI/Prefabs/Card", parent->transform());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->transform()->parent(), parent->transform());
    EXPECT_EQ(TextAt(card, "@title"), "Level/nUp");
    EXPECT_EQ(TextAt(card, "Hidden/@body"), "a\\nb");
    EXPECT_EQ(TextAt(card, "@gone"), "stays");
    EXPECT_EQ(TextAt(card, "title"), "no at sign");
    EXPECT_EQ(ZebUtilsMedia::InstantiateDump("UI/Prefabs/Nothing", nullptr), nullptr);
}

TEST_F(Labels, AutoSetLabelTurnsSlashNIntoLineBreaksAndWarnsOfMissingKeys) {
    GameObject* card = ZebUtilsMedia::InstantiateDump("UI/Prefabs/Card", nullptr);
    // Changed after the card was made, so the new text can come from nothing but a second lookup
    // in AutoSetLabel. In "//n" the first slash stays and the second forms the line break with the
    // n.
    strings["@title"] = "Level/nUp//n";
    // Starts after InstantiateDump, so that the list of warnings below holds those of AutoSetLabel
    // alone.
    LogCapture log;
    BrindleUtilsMedia::AutoSetLabel(card);
    EXPECT_EQ(TextAt(card, "@title"), "Level\nUp/\n");
    EXPECT_EQ(TextAt(card, "Hidden/@body"), "a\\nb") << "only slash-n is replaced";
    EXPECT_EQ(TextAt(card, "@gone"), "stays");
    EXPECT_THAT(log.Messages(LogLevel::Warning), ElementsAre("The String Key @gone is missing"));
    // Null is accepted and does nothing that the test could notice.
    BrindleUtilsMedia::AutoSetLabel(nullptr);
}

TEST_F(Labels, WithoutATableEveryKeyIsMissing) {
    StringTableLookup::Slot() = nullptr;
    GameObject* card = ZebUtilsMedia::InstantiateDump("UI/Prefabs/Card", nullptr);
    // "t" is the template's own text: a label without a string keeps what it had.
    EXPECT_EQ(TextAt(card, "@title"), "t");
}

// ---------------------------------------------------------------- switches

class Switches : public test::WorldTest {
protected:
    void TearDown() override {
        // The flags are static and may hold lambdas that refer to a test's local variables, so
        // they are emptied after each test.
        ZebUtilsMedia::SoundMuteFlags() = {};
        WorldTest::TearDown();
    }
};

TEST_F(Switches, VibrationSwitchReadsAndStoresTheInvertedFlag) {
    EXPECT_FALSE(ZebUtilsMedia::IsOpenVibrateEffect()) << "is_vibrate_on defaults to 1";
    StoredSettings::SetInt("is_vibrate_on", 0);
    EXPECT_TRUE(ZebUtilsMedia::IsOpenVibrateEffect());
    // Assigning true stores 0 and assigning false stores 1. Ending on true leaves 0 stored, which
    // differs from the default of 1 that a lost setting would give after the reload.
    struct Case { bool assign; int stored; } cases[] = {{true, 0}, {false, 1}, {true, 0}};
    for (const Case& c : cases) {
        ZebUtilsMedia::SetIsOpenVibrateEffect(c.assign);
        // The fallback of -1 is neither stored value, so a missing key cannot pass for a result.
        EXPECT_EQ(StoredSettings::GetInt("is_vibrate_on", -1), c.stored);
    }
    StoredSettings::Reload();
    EXPECT_EQ(StoredSettings::GetInt("is_vibrate_on", -1), 0) << "saved, not only kept in memory";
}

TEST_F(Switches, AssigningTheSoundSwitchesTogglesWhateverTheValue) {
    struct Case { bool (*get)(); void (*set)(bool); const char* key; } cases[] = {
        {&ZebUtilsMedia::IsOpenMusicEffect, &ZebUtilsMedia::SetIsOpenMusicEffect, "IsBackgroundMute"},
        {&ZebUtilsMedia::IsOpenSoundEffect, &ZebUtilsMedia::SetIsOpenSoundEffect, "IsSoundEffectMute"}};
    // The setters ignore their argument and flip the flag, so the three assignments take it from
    // false to true, to false and to true again.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.get());
        c.set(true);
        EXPECT_TRUE(c.get()) << c.key;
        EXPECT_EQ(StoredSettings::GetInt(c.key, -1), 1);
        c.set(true);
        EXPECT_FALSE(c.get()) << "two assignments of true leave the flag as it was";
        c.set(false);
        EXPECT_TRUE(c.get()) << "false toggles too";
    }
}

TEST_F(Switches, TheSoundPlayersFlagsAreUsedOnceInstalled) {
    bool music = false, effects = true;
    auto& flags = ZebUtilsMedia::SoundMuteFlags();
    // With these installed, the switches go through the sound player's functions in place of the
    // stored settings.
    flags.isBackgroundMute = [&] { return music; };
    flags.setBackgroundMute = [&](bool on) { music = on; };
    flags.isSoundEffectMute = [&] { return effects; };
    flags.setSoundEffectMute = [&](bool on) { effects = on; };
    EXPECT_TRUE(ZebUtilsMedia::IsOpenSoundEffect());
    // Music starts as false and is assigned false, yet ends up true, because the toggle applies to
    // the player's flags too. The effects flag goes from true to false in the same way.
    ZebUtilsMedia::SetIsOpenMusicEffect(false);
    ZebUtilsMedia::SetIsOpenSoundEffect(true);
    EXPECT_TRUE(music);
    EXPECT_FALSE(effects);
    EXPECT_FALSE(StoredSettings::HasKey("IsBackgroundMute")) << "the player keeps its own settings";
}

}  // namespace
