// The match layer's start-up wiring of the toolkit: "@" labels read the shipped string table and the sound
// switches reach the sound player.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "framework/SampleSound2D.h"
#include "framework/Sound2D.h"
#include "toolkit/StringTableLookup.h"
#include "toolkit/ZebUtilsMedia.h"

namespace {

class ToolkitWiring : public test::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Sound2D::ResetState();
    }
    void TearDown() override {
        Sound2D::ResetState();
        WorldTest::TearDown();
    }
};

TEST_F(ToolkitWiring, AtLabelsReadTheStringTable) {
    EXPECT_EQ(StringTableLookup::Text("@rank_1st"), std::optional<std::string>("1st"));
    EXPECT_FALSE(StringTableLookup::Text("@no_such_key_here").has_value());
}

TEST_F(ToolkitWiring, SoundSwitchesToggleTheSoundPlayersFlags) {
    const bool music = SampleSound2D::IsBackgroundMute();
    ZebUtilsMedia::SetIsOpenMusicEffect(true);
    EXPECT_EQ(SampleSound2D::IsBackgroundMute(), !music);
    EXPECT_EQ(ZebUtilsMedia::IsOpenMusicEffect(), !music);
    const bool effects = SampleSound2D::IsSoundEffectMute();
    ZebUtilsMedia::SetIsOpenSoundEffect(false);
    EXPECT_EQ(SampleSound2D::IsSoundEffectMute(), !effects);
}

}  // namespace
