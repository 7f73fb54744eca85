// The transcript's second clock: carried only while one is set and reads a time, after the unchanged line.
#include <gtest/gtest.h>

#include "match/MatchTranscript.h"
#include "platform/core/Time.h"

TEST(MatchTranscriptTest, ASecondClockEndsTheLinesOnlyWhileSetAndReading) {
    MatchTranscript::Clear();
    MatchTranscript::SetRecording(true);
    double reading = -1.0;
    MatchTranscript::Write("a");
    MatchTranscript::SetSecondClock("audio", [&] { return reading; });
    MatchTranscript::Write("b");  // no reading yet (no device open)
    reading = 13.02137;
    MatchTranscript::Write("c");
    reading = 0.0;
    MatchTranscript::Write("d");
    MatchTranscript::SetSecondClock("", {});
    MatchTranscript::Write("e");
    const std::string t = MatchTranscript::Stamp(eng::Time::timeAsDouble());
    EXPECT_EQ(MatchTranscript::Lines(), (std::vector<std::string>{t + " a", t + " b", t + " c  [audio 13.0214]",
                                                                   t + " d  [audio 0.0000]", t + " e"}));
    MatchTranscript::SetRecording(false);
    MatchTranscript::Clear();
}
