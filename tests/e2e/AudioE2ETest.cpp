// The sound of a windowed match as a player hears it: rendered to a WAV file by OpenAL Soft's wave writer in
// real time, and checked against the match transcript (music, each event's onset, no clipping, the music
// switch of the settings panel).
//
// The game runs with the autoplay finger through a whole short level, its results, the tap on the next
// button and the next level's guide. A small driver script beside it waits for that second guide and plays
// the settings panel with real pointer events on the game's window (xdotool): the gear opens the panel, the
// music switch turns the music off, close closes it; the transcript's lines say when the game took each.
//
// How the WAV is read:
// - Times: the game runs with MOULDRUSH_TRANSCRIPT_CLOCK=audio, so each transcript line also carries the
//   sound device's clock when it was written: the seconds the device had mixed, which is the line's place
//   in the file. The game's own clock stands still while the panel holds the match and drops the excess of
//   a long frame on a loaded machine; the device's keeps to the samples written.
// - The music is found by projection: its loop is known sample for sample, and the device mixes it without
//   resampling, so in every window the recording holds  gain * loop(n - start)  plus the effects, which do
//   not correlate with the loop. The projection's coefficient is the music's gain in that window.
// - An event's onset is found by a matched filter: the normalised correlation of the recording with the
//   start of the event's own clip peaks where that clip starts, even under the music and other sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "E2EHarness.h"
#include "platform/core/Settings.h"

namespace {
namespace fs = std::filesystem;

const fs::path kSounds = fs::path(MR_E2E_DATA).parent_path().parent_path().parent_path() / "assets/Resources/Sounds";

constexpr int kRate = 22050;
constexpr int kLevel = 12;           // the shortest level (55 s)
constexpr double kOnsetSlack = 0.15;  // seconds an onset may lie from its transcript time
constexpr double kTemplateSeconds = 0.25;  // long enough to hold a clip's shape, not just its pitch
constexpr double kMinCorrelation = 0.3;  // a matched filter's peak that says "this clip starts here"
constexpr double kMusicLevel = 0.05;     // the music's gain in a window, as a share of the clip's own level
constexpr double kMuteWithin = 0.5;
constexpr double kOnePeriod = 1024.0 / kRate;  // the device's mixing period (OpenAL Soft's default update size)
// Muted: the music's gain below this share of its full gain in every window (-26 dB; what is left is the
// effects' own slight likeness to the loop).
constexpr double kSilenced = 0.05;

// Where the driver presses, in pixels of the 540 x 960 window from its top left: the settings panel's layout
// (tools/gen_scene.py, settings panel section; the canvas scales its 1080 x 1920 reference by 0.5).
constexpr int kGear[2] = {492, 52};
constexpr int kMusicSwitch[2] = {390, 308};
constexpr int kClose[2] = {270, 722};

using e2e::ReadText;

// ---------------------------------------------------------------------------------------------------
// The recording

struct Recording {
    int rate = 0;
    int channels = 0;
    std::vector<float> mono;  // (left + right) / 2, -1..1
    std::vector<float> side;  // (left - right) / 2: only what is placed off the middle
    int fullScale = 0;        // samples at -32768 or 32767
    int peak = 0;
    double Seconds() const { return rate ? double(mono.size()) / rate : 0.0; }
};

// A RIFF WAVE file of 16-bit PCM; a data chunk whose size was never filled in is read to the end.
bool ReadWav16(const fs::path& file, Recording& out, std::string& error) {
    const std::string b = ReadText(file);
    auto u16 = [&](size_t o) { return std::uint32_t(std::uint8_t(b[o])) | std::uint32_t(std::uint8_t(b[o + 1])) << 8; };
    auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        error = file.string() + " is not a RIFF WAVE file (" + std::to_string(b.size()) + " bytes)";
        return false;
    }
    int bits = 0, format = 0;
    for (size_t o = 12; o + 8 <= b.size();) {
        const std::string id = b.substr(o, 4);
        size_t size = u32(o + 4);
        const size_t body = o + 8;
        if (id == "fmt " && body + 16 <= b.size()) {
            format = int(u16(body));
            out.channels = int(u16(body + 2));
            out.rate = int(u32(body + 4));
            bits = int(u16(body + 14));
            if (format == 0xFFFE && size >= 40) format = int(u16(body + 24));
        } else if (id == "data") {
            if (size == 0 || body + size > b.size()) size = b.size() - body;
            if (format != 1 || bits != 16 || out.channels < 1) {
                error = "expected 16-bit PCM, got format " + std::to_string(format) + "/" + std::to_string(bits);
                return false;
            }
            const size_t frames = size / (2 * out.channels);
            out.mono.resize(frames);
            out.side.assign(frames, 0.0f);
            for (size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < out.channels; ++c) {
                    const int v = std::int16_t(u16(body + 2 * (f * out.channels + c)));
                    out.peak = std::max(out.peak, std::abs(v));
                    if (v == 32767 || v == -32768) ++out.fullScale;
                    sum += v / 32768.0f;
                    if (out.channels == 2) out.side[f] += (c == 0 ? 0.5f : -0.5f) * (v / 32768.0f);
                }
                out.mono[f] = sum / out.channels;
            }
            return true;
        }
        o = body + size + (size & 1);
    }
    error = "no data chunk in " + file.string();
    return false;
}

