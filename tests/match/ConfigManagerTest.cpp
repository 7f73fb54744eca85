// Loading the configuration texts (once, by language, Reset) and the consistency of the shipped tables.
#include <gtest/gtest.h>
#include "SourceDirs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "match/ConfigManager.h"
#include "match/ConstValue.h"
#include "match/LevelTemplate.h"
#include "match/MessageTemplate.h"
#include "match/MouldTemplate.h"
#include "match/PartTemplate.h"
#include "match/SoundTemplate.h"
#include "match/StringTemplate.h"

namespace {

// Parent folders are created first because an ofstream does not create missing directories. Binary
// mode keeps the bytes exactly as given, and the temporary stream closes at the end of its
// statement, so the file is complete when the function returns.
void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A private assets folder holding small tables, so each case controls the texts it loads.
class ConfigManagerTest : public test::WorldTest {
protected:
    // The table classes keep their state in statics, so Unload drops whatever an earlier test
    // loaded. The asset folder must be set up before the first Put, which writes into it. No table
    // is looked up here, so each test still decides what triggers the first load.
    void SetUp() override {
        test::WorldTest::SetUp();
        assets = test::MakeTempDir("mr-assets");
        eng::Paths::SetAssetsDir(assets);
        ConfigManager::Unload();
        ConfigManager::onLanguageConvert = nullptr;
        eng::Application::SetSystemLanguage("English");
        // Fields are separated by %^% and records by %-%. This is one level with key 1, mould m1
        // and time 60; two adjacent field marks leave an empty field.
        Put("LevelTemplate", "1%^%m1%^%60%^%%^%0");
        // Order matters: the guide mould g has to stay the first record, since a test takes it
        // from the front of the list.
        Put("MouldTemplate", "g%^%guide%^%1%^%0,0%^%guide%-%m1%^%robot%^%2%^%1,3%^%robot");
        Put("PartTemplate", "guide%^%4%-%robot%^%6");
        Put("MessageTemplate", "notify:nextday%^%n1");
        Put("SoundTemplate", "click%^%Sounds/click%^%0%^%1%^%False");
        Put("StringTemplate", "n1%^%english%-%@rank_1st%^%1st");
        // Same keys as the default string table but different texts, so a looked-up text tells
        // which of the two files was loaded.
        Put("StringTemplate_Chinese", "n1%^%中文%-%@rank_1st%^%第1名");
    }
    // Puts back the process-wide state: tables, language hook, system language and asset folder.
    // The error_code overload keeps a failed removal of the folder from throwing out of the
    // teardown.
    void TearDown() override {
        ConfigManager::Unload();
        ConfigManager::onLanguageConvert = nullptr;
        eng::Application::SetSystemLanguage("");
        eng::Paths::SetAssetsDir("");
        std::error_code ec;
        std::filesystem::remove_all(assets, ec);
        test::WorldTest::TearDown();
    }
    // Clearing the resource cache lets the next load see the new file. It does not touch tables
    // that ConfigManager has already loaded; those keep their old contents until Reset or Unload.
    void Put(const std::string& name, const std::string& text) {
        WriteFile(assets + "/Resources/" + name + ".txt", text);
        eng::Resources::ClearCache();
    }
    std::string assets;
    eng::LogCapture log;
};

// Loading has two stages. The first lookup in any table fetches the raw text of all of them, while
// turning text into records waits until that particular table is asked.
TEST_F(ConfigManagerTest, FirstLookupLoadsEveryTableAndParsesOnlyItsOwn) {
    EXPECT_FALSE(ConfigManager::sInitialized);
    auto levels = LevelTemplate::Lis();
    EXPECT_TRUE(ConfigManager::sInitialized);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0]->mouldPrefab, "m1");
    EXPECT_TRUE(LevelTemplate::sInitialized);
    EXPECT_FALSE(MouldTemplate::sInitialized);
    // The raw text has arrived although no record has been parsed. The lookup on the next line is
    // what parses this table.
    EXPECT_FALSE(MouldTemplate::sCSV.empty());
    EXPECT_EQ(MouldTemplate::Lis().front()->key, "g");  // the guide mould is the first record
    EXPECT_EQ(SoundTemplate::Tem("click")->ClipPath, "Sounds/click");
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
}

