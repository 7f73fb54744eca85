// What a match sounds like at each of its events: one call at each event site.
#pragma once

#include <cstdint>

#include "platform/core/Math.h"

/// Static. Each cue plays through SoundCues (flat for the player's table, placed and softer for an
/// opponent's) and, where the event has no transcript line of its own, writes one, so a recording of the
/// match's sound can be checked against the transcript:
///
///     "   4.52 set: table 0 (player)"          a part landed in its slot
///     "   6.10 miss: table 0 (player)"         a held part was let go over nothing
///     "  20.00 music: off"                     the music switch was written ("music: on" back)
///
/// The other cues already come with their lines ("countdown: start", "countdown: time up").
class MatchCues {
public:
    /// The player's table; its cues are heard flat and full.
    static constexpr std::int32_t kPlayerGroup = 0;

    /// The match scene opened: the music starts (or goes on, after a level change). The first time, with
    /// MOULDRUSH_TRANSCRIPT_CLOCK=audio in the environment, the transcript's lines start to carry the sound
    /// device's clock (MatchTranscript::SetSecondClock).
    static void MatchOpened();
    static void PartSet(std::int32_t groupId, eng::Vector3 at);
    static void MissedDrop(std::int32_t groupId, eng::Vector3 at);
    static void CountdownStart();
    /// The time ran out: the whistle, and the music steps back for the results fanfare.
    static void TimeUp();
};
