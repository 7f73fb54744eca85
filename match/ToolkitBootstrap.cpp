// Connects the toolkit's "@" label lookup and sound switches to the string table and the sound player.
#include "framework/SampleSound2D.h"
#include "match/StringTemplate.h"
#include "toolkit/StringTableLookup.h"
#include "toolkit/ZebUtilsMedia.h"

namespace {
const bool kInstalled = [] {
    StringTableLookup::Slot() = [](const std::string& key) -> std::optional<std::string> {
        auto rec = StringTemplate::Tem(key);
        if (!rec) return std::nullopt;
        return rec->text;
    };
    auto& mute = ZebUtilsMedia::SoundMuteFlags();
    mute.isBackgroundMute = [] { return SampleSound2D::IsBackgroundMute(); };
    mute.setBackgroundMute = [](bool on) { SampleSound2D::SetIsBackgroundMute(on); };
    mute.isSoundEffectMute = [] { return SampleSound2D::IsSoundEffectMute(); };
    mute.setSoundEffectMute = [](bool on) { SampleSound2D::SetIsSoundEffectMute(on); };
    return true;
}();
}  // namespace