// One row holds the language set on the device, the name ConfigManager::Language() must report for
// it, and the text that key n1 must then give.
struct LanguageCase { const char* system; const char* reported; const char* text; };
class ConfigLanguage : public ConfigManagerTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(ConfigLanguage, StringTableFollowsTheDeviceLanguage) {
    // Has to come before the first lookup, because the string table is picked when the texts are
    // loaded and not at each lookup.
    eng::Application::SetSystemLanguage(GetParam().system);
    EXPECT_EQ(StringTemplate::Tem("n1")->text, GetParam().text);
    EXPECT_EQ(ConfigManager::Language(), GetParam().reported);
    // Messages resolve against the chosen string table.
    EXPECT_EQ(MessageTemplate::Tem("notify:nextday")->text->text, GetParam().text);
}

// The reported name is the system name in lower case, except that ChineseSimplified becomes plain
// chinese. ChineseTraditional keeps its own name and gets the default table, so it expects the
// English text, just like Japanese.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigLanguage, ::testing::Values(
    LanguageCase{"English", "english", "english"},
    LanguageCase{"Chinese", "chinese", "中文"},
    LanguageCase{"ChineseSimplified", "chinese", "中文"},
    LanguageCase{"ChineseTraditional", "chinesetraditional", "english"},
    LanguageCase{"Japanese", "japanese", "english"}));

// The hook receives the lower-case name: the fixture sets English, the hook sees english and
// answers chinese, and the lookup then reads the Chinese table. It must be in place before the
// first lookup.
TEST_F(ConfigManagerTest, LanguageConvertHookDecidesTheTable) {
    ConfigManager::onLanguageConvert = [](const std::string& lang) {
        return lang == "english" ? std::string("chinese") : lang;
    };
    EXPECT_EQ(StringTemplate::Tem("@rank_1st")->text, "第1名");
}

TEST_F(ConfigManagerTest, TextsAreLoadedOnceUntilReset) {
    EXPECT_EQ(PartTemplate::Tem("robot")->totalNum, 6);
    Put("PartTemplate", "robot%^%9");
    // A second Initialize leaves loaded tables alone, so the count stays 6 although the file now
    // says 9.
    ConfigManager::Initialize();
    EXPECT_EQ(PartTemplate::Tem("robot")->totalNum, 6);
    // Kept to show that Reset leads to a new record object. After the Reset it is only compared,
    // not read.
    auto old = PartTemplate::Tem("robot");
    ConfigManager::Reset();
    // Reset leaves the table unparsed; the lookup that follows parses the new text and finds 9.
    EXPECT_FALSE(PartTemplate::sInitialized);
    EXPECT_EQ(PartTemplate::Tem("robot")->totalNum, 9);
    EXPECT_NE(PartTemplate::Tem("robot"), old);
}

TEST_F(ConfigManagerTest, ResetFollowsALanguageChange) {
    EXPECT_EQ(StringTemplate::Tem("n1")->text, "english");
    eng::Application::SetSystemLanguage("ChineseSimplified");
    // Changing the device language alone has no effect on a loaded string table; the Chinese text
    // appears only after the Reset below.
    EXPECT_EQ(StringTemplate::Tem("n1")->text, "english");
    ConfigManager::Reset();
    EXPECT_EQ(StringTemplate::Tem("n1")->text, "中文");
}

TEST_F(ConfigManagerTest, MissingAssetIsReportedAndOthersStillLoad) {
    std::filesystem::remove(assets + "/Resources/SoundTemplate.txt");
    // Without this, a cached copy of the text could hide that the file is gone.
    eng::Resources::ClearCache();
    EXPECT_EQ(PartTemplate::Tem("robot")->totalNum, 6);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "ConfigManager: text asset \"SoundTemplate\" not found"));
    EXPECT_TRUE(SoundTemplate::Lis().empty());
    // With its text missing the table acts as an empty one: listing gives no records and a lookup
    // gives an empty result, with no exception.
    EXPECT_FALSE(SoundTemplate::Tem("click"));
}