std::vector<float> Clip(const std::string& name) {
    Recording r;
    std::string err;
    EXPECT_TRUE(ReadWav16(kSounds / (name + ".wav"), r, err)) << err;
    EXPECT_EQ(r.rate, kRate) << name;
    return r.mono;
}

// Normalised correlation of `x` at sample `at` with the template `h` (of norm `hn`).
double Correlation(const std::vector<float>& x, long at, const std::vector<float>& h, double hn) {
    if (at < 0 || at + long(h.size()) > long(x.size())) return 0.0;
    double dot = 0, xx = 0;
    for (size_t i = 0; i < h.size(); ++i) {
        const double v = x[size_t(at) + i];
        dot += v * h[i];
        xx += v * v;
    }
    return xx > 0 ? dot / (std::sqrt(xx) * hn) : 0.0;
}

struct Onset {
    double at = 0;           // recording seconds of the best match
    double correlation = 0;  // its normalised correlation
};

// First difference: a gentle high-pass that keeps clicks and bells and takes most of a bass line away.
std::vector<float> Difference(const std::vector<float>& x) {
    std::vector<float> d(x.size());
    for (size_t i = 1; i < x.size(); ++i) d[i] = x[i] - x[i - 1];
    return d;
}

// Where `clip`'s opening starts within [from, to] seconds of the signal `x`: the local maxima (over
// +-10 ms) of the normalised correlation with that opening that reach `floor` (of either sign if asked: a
// sound on the right is upside down in the side signal).
std::vector<Onset> Peaks(const std::vector<float>& x, int rate, const std::vector<float>& clip, double from, double to,
                         double floor, bool eitherSign = false) {
    std::vector<float> h(clip.begin(), clip.begin() + std::min(clip.size(), size_t(kTemplateSeconds * kRate)));
    double hn = 0;
    for (float v : h) hn += double(v) * v;
    hn = std::sqrt(hn);
    const long n0 = long(from * rate), n1 = long(to * rate), reach = rate / 100;
    std::vector<double> c(size_t(std::max(0L, n1 - n0 + 1 + 2 * reach)));
    for (size_t i = 0; i < c.size(); ++i) {
        c[i] = Correlation(x, n0 - reach + long(i), h, hn);
        if (eitherSign) c[i] = std::fabs(c[i]);
    }
    std::vector<Onset> out;
    for (long i = reach; i + reach < long(c.size()); ++i) {
        if (c[size_t(i)] < floor) continue;
        bool top = true;
        for (long j = i - reach; j <= i + reach && top; ++j) top = c[size_t(j)] < c[size_t(i)] || (c[size_t(j)] == c[size_t(i)] && j >= i);
        if (top) out.push_back({double(n0 - reach + i) / rate, c[size_t(i)]});
    }
    return out;
}

