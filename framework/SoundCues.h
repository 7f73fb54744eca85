// The game's sound cues by sound-table key: the music, the flat cues and the cues heard at a table.
#pragma once

#include <string>

#include "platform/core/Math.h"

/// Static; main thread only. Everything goes through SampleSound2D, so the sound table decides the clips,
/// their volumes and delays, and the two stored switches apply. The player's own events are heard flat at
/// the record's volume; another table's are placed at that table (positional, heard from the listener at
/// the camera) and softer, so a player hears the opponents without mistaking their clicks for their own.
///
/// Before the application has installed the key resolvers and its sound players (a scene run on its own in
/// tests) every cue is silent and logs nothing.
class SoundCues {
public:
    // Sound-table keys of the cues.
    static constexpr const char* kMusic = "BackgroundMusic";
    static constexpr const char* kButton = "Button1";
    static constexpr const char* kPartSet = "PartSet";
    static constexpr const char* kPartMiss = "PartMiss";
    static constexpr const char* kCountdownStart = "CountdownStart";
    static constexpr const char* kTimeUp = "TimeUp";
    static constexpr const char* kFanfare = "ResultFanfare";
    /// The settings panel's opening and closing (played by the panel through UIHooks::PlaySoundEffect).
    static constexpr const char* kPanelOpen = "PanelOpen";
    static constexpr const char* kPanelClose = "PanelClose";

    /// Seconds the music takes to fade in when it starts.
    static constexpr float kMusicFadeIn = 1.5f;
    /// Another table's cues: this fraction of the record's volume, full up to this distance (metres; the
    /// match camera sees every table from about this far, so the distance only shades them a little).
    static constexpr float kOthersVolume = 0.6f;
    static constexpr float kOthersMinDistance = 16.0f;
    /// The music's level while the results fanfare plays over it.
    static constexpr float kFanfareDuck = 0.3f;

    /// Starts the background track with a fade-in; a track already playing goes on untouched (so a level
    /// change, which reloads the match scene, does not restart it).
    static void StartMusic();
    /// A flat cue at the record's settings.
    static void Play(const std::string& key);
    /// A table's cue: flat when `own` (the player's table), else positional at `where` and softer.
    static void PlayAt(const std::string& key, eng::Vector3 where, bool own);
    /// Lowers the music while the clip of `key` plays (from now, for the record's delay plus its length).
    static void DuckMusicFor(const std::string& key, float level = kFanfareDuck);

    /// Whether cues can play (the key resolvers are installed and the 2D player lives).
    static bool Ready();
};