TEST_F(ConfigManagerTest, GetConfigTextReturnsTheWholeText) {
    EXPECT_EQ(ConfigManager::GetConfigText("PartTemplate"), "guide%^%4%-%robot%^%6");
    EXPECT_EQ(ConfigManager::GetConfigText("NoSuchTable"), "");
}

// Unload clears both stages, the raw text as well as the parsed records. No explicit Initialize is
// needed afterwards: the next lookup loads again and finds the two records of the new file.
TEST_F(ConfigManagerTest, UnloadForgetsEverything) {
    EXPECT_EQ(LevelTemplate::Lis().size(), 1u);
    ConfigManager::Unload();
    EXPECT_FALSE(ConfigManager::sInitialized);
    EXPECT_FALSE(LevelTemplate::sInitialized);
    EXPECT_TRUE(LevelTemplate::sCSV.empty());
    EXPECT_TRUE(LevelTemplate::msData.empty());
    Put("LevelTemplate", "1%^%m1%^%60%^%%^%0%-%2%^%m1%^%50%^%%^%0");
    EXPECT_EQ(LevelTemplate::Lis().size(), 2u);
}

TEST(ConstValueTest, Paths) {
    EXPECT_STREQ(ConstValue::PART_PREFAB_RES_DIR_PREFIX, "Entities/Prefabs/");
    EXPECT_STREQ(ConstValue::RES_DIR_PREFIX, "Assets/Game/Resources/");
}

// ------------------------------------------------------------------------------------------- shipped data

// The tables in assets/Resources, read the way the game reads them.
class ShippedTables : public test::WorldTest {
protected:
    // Reads the asset folder of the source tree directly instead of a temporary copy, so tests on
    // this fixture must not write there, and the teardown deletes nothing.
    void SetUp() override {
        test::WorldTest::SetUp();
        eng::Paths::SetAssetsDir(MR_SOURCE_ASSETS_DIR);
        eng::Application::SetSystemLanguage("English");
        ConfigManager::Unload();
    }
    void TearDown() override {
        ConfigManager::Unload();
        eng::Application::SetSystemLanguage("");
        eng::Paths::SetAssetsDir("");
        test::WorldTest::TearDown();
    }
    eng::LogCapture log;
};

// Copies each piece into its own string, so the result does not depend on how long s lives. For
// example, "1,3" gives "1" and "3".
std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> out;
    for (auto v : TableText::Split(s, ",")) out.emplace_back(v);
    return out;
}

TEST_F(ShippedTables, ParseWithoutAnyErrorOrWarning) {
    for (const char* lang : {"English", "ChineseSimplified"}) {
        eng::Application::SetSystemLanguage(lang);
        // Needed in each round: without it the second language would be checked against the string
        // table of the first.
        ConfigManager::Reset();
        // The counts also do the parsing. Tables are parsed on demand, so one that is not asked
        // here would never get to log its errors.
        EXPECT_GE(LevelTemplate::Dic().Count(), 10u);
        EXPECT_GE(MouldTemplate::Dic().Count(), 9u);
        EXPECT_GE(PartTemplate::Dic().Count(), 9u);
        EXPECT_GE(StringTemplate::Dic().Count(), 10u);
        EXPECT_EQ(MessageTemplate::Dic().Count(), 3u);
        // Messages that mention SoundTemplate are passed over because that file may be absent; the
        // next test checks it when it is there.
        for (auto level : {eng::LogLevel::Error, eng::LogLevel::Warning})
            for (const std::string& m : log.Messages(level))
                if (m.find("SoundTemplate") == std::string::npos) ADD_FAILURE() << lang << ": " << m;
    }
}

TEST_F(ShippedTables, SoundTableParsesWhenShipped) {
    if (!std::filesystem::exists(std::string(MR_SOURCE_ASSETS_DIR) + "/Resources/SoundTemplate.txt"))
        GTEST_SKIP() << "no SoundTemplate.txt shipped yet";
    // This lookup must come before the log checks, since it triggers the loading and parsing they
    // judge.
    EXPECT_FALSE(SoundTemplate::Dic().empty());
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0);
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0);
}

