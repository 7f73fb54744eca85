// The engine's social service (leaderboards, achievements, sign-in), local form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

/// Not signed in unless configured: by Configure, or else by "<persistent data>/social.json" holding
/// {"signIn": true, "userName": "..."}. Callbacks run at once on the calling thread. Reports made while
/// signed in are kept for the run and appended to "<persistent data>/social_reports.jsonl"; reports made
/// while signed out are refused (callback false). The screens cannot be shown on desktop: asking for one
/// logs it and counts it.
class SocialService {
public:
    static void Authenticate(std::function<void(bool)> callback = {});
    static bool IsAuthenticated();
    /// "" while signed out.
    static std::string LocalUserName();
    /// Overrides the file: whether sign-in succeeds, and the player's name.
    static void Configure(bool signInAvailable, const std::string& userName = "Player");

    static void ReportScore(std::int64_t score, const std::string& boardId, std::function<void(bool)> callback = {});
    /// `progress` in percent (0..100).
    static void ReportProgress(const std::string& achievementId, double progress,
                               std::function<void(bool)> callback = {});
    static void ShowLeaderboardUI();
    static void ShowAchievementsUI();

    /// Scores reported to a board this run, in order.
    static std::vector<std::int64_t> Scores(const std::string& boardId);
    /// Last progress reported for an achievement, or -1.
    static double Progress(const std::string& achievementId);
    static int LeaderboardScreensShown();
    static int AchievementScreensShown();
    /// Signed out, unconfigured, nothing reported (tests).
    static void Reset();

    static constexpr const char* kConfigFileName = "social.json";
    static constexpr const char* kReportFileName = "social_reports.jsonl";
};

}  // namespace eng
