// The sprite-atlas cache: the shipped Game atlas, missing atlases and sprites, answers kept per name.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "framework/PlumeAtlas.h"

using namespace eng;
using Atlas = PlumeAtlas::AtlasType;

namespace {

// Exercises sprite lookup by atlas and name, first against the shipped assets and then against
// temporary folders whose content the test controls. The atlas cache is static and the asset path
// global, so both are put back around each test. Tests that change the folder also clear the
// resource cache where an earlier load could hide the new files.
class AtlasCache : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        PlumeAtlas::ResetState();
        shippedAssets = Paths::assetsPath();
    }
    void TearDown() override {
        Paths::SetAssetsDir(shippedAssets);
        PlumeAtlas::ResetState();
        WorldTest::TearDown();
    }
    /// An asset folder of our own holding one atlas description (and its picture) under UI/.
    std::string AssetsWith(const std::string& atlasName, const std::string& description) {
        std::string dir = test::MakeTempDir("mr-assets");
        std::filesystem::create_directories(dir + "/Resources/UI");
        std::ofstream(dir + "/Resources/UI/" + atlasName + ".atlas.json") << description;
        // The picture comes from the remembered shipped folder, because a test may already have
        // pointed Paths at an empty one.
        std::filesystem::copy_file(shippedAssets + "/Resources/Atlas/Game.png", dir + "/Resources/UI/Pic.png");
        return dir;
    }
    std::string shippedAssets;
};

TEST_F(AtlasCache, ShippedGameAtlasHoldsItsIconsAsRectanglesOfOnePicture) {
    for (const char* name : {"coin", "star", "clock", "heart"}) {
        auto s = PlumeAtlas::GetSprite(Atlas::Game, name);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->rect.width, 32);
        EXPECT_EQ(s->rect.height, 32);
        EXPECT_EQ(s->textureWidth, 128);
    }
    // Two lookups must compare equal, so callers can compare sprites directly.
    EXPECT_EQ(PlumeAtlas::GetSprite(Atlas::Game, "coin"), PlumeAtlas::GetSprite(Atlas::Game, "coin"));
    EXPECT_EQ(PlumeAtlas::ResourcePath(Atlas::PhysicsObject), "UI/PhysicsObject");
}

TEST_F(AtlasCache, MissingSpriteOrAtlasGivesNullWithoutAnError) {
    LogCapture log;
    EXPECT_FALSE(PlumeAtlas::GetSprite(Atlas::Game, "no_such_icon"));
    EXPECT_FALSE(PlumeAtlas::GetSprite(Atlas::Background, "coin")) << "no UI/Background atlas ships";
    // 42 stands for a value outside the enumerators; it must give null like a missing atlas.
    EXPECT_FALSE(PlumeAtlas::GetSprite(static_cast<Atlas>(42), "coin"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(AtlasCache, AnAtlasIsLookedForOnceAndEveryAnswerIsKept) {
    std::string dir = test::MakeTempDir("mr-assets");
    Paths::SetAssetsDir(dir);
    EXPECT_FALSE(PlumeAtlas::GetSprite(Atlas::Background, "sky"));

    // The atlas appears afterwards: the cache still answers from its first look.
    std::string later =
        AssetsWith("Background", R"({"texture": "UI/Pic", "sprites": {"sky": {"rect": [0, 0, 8, 8]}}})");
    Paths::SetAssetsDir(later);
    // With the resource cache emptied, the null that follows can only come from PlumeAtlas keeping
    // its own first answer.
    Resources::ClearCache();
    EXPECT_FALSE(PlumeAtlas::GetSprite(Atlas::Background, "sky"));
    // Forgetting the kept answers is what lets the new folder's 8 by 8 sprite be found.
    PlumeAtlas::ResetState();
    auto sky = PlumeAtlas::GetSprite(Atlas::Background, "sky");
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->rect.width, 8);
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(later);
}

TEST_F(AtlasCache, BrokenAtlasDescriptionIsReportedAndGivesNull) {
    std::string dir = AssetsWith("Game", "{ not json");
    Paths::SetAssetsDir(dir);
    Resources::ClearCache();
    LogCapture log;
    EXPECT_FALSE(PlumeAtlas::GetSprite(Atlas::Game, "coin"));
    // The message must name the file, so a broken description can be told from an absent one,
    // which logs no error.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Game.atlas.json"));
    std::filesystem::remove_all(dir);
}

}  // namespace