TEST_F(ShippedTables, LevelsNameExistingMouldsAndGetShorterWithDifficulty) {
    const auto& moulds = MouldTemplate::Dic();
    auto levels = LevelTemplate::Lis();
    ASSERT_GE(levels.size(), 10u);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto& l = levels[i];
        // Keys must run 1, 2, 3 and so on in file order, without gaps.
        EXPECT_EQ(l->key, std::to_string(i + 1));
        EXPECT_GE(l->time, 30) << l->key;
        if (i > 0) {
            EXPECT_LE(l->time, levels[i - 1]->time) << "level " << l->key << " is longer than the one before";
        }
        auto list = SplitComma(l->mouldPrefab);
        EXPECT_GE(list.size(), 3u) << l->key;
        for (const auto& m : list) {
            EXPECT_TRUE(moulds.ContainsKey(m)) << "level " << l->key << " names mould \"" << m << "\"";
            EXPECT_NE(m, moulds.At(0).first) << "the guide mould belongs to no level";
        }
    }
    // The loop accepts equal neighbours, so this rules out a flat table: 60, 60, 50 passes, while
    // 60, 60, 60 fails here.
    EXPECT_GT(levels.front()->time, levels.back()->time);
}

TEST_F(ShippedTables, MouldsAreBuildableFromTheirParts) {
    const auto& parts = PartTemplate::Dic();
    auto moulds = MouldTemplate::Lis();
    ASSERT_FALSE(moulds.empty());
    EXPECT_EQ(moulds.front()->mouldPrefab, "guide");
    ASSERT_TRUE(parts.ContainsKey("guide"));
    EXPECT_EQ(parts.Find("guide")->totalNum, 4);
    // A set, because several moulds may use the same kit and the count further down is about
    // distinct kits.
    std::set<std::string> kits;
    for (const auto& m : moulds) {
        SCOPED_TRACE(m->key);
        auto part = parts.Find(m->mouldPrefab);
        ASSERT_TRUE(part) << "no part record for " << m->mouldPrefab;
        kits.insert(m->mouldPrefab);
        EXPECT_GE(m->firstSetNum, 0);
        // With the guide kit's 4 parts, firstSetNum may be 0 to 3; at 4 the mould would start
        // complete.
        EXPECT_LT(m->firstSetNum, part->totalNum) << "a mould must leave parts to place";
        auto wrong = SplitComma(m->wrongNum);
        ASSERT_EQ(wrong.size(), 2u) << m->wrongNum;
        std::int32_t a = -1, b = -1;
        ASSERT_TRUE(TableText::TryInt32(wrong[0], a) && TableText::TryInt32(wrong[1], b)) << m->wrongNum;
        EXPECT_GE(a, 0);
        // wrongNum is a pair in ascending order; "0,0" and "1,3" are fine, "3,1" is not.
        EXPECT_LE(a, b);
        for (const auto& f : SplitComma(m->wrongPrefabs)) {
            EXPECT_TRUE(parts.ContainsKey(f)) << "wrong parts from unknown kit \"" << f << "\"";
            if (f == m->mouldPrefab) {
                EXPECT_GE(m->firstSetNum, 1) << "own-kit wrong parts copy a pre-placed one";
            }
        }
    }
    // The guide is taken out so that the minimum of 8 counts only the other kits, and it is
    // likewise exempt from the part limits below.
    kits.erase("guide");
    EXPECT_GE(kits.size(), 8u);
    for (const auto& [key, p] : parts) {
        if (key == "guide") continue;
        EXPECT_GE(p->totalNum, 4) << key;
        EXPECT_LE(p->totalNum, 9) << key;
    }
}

