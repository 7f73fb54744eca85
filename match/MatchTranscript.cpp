// The match transcript: stamped lines kept for tests and handed to sinks such as the headless console.
#include "match/MatchTranscript.h"

#include <cstdio>
#include <utility>

#include "platform/core/Time.h"

namespace {
// Keeps one process-wide state of kept lines, sinks and an optional second clock, and builds every
// transcript line from it. Write does the work: it gives up early when nobody listens, stamps the
// event with the game time, adds the second clock's reading, keeps the line if recording is on,
// and then calls the sinks in the order they were added.
struct State {
    bool recording = false;
    std::vector<std::string> lines;
    std::vector<std::pair<int, MatchTranscript::Sink>> sinks;
    int nextId = 0;
    std::string clockName;
    std::function<double()> clock;
};
// Built on the first call, so a static initializer in another source file can use the transcript
// safely whatever the initialization order.
State& S() {
    static State s;
    return s;
}
}  // namespace

std::string MatchTranscript::Stamp(double gameSeconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%8.2f", gameSeconds);
    return buf;
}

bool MatchTranscript::Active() { return S().recording || !S().sinks.empty(); }

void MatchTranscript::Write(const std::string& event) {
    State& s = S();
    if (!Active()) return;
    std::string line = Stamp(eng::Time::timeAsDouble()) + " " + event;
    if (s.clock) {
        // A negative reading leaves the line with its game stamp alone.
        if (const double t = s.clock(); t >= 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.4f", t);
            line += "  [" + s.clockName + " " + buf + "]";
        }
    }
    if (s.recording) s.lines.push_back(line);
    auto sinks = s.sinks;  // a sink may remove itself
    for (auto& [id, sink] : sinks)
        if (sink) sink(line);
}

void MatchTranscript::SetSecondClock(std::string name, std::function<double()> clock) {
    S().clockName = std::move(name);
    S().clock = std::move(clock);
}

// Switching off keeps the lines written so far; they stay until Clear.
void MatchTranscript::SetRecording(bool on) { S().recording = on; }
const std::vector<std::string>& MatchTranscript::Lines() { return S().lines; }

std::string MatchTranscript::Text() {
    std::string out;
    for (const auto& l : S().lines) out += l + "\n";
    return out;
}

void MatchTranscript::Clear() { S().lines.clear(); }

int MatchTranscript::AddSink(Sink sink) {
    // Ids start at 1 and are not reused after a removal, so an old id cannot hit a newer sink.
    int id = ++S().nextId;
    S().sinks.emplace_back(id, std::move(sink));
    return id;
}

void MatchTranscript::RemoveSink(int id) {
    auto& v = S().sinks;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->first == id) {
            v.erase(it);
            return;
        }
}

std::string MatchTranscript::TableName(std::int32_t groupId) {
    switch (groupId) {
        case 0: return "player";
        case 1: return "opponent A";
        case 2: return "opponent B";
        default: return "group " + std::to_string(groupId);
    }
}
