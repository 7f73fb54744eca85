// The social service, local form.
#include "platform/kit/SocialService.h"

#include <map>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/kit/detail/JsonLines.h"

namespace eng {

namespace {
// Imitates a sign-in service with scores and achievements, keeping its state in one mutex-guarded
// State for the run. Authenticate asks SignInConfig whether sign-in works and records the outcome,
// which then decides whether ReportScore and ReportProgress accept anything. An accepted report
// goes into memory under the lock and is then appended to the report file after the lock is
// released. Callbacks also run outside the lock.
struct State {
    std::mutex mutex;
    std::optional<bool> configured;  // set by Configure
    std::string configuredName;
    bool authenticated = false;
    std::string userName;
    std::map<std::string, std::vector<std::int64_t>> scores;
    std::map<std::string, double> progress;
    int leaderboardShown = 0;
    int achievementsShown = 0;
};

State& S() {
    static State s;
    return s;
}

/// Whether sign-in works, and the name, from Configure or the file. Caller holds the lock.
std::pair<bool, std::string> SignInConfig(State& s) {
    // A Configure call wins and the file is not opened. Without one the file is read again at each
    // Authenticate, so an edit to it counts from the next sign-in.
    if (s.configured) return {*s.configured, s.configuredName};
    std::string text;
    const std::string path = detail::DataFilePath(SocialService::kConfigFileName);
    if (!ReadFile(path, text)) return {false, ""};
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::Warning("Social: " + path + " is not a JSON object, staying signed out");
        return {false, ""};
    }
    // The kind is tested before get, which would throw on another kind; "signIn": 1 or "signIn":
    // "true" therefore counts as off.
    bool on = j.contains("signIn") && j["signIn"].is_boolean() && j["signIn"].get<bool>();
    std::string name = "Player";
    if (j.contains("userName") && j["userName"].is_string()) name = j["userName"].get<std::string>();
    return {on, name};
}
}  // namespace

void SocialService::Authenticate(std::function<void(bool)> callback) {
    bool ok = false;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        auto [on, name] = SignInConfig(s);
        s.authenticated = on;
        // A refused attempt also clears the name and sign-in left by an earlier successful one.
        s.userName = on ? name : std::string();
        ok = on;
    }
    Log::Info(ok ? "Social: signed in" : "Social: sign-in not available");
    // Called after the block above has released the lock: a callback that asks for LocalUserName
    // locks the same non-recursive mutex and would otherwise deadlock.
    if (callback) callback(ok);
}

bool SocialService::IsAuthenticated() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.authenticated;
}

std::string SocialService::LocalUserName() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.userName;
}

void SocialService::Configure(bool signInAvailable, const std::string& userName) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Leaves the present sign-in as it is; the new answer takes effect at the next Authenticate.
    s.configured = signInAvailable;
    s.configuredName = userName;
}

void SocialService::ReportScore(std::int64_t score, const std::string& boardId, std::function<void(bool)> callback) {
    bool ok = false;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        if (s.authenticated) {
            // Each report is kept, repeated and lower scores included, so reporting 50, 80, 50
            // gives exactly that list from Scores.
            s.scores[boardId].push_back(score);
            ok = true;
        }
    }
    // AppendJsonLine has a lock of its own, so the file work does not hold up readers of this
    // state. The callback's value says whether the report was accepted while signed in; the append
    // does not change it.
    if (ok) {
        nlohmann::ordered_json rec = nlohmann::ordered_json::object();
        rec["kind"] = "score";
        rec["board"] = boardId;
        rec["score"] = score;
        detail::AppendJsonLine(kReportFileName, rec);
    }
    if (callback) callback(ok);
}

void SocialService::ReportProgress(const std::string& achievementId, double progress,
                                   std::function<void(bool)> callback) {
    bool ok = false;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        if (s.authenticated) {
            // Unlike scores, only the latest value stays in memory, even when it is lower than the
            // one before; the file gets a line for each report.
            s.progress[achievementId] = progress;
            ok = true;
        }
    }
    if (ok) {
        nlohmann::ordered_json rec = nlohmann::ordered_json::object();
        rec["kind"] = "achievement";
        rec["id"] = achievementId;
        rec["progress"] = progress;
        detail::AppendJsonLine(kReportFileName, rec);
    }
    if (callback) callback(ok);
}

void SocialService::ShowLeaderboardUI() {
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        ++s.leaderboardShown;
    }
    Log::Info("Social: leaderboard screen requested (none on this platform)");
}

void SocialService::ShowAchievementsUI() {
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        ++s.achievementsShown;
    }
    Log::Info("Social: achievements screen requested (none on this platform)");
}

std::vector<std::int64_t> SocialService::Scores(const std::string& boardId) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.scores.find(boardId);
    return it == s.scores.end() ? std::vector<std::int64_t>{} : it->second;
}

double SocialService::Progress(const std::string& achievementId) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.progress.find(achievementId);
    // -1 lies outside the percent range, which keeps "never reported" apart from a reported 0.
    return it == s.progress.end() ? -1.0 : it->second;
}

int SocialService::LeaderboardScreensShown() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.leaderboardShown;
}

int SocialService::AchievementScreensShown() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.achievementsShown;
}

void SocialService::Reset() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Emptying the optional, rather than setting it to false, lets the config file decide again.
    // Lines already in the report file stay there.
    s.configured.reset();
    s.configuredName.clear();
    s.authenticated = false;
    s.userName.clear();
    s.scores.clear();
    s.progress.clear();
    s.leaderboardShown = 0;
    s.achievementsShown = 0;
}

}  // namespace eng