TEST_F(ShippedTables, KitListMatchesThePartTable) {
    std::ifstream in(std::string(MR_SOURCE_ASSETS_DIR) + "/../tools/kits.json");
    ASSERT_TRUE(in.good());
    // Malformed JSON throws here, and at() throws below when a field is missing; the test
    // framework reports either as a failure of this test.
    nlohmann::json kits = nlohmann::json::parse(in);
    ASSERT_TRUE(kits.is_array());
    const auto& parts = PartTemplate::Dic();
    EXPECT_EQ(kits.size(), parts.Count());
    for (std::size_t i = 0; i < kits.size(); ++i) {
        const auto& k = kits[i];
        std::string name = k.at("name");
        ASSERT_TRUE(parts.ContainsKey(name)) << name;
        // Compares by position, so a kit added to one list must go in at the same place in the
        // other.
        EXPECT_EQ(parts.At(i).first, name) << "kits.json and PartTemplate list the kits in the same order";
        EXPECT_EQ(k.at("parts").get<int>(), parts.Find(name)->totalNum) << name;
        EXPECT_EQ(k.at("path").get<std::string>(), ConstValue::PART_PREFAB_RES_DIR_PREFIX + name);
        EXPECT_EQ(k.at("partNames").size(), static_cast<std::size_t>(parts.Find(name)->totalNum)) << name;
    }
}

// The language has to be set before Reset for the matching string table to be loaded. The texts
// are copied out, so one language's map survives loading the next, and ConfigManager is left in
// the language asked for last.
std::map<std::string, std::string> StringsIn(const char* language) {
    eng::Application::SetSystemLanguage(language);
    ConfigManager::Reset();
    std::map<std::string, std::string> out;
    for (const auto& [k, s] : StringTemplate::Dic()) out[k] = s->text;
    return out;
}

TEST_F(ShippedTables, BothLanguagesHaveTheSameStringKeys) {
    auto en = StringsIn("English");
    auto zh = StringsIn("ChineseSimplified");
    std::vector<std::string> ek, zk;
    for (auto& [k, v] : en) ek.push_back(k);
    for (auto& [k, v] : zh) zk.push_back(k);
    // Both key lists come from sorted maps, so the order of records in the two files does not
    // matter, only which keys exist.
    EXPECT_EQ(ek, zk);
    for (const char* key : {"@rank_1st", "@rank_2nd", "@rank_3rd", "@btn_next", "@hud_time", "@name_0", "@name_1",
                            "@name_2", "@guide_tip", "@time_up", "@results_title"}) {
        // Indexing a map with a missing key adds an empty string, so an absent key fails here the
        // same way as an empty text.
        EXPECT_FALSE(en[key].empty()) << key;
        EXPECT_FALSE(zh[key].empty()) << key;
    }
    EXPECT_EQ(en["@rank_1st"], "1st");
    EXPECT_EQ(en["@rank_2nd"], "2nd");
    EXPECT_EQ(en["@rank_3rd"], "3rd");
    // A string that reads the same in both languages fails too, so a text made only of digits or a
    // name could not be added without changing this check.
    for (auto& [k, v] : en) EXPECT_NE(v, zh[k]) << k << " is not translated";
}

TEST_F(ShippedTables, ReminderMessagesHaveSeveralVariantsInBothLanguages) {
    for (const char* lang : {"English", "ChineseSimplified"}) {
        eng::Application::SetSystemLanguage(lang);
        ConfigManager::Reset();
        for (const char* key : {"notify:nextday", "notify:thirdday", "notify:fourthday"}) {
            auto m = MessageTemplate::Tem(key);
            ASSERT_TRUE(m) << key;
            // The message refers to its string by key, so this catches a message whose key is
            // missing from the current language's table.
            ASSERT_TRUE(m->text) << key;
            // One string holds all variants, separated by |||, so "a|||b|||c" counts as three.
            auto variants = TableText::Split(m->text->text, "|||");
            EXPECT_GE(variants.size(), 3u) << lang << " " << key;
            for (auto v : variants) EXPECT_FALSE(v.empty()) << lang << " " << key;
        }
        // Listing by "notify", the part of the key before the colon, must find exactly the three
        // messages checked above.
        EXPECT_EQ(MessageTemplate::Lis("notify").size(), 3u);
    }
}

}  // namespace
