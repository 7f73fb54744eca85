// The match's cues: transcript lines where the event has none, and the sound.
#include "match/MatchCues.h"

#include <cstdlib>
#include <string>

#include "framework/Sound2D.h"
#include "framework/SoundCues.h"
#include "match/MatchTranscript.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"

namespace {
// The music switch is written by the settings (or its key); the transcript says when.
const bool kMusicSwitchRecorded = (Sound2D::OnBackgroundMuteChanged().Add([](bool muted) {
    if (MatchTranscript::Active()) MatchTranscript::Write(muted ? "music: off" : "music: on");
}), true);

// MOULDRUSH_TRANSCRIPT_CLOCK=audio stamps the lines with the sound device's clock as well, so a recording
// of the sound can be laid against the transcript where the game clock stood still (a held match) or fell
// behind (a frame that ran long).
bool StampWithTheAudioClock() {
    const char* v = std::getenv("MOULDRUSH_TRANSCRIPT_CLOCK");
    if (!v || !*v) return false;
    if (std::string(v) != "audio") {
        eng::Log::Warning(std::string("MOULDRUSH_TRANSCRIPT_CLOCK: unknown clock \"") + v +
                          "\" (known: audio); ignored");
        return false;
    }
    MatchTranscript::SetSecondClock("audio", [] { return eng::AudioSystem::Get().DeviceClock(); });
    return true;
}

std::string Table(std::int32_t groupId) {
    return "table " + std::to_string(groupId) + " (" + MatchTranscript::TableName(groupId) + ")";
}
}  // namespace

void MatchCues::MatchOpened() {
    (void)kMusicSwitchRecorded;
    static const bool audioClock = StampWithTheAudioClock();
    (void)audioClock;
    SoundCues::StartMusic();
}

void MatchCues::PartSet(std::int32_t groupId, eng::Vector3 at) {
    if (MatchTranscript::Active()) MatchTranscript::Write("set: " + Table(groupId));
    SoundCues::PlayAt(SoundCues::kPartSet, at, groupId == kPlayerGroup);
}

void MatchCues::MissedDrop(std::int32_t groupId, eng::Vector3 at) {
    if (MatchTranscript::Active()) MatchTranscript::Write("miss: " + Table(groupId));
    SoundCues::PlayAt(SoundCues::kPartMiss, at, groupId == kPlayerGroup);
}

void MatchCues::CountdownStart() { SoundCues::Play(SoundCues::kCountdownStart); }

void MatchCues::TimeUp() {
    SoundCues::Play(SoundCues::kTimeUp);
    SoundCues::DuckMusicFor(SoundCues::kFanfare);
}
