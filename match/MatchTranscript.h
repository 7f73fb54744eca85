// A plain-text record of what happens in a match (guide, countdown, moulds, ranking), for terminals and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Process-wide, main thread only. Every line is stamped with the game time of the moment it was written:
///
///     "  12.35 mould: table 1 (opponent A) score 3, 71 s left"
///
/// that is, game seconds since start-up right-aligned in 8 characters with two decimals, one space, and
/// the event text. Game time only: a seeded headless run with a fixed frame time writes the same
/// transcript byte for byte every time.
///
/// Lines are kept in memory while recording is on (tests), and handed to every sink (the headless host
/// prints them to stdout). Writing costs a string format only when someone listens.
class MatchTranscript {
public:
    using Sink = std::function<void(const std::string& line)>;

    /// Writes one event line (without a trailing newline).
    static void Write(const std::string& event);
    /// True when a line written now would go anywhere.
    static bool Active();

    /// Keeps written lines in memory (off by default).
    static void SetRecording(bool on);
    static const std::vector<std::string>& Lines();
    /// Every kept line, each followed by "\n".
    static std::string Text();
    static void Clear();

    /// Returns an id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);

    /// Table names used in the lines: "player", "opponent A", "opponent B", else "group <n>".
    static std::string TableName(std::int32_t groupId);
    /// The stamp format alone, for a given time (exposed for tests).
    static std::string Stamp(double gameSeconds);

    /// A second clock for the lines, off by default (so the transcript stays as above). While one is set,
    /// each line written when it reads 0 or more ends with its name and reading, four decimals:
    ///
    ///     "  12.35 set: table 0 (player)  [audio 13.0213]"
    ///
    /// The game time stands still while the match is held and drops the excess of a frame that ran long;
    /// a real clock (the sound device's) says when the line was written on the outside. An empty function
    /// clears it.
    static void SetSecondClock(std::string name, std::function<double()> clock);
};