// The music loop's gain in the window [n, n + len) when the loop started at sample `start`.
double MusicGain(const std::vector<float>& x, const std::vector<float>& loop, long start, long n, long len) {
    double dot = 0, mm = 0;
    const long period = long(loop.size());
    for (long i = n; i < n + len && i < long(x.size()); ++i) {
        const long p = ((i - start) % period + period) % period;
        dot += double(x[size_t(i)]) * loop[size_t(p)];
        mm += double(loop[size_t(p)]) * loop[size_t(p)];
    }
    return mm > 0 ? dot / mm : 0.0;
}

// Two one-pole low-passes at about 400 Hz: the music's bass and chords stay, the effects' attacks go. A
// periodic signal is filtered as a loop (three passes, the last one kept), so it stays seamless.
std::vector<float> LowPass(const std::vector<float>& x, bool periodic = false) {
    const double a = 1.0 - std::exp(-2.0 * M_PI * 400.0 / kRate);
    std::vector<float> y(x.size());
    double s1 = 0, s2 = 0;
    for (int pass = 0; pass < (periodic ? 3 : 1); ++pass)
        for (size_t i = 0; i < x.size(); ++i) {
            s1 += a * (x[i] - s1);
            s2 += a * (s1 - s2);
            y[i] = float(s2);
        }
    return y;
}

// ---------------------------------------------------------------------------------------------------
// The transcript

struct Line {
    double t = 0;                 // game seconds
    std::optional<double> audio;  // the device's clock: seconds into the recording
    std::string text;
};

std::vector<Line> Lines(const std::string& transcript) {
    std::vector<Line> out;
    std::istringstream in(transcript);
    static const std::regex stamped(R"(^\s*(\d+\.\d\d) (.*?)(  \[audio (\d+\.\d+)\])?$)");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_match(l, m, stamped)) continue;
        Line line{std::stod(m[1]), std::nullopt, m[2]};
        if (m[4].matched) line.audio = std::stod(m[4]);
        out.push_back(line);
    }
    return out;
}

const Line* First(const std::vector<Line>& lines, const std::string& prefix) {
    for (const Line& l : lines)
        if (l.text.rfind(prefix, 0) == 0) return &l;
    return nullptr;
}

// Recording seconds of game time `t`: from the stamped line nearest to it in game time (sounds without a
// line of their own, such as the last seconds' ticks).
double AudioAt(const std::vector<Line>& lines, double t) {
    const Line* best = nullptr;
    for (const Line& l : lines)
        if (l.audio && (!best || std::fabs(l.t - t) < std::fabs(best->t - t))) best = &l;
    return best ? *best->audio + (t - best->t) : t;
}

// ---------------------------------------------------------------------------------------------------
// Running the game

// Starts the game (its output in the folder), waits for the second level's guide, and a second later
// plays the settings panel on the game's window: the gear, the music switch, close. Each press is made
// again (up to three times) until the game's line for it is in the transcript; a press of the switch is
// only repeated when the first one was not taken, so it cannot turn the music back on.
const char* const kDriver = R"sh(#!/bin/sh
out="$1"; gear="$2"; music="$3"; close="$4"; shift 4
"$@" > "$out/stdout.txt" 2> "$out/log.txt" &
game=$!
guides() { n=$(grep -c "guide on the player's table" "$out/stdout.txt" 2>/dev/null); echo "${n:-0}"; }
while kill -0 $game 2>/dev/null && [ "$(guides)" -lt 2 ]; do sleep 0.05; done
sleep 1
win=$(timeout 10 xdotool search --onlyvisible --name "Mould Rush" 2>/dev/null | head -1)
# press "X Y" LINE: a real press and release at (X, Y) of the window until LINE shows in the transcript.
press() {
  for try in 1 2 3; do
    timeout 10 xdotool mousemove --window "$win" $1 sleep 0.05 mousedown 1 sleep 0.05 mouseup 1 ||
      { echo "driver: xdotool failed"; return 1; }
    for i in $(seq 60); do
      grep -q "$2" "$out/stdout.txt" && { echo "driver: pressed ($1): $2"; return 0; }
      sleep 0.05
    done
  done
  echo "driver: three presses at ($1) did not bring \"$2\""
  return 1
}
if [ -z "$win" ]; then
  echo "driver: no game window"
elif press "$gear" "settings: open" && sleep 0.7 && press "$music" "settings: music off"; then
  sleep 1
  press "$close" "settings: close"
fi
wait $game
echo "driver: game exited with $?"
)sh";

struct Event {
    std::string what;  // transcript text
    std::string clip;  // the clip whose start is looked for
    double t = 0;      // game seconds
    double at = 0;     // recording seconds
};

// The clips a line's event starts (most lines start none).
std::vector<const char*> ClipsOf(const std::string& text) {
    auto is = [&](const char* prefix) { return text.rfind(prefix, 0) == 0; };
    if (is("set: ")) return {"PartSet"};
    if (is("wrong: ")) return {"PartWrong"};
    if (is("miss: ")) return {"PartMiss"};
    if (is("mould: ") || is("guide: done")) return {"MouldComplete"};
    if (is("next: ") || is("settings: music ")) return {"Button1"};
    if (is("settings: open")) return {"Button1", "PanelOpen"};  // the gear's click, the panel's sound
    if (is("settings: close")) return {"Button1", "PanelClose"};
    if (is("countdown: start")) return {"CountdownStart"};
    if (is("countdown: time up")) return {"TimeUp"};
    return {};
}

TEST(E2EAudio, AWindowedMatchSoundsAsItsTranscriptSays) {
#if defined(__SANITIZE_ADDRESS__)
    // The game's side passes under them too, but the matched filters over the whole recording take minutes
    // there, close to the suite's time limit for one test; the windowed runs of E2ETest cover the game.
    GTEST_SKIP() << "the recording's analysis is measured on the optimised build (under the sanitizers it takes "
                    "minutes)";
#endif
    if (!e2e::OnPath("xvfb-run") || !e2e::OnPath("xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool on the PATH (scripts/setup installs them)";
    // The suite's shared data folder would take precedence over --data-dir.
    unsetenv("MOULDRUSH_DATA_DIR");
    const fs::path dir = e2e::RunDir("audio");
    std::cout << "[ e2e      ] run folder: " << dir.string() << "\n";
    eng::Paths::SetDataDir((dir / "data").string());
    eng::StoredSettings::Reload();
    eng::StoredSettings::SetInt("CurLevel", kLevel);
    ASSERT_TRUE(eng::StoredSettings::Save());

    const fs::path wav = dir / "match.wav";
    std::ofstream(dir / "alsoft.conf") << "[general]\ndrivers=wave\nfrequency=" << kRate
                                       << "\nchannels=stereo\nsample-type=int16\ndither=false\n[wave]\nfile="
                                       << wav.string() << "\n";
    std::ofstream(dir / "driver.sh") << kDriver;
    auto xy = [](const int (&p)[2]) { return std::to_string(p[0]) + " " + std::to_string(p[1]); };
    // A whole level of 55 s with its guide and results, the tap on next, the panel held open for a few
    // seconds (the game's --seconds do not run while it holds the match) and most of the next guide.
    const std::vector<std::string> argv = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh",
                                           (dir / "driver.sh").string(), dir.string(), xy(kGear), xy(kMusicSwitch),
                                           xy(kClose), MR_EXE, "--autoplay", "--seed", "7", "--seconds", "76",
                                           "--data-dir", (dir / "data").string()};
    e2e::Spawn spawn;
    spawn.argv = argv;
    spawn.out = dir / "driver.txt";
    spawn.env = {{"ALSOFT_CONF", (dir / "alsoft.conf").string()},
                 {"MOULDRUSH_AUDIO", "auto"},
                 {"MOULDRUSH_TRANSCRIPT_CLOCK", "audio"}};
    const e2e::Exit exit = e2e::RunProcess(spawn);
    const std::string transcript = ReadText(dir / "stdout.txt"), log = ReadText(dir / "log.txt"),
                      driver = ReadText(dir / "driver.txt");
    const std::string describe =
        "--- driver ---\n" + driver + "--- transcript ---\n" + transcript + "--- log ---\n" + log;
    ASSERT_TRUE(exit.finished) << exit.error << "\n" << describe;
    ASSERT_EQ(exit.code, 0) << describe;
    if (log.find("no window could be opened") != std::string::npos) GTEST_SKIP() << "no window\n" << describe;
    ASSERT_NE(driver.find("driver: game exited with 0"), std::string::npos) << describe;
    ASSERT_NE(log.find("Audio: playing through"), std::string::npos) << "the wave writer did not open\n" << describe;
    EXPECT_EQ(log.find("audio listeners are active"), std::string::npos) << "more than one listener\n" << log;

    Recording rec;
    std::string err;
    ASSERT_TRUE(ReadWav16(wav, rec, err)) << err;
    ASSERT_EQ(rec.rate, kRate);
    ASSERT_GT(rec.Seconds(), 60.0) << "the writer wrote the whole run";

    const std::vector<Line> lines = Lines(transcript);
    const Line* opened = First(lines, "match: level " + std::to_string(kLevel));
    const Line* next = First(lines, "next: level");
    const Line* panel = First(lines, "settings: open");
    const Line* muted = First(lines, "music: off");
    ASSERT_TRUE(opened && next) << describe;
    ASSERT_TRUE(panel) << "the gear's press did not open the settings panel\n" << describe;
    ASSERT_TRUE(muted) << "the music switch's press did not reach the game\n" << describe;
    ASSERT_TRUE(First(lines, "settings: close")) << describe;
    ASSERT_TRUE(next->audio && muted->audio) << "the lines carry no device clock\n" << describe;
    ASSERT_GT(*muted->audio, *next->audio) << "the switch was pressed before the second guide\n" << describe;
    // Once the device is open every line carries its clock, in order.
    {
        std::optional<double> last;
        for (const Line& l : lines) {
            if (last) {
                ASSERT_TRUE(l.audio) << "\"" << l.text << "\" has no device clock\n" << describe;
                ASSERT_GE(*l.audio, *last) << "\"" << l.text << "\"";
            }
            if (l.audio) last = l.audio;
        }
    }
    std::cout << "[ e2e      ] the panel held the match for "
              << *First(lines, "settings: close")->audio - *panel->audio << " s of the recording\n";

    // The music's start in the recording: the loop's phase that best explains a stretch at full volume.
    const std::vector<float> loop = Clip("BackgroundMusic");
    ASSERT_FALSE(loop.empty());
    // The voice starts where the game clock says the track is, so its phase may be any of the loop's: a
    // coarse search over the whole loop on a short stretch, then a fine one around the best.
    long start = 0;
    double bestGain = -1;
    const long period = long(loop.size());
    for (long s = 0; s < period; s += 2) {
        const double g = MusicGain(rec.mono, loop, s, long(3.0 * kRate), long(0.5 * kRate));
        if (g > bestGain) bestGain = g, start = s;
    }
    for (long s = start - 2; s <= start + 2; ++s) {
        const double g = MusicGain(rec.mono, loop, s, long(3.0 * kRate), long(1.0 * kRate));
        if (g > bestGain) bestGain = g, start = s;
    }
    const double nominal = MusicGain(rec.mono, loop, start, long(2.0 * kRate), long(4.0 * kRate));
    std::cout << "[ e2e      ] music loop phase 0 at sample " << start << ", gain " << nominal << "\n";
    ASSERT_GT(nominal, 0.1) << "the music is not in the recording";

    // 1. The music through the first match, guide to next button, window by window (a quarter second). The
    // device opened in the frame of the first "match:" line, with the music: the recording's start.
    const long win = kRate / 4;
    int windows = 0, heard = 0;
    for (long n = long((opened->audio ? *opened->audio : 0.0) * kRate); n + win <= long(*next->audio * kRate);
         n += win, ++windows)
        heard += MusicGain(rec.mono, loop, start, n, win) > kMusicLevel ? 1 : 0;
    std::cout << "[ e2e      ] music heard in " << heard << " of " << windows << " windows\n";
    ASSERT_GT(windows, 200);
    EXPECT_GE(heard, 0.9 * windows) << "the music is missing from much of the match";

    // 2. Every event's onset near its line's place in the recording.
    std::vector<Event> events;
    const Line* timeUp = First(lines, "countdown: time up");
    const Line* nextGuide = First(lines, "match: level " + std::to_string(kLevel + 1));
    for (const Line& l : lines) {
        if (!l.audio) continue;
        // What happens on the tables after the time is up (an opponent's last landing, the player's held part
        // let go as the match ends) falls under the whistle and the results fanfare, which are meant to cover
        // it, and is not looked for (lines between the time-up line and the next level's guide).
        const bool late = timeUp && &l > timeUp && (!nextGuide || &l < nextGuide) &&
                          l.text.find(": table ") != std::string::npos;
        if (!late)
            for (const char* clip : ClipsOf(l.text)) events.push_back({l.text, clip, l.t, *l.audio});
        // The last five seconds tick on the seconds before the time is up (each second of the countdown lasts
        // at least a second and at most a frame more).
        if (&l == timeUp)
            for (int k = 5; k >= 1; --k) {
                const double t = l.t - k * 1.01;
                events.push_back({"tick " + std::to_string(k), "CountdownTick", t, AudioAt(lines, t)});
            }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    // The music is mostly low and every effect has its attack in the highs, so the search runs on the first
    // difference of both the recording and the clips (a gentle high-pass). Each onset serves one event,
    // except that one clip started by two tables within one mixing period of the device makes one onset in
    // the mix (voices start at a period's edge), which both share. An opponent's sound is placed at its table,
    // to one side: it is looked for in the side signal too, where everything flat (the music, the player's
    // own clicks) and everything in the middle cancels out.
    const std::vector<float> bright = Difference(rec.mono), brightSide = Difference(rec.side);
    std::map<std::string, std::vector<float>> clips;
    for (const Event& e : events)
        if (!clips.count(e.clip)) clips[e.clip] = Difference(Clip(e.clip));
    std::vector<size_t> checked;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].at + 0.5 < rec.Seconds()) checked.push_back(i);  // the run's end is cut off
    std::vector<std::optional<Onset>> found(events.size());
    std::map<std::string, std::vector<double>> usedOnsets;
    for (size_t i : checked) {
        const Event& e = events[i];
        std::vector<Onset> peaks =
            Peaks(bright, rec.rate, clips[e.clip], e.at - kOnsetSlack, e.at + kOnsetSlack, kMinCorrelation);
        if (e.what.find("(opponent ") != std::string::npos)
            for (const Onset& o : Peaks(brightSide, rec.rate, clips[e.clip], e.at - kOnsetSlack, e.at + kOnsetSlack,
                                        kMinCorrelation, true))
                peaks.push_back(o);
        const auto& used = usedOnsets[e.clip];
        std::optional<Onset> best;
        for (const Onset& o : peaks)
            if (std::none_of(used.begin(), used.end(), [&](double u) { return std::fabs(u - o.at) < 1e-6; }) &&
                (!best || std::fabs(o.at - e.at) < std::fabs(best->at - e.at)))
                best = o;
        if (!best)
            for (size_t j : checked)  // the same clip from another table within one mixing period
                if (j < i && found[j] && events[j].clip == e.clip && std::fabs(events[j].at - e.at) < kOnePeriod)
                    best = found[j];
        if (!best) continue;
        found[i] = best;
        usedOnsets[e.clip].push_back(best->at);
    }

    // The filter is specific: where no clip starts (away from every event and its clip's length), no
    // clip of the four checked kinds reaches the threshold, so a heard onset is that event's sound.
    for (const char* clip : {"PartSet", "PartWrong", "MouldComplete", "Button1"}) {
        if (!clips.count(clip)) continue;
        double worst = 0;
        int probes = 0;
        for (double t = 1.0; t + 1.0 < rec.Seconds(); t += 0.37) {
            bool quiet = true;
            for (size_t i = 0; i < events.size() && quiet; ++i) {
                const double d = t - (found[i] ? found[i]->at : events[i].at);
                quiet = d < -0.5 || d > double(clips[events[i].clip].size()) / kRate + 0.3;
            }
            if (!quiet) continue;
            ++probes;
            for (const Onset& o : Peaks(bright, rec.rate, clips[clip], t - kOnsetSlack, t + kOnsetSlack, 0.0))
                worst = std::max(worst, o.correlation);
        }
        std::cout << "[ e2e      ] " << clip << " where nothing starts: best correlation " << worst << " in " << probes
                  << " probes\n";
        EXPECT_LT(worst, kMinCorrelation) << clip << ": the filter finds it where it is not";
    }
    std::map<std::string, std::pair<int, int>> heardOf;  // clip and table: events, heard
    std::vector<double> errors;
    // The player's own sounds must all be heard. The soft ones (an opponent's, 15 m away and to one side, and
    // the player's quiet missed-drop thud) can be masked now and then by a loud sound of the player's starting
    // in the same few milliseconds; one in twenty of them may go unheard, and each is named.
    std::string missedStrict, missedSoft;
    int softChecked = 0, softMissed = 0;
    for (size_t i : checked) {
        const Event& e = events[i];
        const bool opponent = e.what.find("(opponent ") != std::string::npos;
        const bool soft = opponent || std::string(e.clip) == "PartMiss";
        softChecked += soft ? 1 : 0;
        const std::string kind = e.clip + (e.what.find("table 1") != std::string::npos   ? " (opponent A)"
                                           : e.what.find("table 2") != std::string::npos ? " (opponent B)"
                                                                                         : "");
        auto& [n, ok] = heardOf[kind];
        ++n;
        if (found[i]) {
            ++ok;
            errors.push_back(found[i]->at - e.at);
        } else {
            softMissed += soft ? 1 : 0;
            std::string& missed = soft ? missedSoft : missedStrict;
            missed += "  " + e.clip + " for \"" + e.what + "\" at " + std::to_string(e.at) + " s of the recording";
            // Where it was heard instead, if near: too late or early, or too faint under other sounds.
            std::optional<Onset> near;
            for (const Onset& o : Peaks(bright, rec.rate, clips[e.clip], e.at - 0.5, e.at + 0.5, 0.1))
                if (!near || std::fabs(o.at - e.at) < std::fabs(near->at - e.at)) near = o;
            if (near)
                missed += " (nearest onset " + std::to_string(near->at - e.at) + " s from it, correlation " +
                          std::to_string(near->correlation) + ")";
            missed += "\n";
        }
    }
    for (const auto& [kind, c] : heardOf)
        std::cout << "[ e2e      ] " << kind << ": " << c.second << " of " << c.first << " heard\n";
    EXPECT_EQ(missedStrict, "") << "events whose sound did not start within " << kOnsetSlack << " s of their line";
    if (!missedSoft.empty()) std::cout << "[ e2e      ] soft sounds not heard:\n" << missedSoft;
    EXPECT_LE(softMissed, std::max(1, softChecked / 20))
        << "soft sounds (the opponents', the missed drop) not heard within " << kOnsetSlack << " s of their line:\n"
        << missedSoft;
    for (const char* c : {"PartSet", "PartWrong", "MouldComplete", "Button1", "PanelOpen", "PanelClose"}) {
        int n = 0;
        for (const auto& [kind, k] : heardOf) n += kind.rfind(c, 0) == 0 ? k.first : 0;
        EXPECT_GT(n, 0) << "the run had no " << c << " event to check\n" << describe;
    }
    std::sort(errors.begin(), errors.end());
    if (!errors.empty())
        std::cout << "[ e2e      ] " << errors.size() << " onsets, from their line's device clock: median "
                  << errors[errors.size() / 2] << " s, range " << errors.front() << " .. " << errors.back() << " s\n";
    {
        // What the game clock alone would have said before the panel held the match: how far it fell behind.
        const Line* first = nullptr;
        double behind = 0;
        for (const Line& l : lines)
            if (l.audio && *l.audio < *panel->audio) {
                if (!first) first = &l;
                behind = std::max(behind, (*l.audio - *first->audio) - (l.t - first->t));
            }
        std::cout << "[ e2e      ] the game clock fell behind the device's by up to " << behind
                  << " s before the panel\n";
    }

    // 3. Nothing clips.
    EXPECT_EQ(rec.fullScale, 0) << "samples at full scale; the loudest is " << rec.peak;
    std::cout << "[ e2e      ] loudest sample " << rec.peak << " of 32767\n";

    // 4. The music switch pressed on the panel: the music gone within half a second, the effects still heard.
    // Measured below the effects' range (the same filter on both sides keeps the projection exact), so loud
    // clicks and chimes after the switch do not pass for music.
    const std::vector<float> lowRec = LowPass(rec.mono), lowLoop = LowPass(loop, true);
    const double lowNominal = MusicGain(lowRec, lowLoop, start, long(2.0 * kRate), long(4.0 * kRate));
    const long from = long((*muted->audio + kMuteWithin) * kRate);
    double loudest = 0;
    for (long n = from; n + win <= long(rec.mono.size()); n += win)
        loudest = std::max(loudest, std::fabs(MusicGain(lowRec, lowLoop, start, n, win)));
    std::cout << "[ e2e      ] after the switch the music's gain is at most " << loudest / lowNominal
              << " of what it was\n";
    EXPECT_LT(loudest, kSilenced * lowNominal) << "the music still plays " << kMuteWithin << " s after the switch";
    // Before the switch it was there, by the same measure, also while the panel held the match.
    EXPECT_GT(MusicGain(lowRec, lowLoop, start, long((*muted->audio - 1.0) * kRate), kRate), 0.5 * lowNominal)
        << "the music was already silent before the switch";
    const long held = long((*muted->audio - *panel->audio) * kRate);
    EXPECT_GT(MusicGain(lowRec, lowLoop, start, long(*panel->audio * kRate), held), 0.5 * lowNominal)
        << "the music stopped when the panel opened";
    std::map<std::string, int> after;
    for (size_t i : checked)
        if (events[i].at > *muted->audio + kMuteWithin && found[i]) ++after[events[i].clip];
    std::string afterList;
    for (const auto& [clip, n] : after) afterList += " " + clip + " x" + std::to_string(n);
    std::cout << "[ e2e      ] heard after the switch:" << afterList << "\n";
    EXPECT_GT(after["PanelClose"], 0) << "the panel's closing was not heard after the switch\n" << describe;
    EXPECT_GT(after["PartSet"], 0) << "no part landing heard after the switch\n" << describe;
}

}  // namespace
