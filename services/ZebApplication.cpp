// The service facade's shared state, its operations built on other operations, and the native replies.
#include "services/ZebApplication.h"

#include <cstring>
#include <vector>

#include <stb_image_write.h>

#include "platform/audio/AudioListener.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Settings.h"
#include "platform/kit/EngineAnalytics.h"
#include "platform/kit/RemoteSettings.h"
#include "platform/kit/SocialService.h"
#include "platform/render/RenderTexture.h"
#include "services/ZebClock.h"

using namespace eng;

namespace {
// The installer is built on the first call, so it can be set even while globals of other source
// files are still being initialised.
std::function<void(GameObject&)>& SoundInstaller() {
    static std::function<void(GameObject&)> installer;
    return installer;
}
// Kept per process, not per object, so creating the facade again does not repeat the warning.
bool gWarnedNoSound = false;
}  // namespace

// Must run before the facade's Awake, which reads the installer once. Setting it later does not
// add players to an object that is already awake, and setting an empty function puts the warning
// path back in force.
void ZebApplication::SetSoundPlayerInstaller(std::function<void(GameObject&)> installer) {
    SoundInstaller() = std::move(installer);
}

// Handlers are registered here, before Awake gives the object the name that replies are addressed
// to. Each one captures this, so none may be called after the object is gone.
ZebApplication::ZebApplication() {
    // Replies are looked up by name, so every handler is registered under its operation's name.
    RegisterMessage("callback_bannerWasClicked", [this](const std::string& a) { callback_bannerWasClicked(a); });
    RegisterMessage("callback_didCompleteAdWithTag",
                    [this](const std::string& a) { callback_didCompleteAdWithTag(a); });
    RegisterMessage("callback_didFailToCompleteAdWithTag",
                    [this](const std::string& a) { callback_didFailToCompleteAdWithTag(a); });
    RegisterMessage("callback_didShowAdWithTag", [this](const std::string& a) { callback_didShowAdWithTag(a); });
    RegisterMessage("callback_didHideAdWithTag", [this](const std::string& a) { callback_didHideAdWithTag(a); });
    RegisterMessage("callback_didClickAdWithTag", [this](const std::string& a) { callback_didClickAdWithTag(a); });
    RegisterMessage("callback_fbShareResult", [this](const std::string& a) { callback_fbShareResult(a); });
    RegisterMessage("callback_registerNotificationResult",
                    [this](const std::string& a) { callback_registerNotificationResult(a); });
    // The target takes no argument, so the text of the message is dropped here.
    RegisterMessage("callback_registerNotification_launch",
                    [this](const std::string&) { callback_registerNotification_launch(); });
    RegisterMessage("callback_completeFacebookLogin",
                    [this](const std::string& a) { callback_completeFacebookLogin(a); });
    RegisterMessage("callback_failedFacebookLogin", [this](const std::string&) { callback_failedFacebookLogin(); });
    RegisterMessage("callback_didInstallShortcut", [this](const std::string&) { callback_didInstallShortcut(); });
}

ZebApplication::~ZebApplication() = default;

void ZebApplication::Awake() {
    // Native replies are addressed to this name, so an object left unnamed would not receive them.
    gameObject()->SetName(kObjectName);
    // An empty std::function tests false; calling one would throw std::bad_function_call.
    if (SoundInstaller()) {
        SoundInstaller()(*gameObject());
    } else if (!gWarnedNoSound) {
        gWarnedNoSound = true;
        Log::Warning("ZebApplication: no sound players installed, the facade object has none");
    }
    // The remote values are copied into two public fields. A later change in the remote settings
    // shows up there after another InitRemoteSetting call.
    InitRemoteSetting();
    SceneManager::DontDestroyOnLoad(gameObject());
}

// A missing key reads as 0, so ads are on by default. Any non-zero value counts as off, although
// the setter writes just 1 or 0.
bool ZebApplication::AdsDisable() const { return StoredSettings::GetInt(kAdsDisableKey, 0) != 0; }

void ZebApplication::SetAdsDisable(bool disable) {
    StoredSettings::SetInt(kAdsDisableKey, disable ? 1 : 0);
    StoredSettings::Save();
}

// The defaults lean opposite ways: without remote values banners stay off while ads in general
// stay on. Neither field takes AdsDisable into account, so callers have to check that switch
// separately.
void ZebApplication::InitRemoteSetting() {
    CanShowBannerRemote = RemoteSettings::GetBool("EnableBanner", false);
    CanAdsByRemote = RemoteSettings::GetBool("CanAdsByRemote", true);
}

// The switch is stored before the banner goes, so an implementation of HideBanner that reads
// AdsDisable already sees true. A full-screen ad that is already showing is not closed here.
void ZebApplication::DisableAds() {
    SetAdsDisable(true);
    HideBanner();
}

// ---- base behaviour of the optional operations ---------------------------------------------------

bool ZebApplication::IsNativeAdAvailable() { return true; }
std::string ZebApplication::LoadNativeAdInfo() { return std::string(); }
void ZebApplication::ClickNativeAd(const std::string&) {}
void ZebApplication::ShowGifAds(int, int, int, float) {}
void ZebApplication::HideGifAds() {}

// An implementation that overrides the two-string Share hides this overload and the picture ones
// for calls made through its own type. Call through ZebApplication, or add a using-declaration
// there.
void ZebApplication::Share(const std::string& imagePath) { Share(std::string(), imagePath); }

// The file is written while the argument is evaluated, so a ZebShareError leaves before the
// virtual Share is entered.
void ZebApplication::Share(const std::string& text, const RenderTexture& image) {
    Share(text, WriteShareImage(image));
}

void ZebApplication::Share(const RenderTexture& image) { Share(std::string(), image); }

// If writing the picture throws, the callback is dropped without being run, so the caller has to
// treat the exception as the result.
void ZebApplication::FBShareImage(const std::string& hashTag, const RenderTexture& image,
                                  ShareCallback shareCallback) {
    FBShareImage(hashTag, WriteShareImage(image), std::move(shareCallback));
}

// Empty bodies make these operations optional: an implementation overrides the ones it supports,
// and calls to the rest vanish without a log line.
void ZebApplication::UmengLevelStart(const std::string&) {}
void ZebApplication::UmengLevelFail(const std::string&) {}
void ZebApplication::UmengLevelFail(const std::string&, int) {}
void ZebApplication::UmengLevelFinish(const std::string&) {}
void ZebApplication::UmengLevelFinish(const std::string&, int) {}
void ZebApplication::UmengSetUserLevel(int) {}
void ZebApplication::GameLoad(const std::string&) {}
void ZebApplication::HeEventTrack(const std::string&, const ParamMap*) {}
void ZebApplication::ReYunTrackEvent(const std::string&) {}

bool ZebApplication::IsNeedShowMoreGame() { return false; }
void ZebApplication::MoreGameClick() {}
bool ZebApplication::IsInstallShortcut() { return true; }
void ZebApplication::InstallShortcut() {}
void ZebApplication::OnMiniMoreGameClick(const std::string& url) { Log::Info("OnMiniMoreGameClick:" + url); }
bool ZebApplication::IsNeedShowPrivacy() { return false; }
bool ZebApplication::IsNeedShowFeedBack() { return false; }
void ZebApplication::ShowPrivacy(PrivacyType) {}
// -1 lies below any real version number, so a check for "at least N" fails where this is not
// overridden.
int ZebApplication::GetSystemVersion() { return -1; }

// ---- two-sink analytics --------------------------------------------------------------------------

void ZebApplication::OstraAnalyticsCustom(const std::string& eventName, const ParamMap* parameters) {
    // A null map must not be dereferenced, so it selects the name-only overload of the engine's
    // service.
    if (parameters)
        EngineAnalytics::CustomEvent(eventName, *parameters);
    else
        EngineAnalytics::CustomEvent(eventName);
    // The pointer is passed on as it came, so the implementation can still tell a null map from an
    // empty one.
    AnalyticsCustom(eventName, parameters);
}

void ZebApplication::OstraAnalyticsCustom(const std::string& eventName, const std::string& key,
                                          const AnyValue& value) {
    // The map lives until this call returns, so an implementation of AnalyticsCustom must not keep
    // the pointer for later.
    const ParamMap map{{key, value}};
    OstraAnalyticsCustom(eventName, &map);
}

void ZebApplication::OstraAnalyticsCustom(const std::string& eventName) { OstraAnalyticsCustom(eventName, nullptr); }

// ---- leaderboards and sign-in through the engine's social service -------------------------------

bool ZebApplication::leaderboardSupported() { return false; }
void ZebApplication::LoginLeaderboard() {}

void ZebApplication::ReportScoreToLeaderboard(std::int64_t score, const std::string& boardId) {
    // The support check comes first, so where it is false the social service is not touched. In
    // either refused case the score is dropped silently and is not queued for a later sign-in.
    if (leaderboardSupported() && SocialService::IsAuthenticated()) SocialService::ReportScore(score, boardId);
}

// False means that no window was opened, which lets the caller offer Login instead.
bool ZebApplication::ShowLeaderboard() {
    if (!leaderboardSupported() || !SocialService::IsAuthenticated()) return false;
    SocialService::ShowLeaderboardUI();
    return true;
}

bool ZebApplication::ShowAchievements() {
    if (!leaderboardSupported() || !SocialService::IsAuthenticated()) return false;
    SocialService::ShowAchievementsUI();
    return true;
}

// The id goes first in the service call and the score becomes a double, exact up to 2^53. True
// means the request was handed over, not that it was accepted: the outcome goes to an empty
// callback.
bool ZebApplication::ReportAchievement(std::int64_t score, const std::string& boardId) {
    if (!leaderboardSupported() || !SocialService::IsAuthenticated()) return false;
    SocialService::ReportProgress(boardId, static_cast<double>(score), [](bool) {});
    return true;
}

// The outcome is ignored here. The leaderboard operations ask IsAuthenticated afresh on each call,
// so they pick up a successful sign-in by themselves.
void ZebApplication::Login() {
    SocialService::Authenticate([](bool) {});
}

// ---- local reminders -----------------------------------------------------------------------------

std::string ZebApplication::getRandomString(const std::string& message) {
    static const std::string kSeparator = "|||";
    std::vector<std::string> pieces;
    std::size_t from = 0;
    // Cuts left to right: "a|||b|||c" gives "a", "b" and "c". Empty pieces are kept, so "Hi|||"
    // gives "Hi" and "", and the empty text can be picked.
    for (;;) {
        const std::size_t at = message.find(kSeparator, from);
        if (at == std::string::npos) {
            // When the message ends in a separator, from equals its length. substr accepts that
            // position and returns an empty string.
            pieces.push_back(message.substr(from));
            break;
        }
        pieces.push_back(message.substr(from, at - from));
        from = at + kSeparator.size();
    }
    // Returning early leaves the random stream untouched for a message without alternatives.
    if (pieces.size() == 1) return pieces.front();
    // Relies on the upper bound being exclusive: with three pieces, Range(0, 3) has to yield 0, 1
    // or 2 to stay inside the vector.
    return pieces[static_cast<std::size_t>(Random::Range(0, static_cast<int>(pieces.size())))];
}

// Schedules through the virtual AddLocalNotification and does not clear reminders added earlier. A
// caller that wants a fresh set has to call ClearAllLocalNotifications first.
void ZebApplication::AddCommonLocalNotifications(const std::string& morrowMsg, const std::string& day357Msg,
                                                 const std::string& day468Msg) {
    // The clock is read once, so the hour checks and all seven waits refer to the same moment.
    const ZebLocalDateTime now = ZebClock::Now();
    const int h = now.hour;
    // Waits are real seconds between local calendar times: across a daylight-saving change a reminder still
    // comes at its hour on the clock.
    auto waitUntil = [&now](const ZebLocalDateTime& target) {
        // The longest wait is about seven and a half days, some 650,000 seconds, and a float holds
        // whole seconds exactly up to 16,777,216.
        return static_cast<float>(target.ElapsedSecondsSince(now));
    };

    // The first reminder normally comes at the same clock time tomorrow, but is kept out of the
    // hours from 23:00 to 06:00. At 02:30 it moves to 22:00 today, 19.5 hours away; at 23:30 it
    // moves to 22:00 tomorrow, 22.5 hours away.
    float first = waitUntil(now.AddDays(1));
    if (h < 6)
        first = waitUntil(now.AtTime(22, 0));
    else if (h == 23)
        first = waitUntil(now.AtTime(22, 0).AddDays(1));
    AddLocalNotification(getRandomString(morrowMsg), first);

    // Before 06:00 the night still belongs to yesterday, so "day k" is k days ahead instead of k + 1.
    const int shift = h < 6 ? 0 : 1;
    // On a Monday at 10:00 the shift is 1, so k = 1 lands on Wednesday, the day after the first
    // reminder. At 02:00 the shift is 0 and k = 1 lands on Tuesday, following a first reminder on
    // Monday evening.
    for (int k : {1, 3, 5})
        AddLocalNotification(getRandomString(day357Msg), waitUntil(now.AtTime(12, 15).AddDays(k + shift)));
    // The even days fill the gaps left by the odd ones, so together with the first reminder there
    // is one a day for seven days.
    for (int k : {2, 4, 6})
        AddLocalNotification(getRandomString(day468Msg), waitUntil(now.AtTime(18, 15).AddDays(k + shift)));
}

// ---- native replies ------------------------------------------------------------------------------

void ZebApplication::callback_bannerWasClicked(const std::string& tag) {
    // The tag goes to the log and no further; subscribers are not told which banner it was.
    Log::Info("NAV-callback_bannerWasClicked" + tag);
    onBannerWasClicked.Invoke();
}

void ZebApplication::callback_didCompleteAdWithTag(const std::string& tag) {
    Log::Info("NAV-callback_didCompleteAdWithTag" + tag);
    // Set before the event is raised, so a handler that reads HasGettedADRewards already sees
    // true.
    mHasGettedADRewards = true;
    onDidCompleteAdRewards.Invoke();
}

void ZebApplication::callback_didFailToCompleteAdWithTag(const std::string& tag) {
    Log::Info("NAV-callback_didFailToCompleteAdWithTag" + tag);
    mHasGettedADRewards = false;
    onDidCompleteAdRewardsFailed.Invoke();
}

void ZebApplication::callback_didShowAdWithTag(const std::string& tag) {
    Log::Info("NAV-callback_didShowAdWithTag" + tag);
    // Clears the result of the previous ad, so an ad closed early does not appear to have earned
    // the earlier reward.
    mHasGettedADRewards = false;
    AudioListener::SetVolume(0.0f);
    onDidShowAd.Invoke();
}

void ZebApplication::callback_didHideAdWithTag(const std::string& tag) {
    Log::Info("NAV-callback_didHideAdWithTag" + tag);
    // The volume returns to full, not to the level it had before the ad. The reward flag is left
    // alone, so onDidHideAd handlers can still read it.
    AudioListener::SetVolume(1.0f);
    onDidHideAd.Invoke();
}

void ZebApplication::callback_didClickAdWithTag(const std::string& tag) {
    Log::Info("NAV-callback_didClickAdWithTag" + tag);
    onADWasClicked.Invoke();
}

void ZebApplication::callback_fbShareResult(const std::string& result) {
    Log::Info("callback_fbShareResult :" + result);
    // The check is needed because calling an empty std::function throws. The receiver stays set
    // afterwards, so a second reply would run it again.
    if (mShareCallback) mShareCallback(result);
}

void ZebApplication::callback_registerNotificationResult(const std::string& result) {
    // Tests whether the key exists, not its value, so a stored refusal (0) also blocks later
    // replies.
    if (StoredSettings::HasKey(kRegNotifyResultKey)) return;
    bool granted;
    // The match is exact: "true" or "1 " returns without storing anything, so a later valid reply
    // still counts.
    if (result == "1")
        granted = true;
    else if (result == "0")
        granted = false;
    else
        return;
    const ParamMap params{{"result", granted}};
    OstraAnalyticsCustom("regNotifyResult", &params);
    // Stored after the event has gone out, so if reporting throws, the key stays absent and the
    // next reply is reported.
    StoredSettings::SetInt(kRegNotifyResultKey, granted ? 1 : 0);
}

// Has no once-per-install check, unlike the result reply: each message sends the event. Both sinks
// receive this exact string, so changing a letter makes it a different event.
void ZebApplication::callback_registerNotification_launch() { OstraAnalyticsCustom("regNotifyLanuch"); }

void ZebApplication::callback_completeFacebookLogin(const std::string& userId) {
    Log::Info("NAV-callback_completeFacebookLogin");
    onFacebookLogin.Invoke(true, userId);
}

void ZebApplication::callback_failedFacebookLogin() {
    Log::Info("NAV-callback_failedFacebookLogin");
    // A failure carries an empty user id, so handlers should test the bool before using the id.
    onFacebookLogin.Invoke(false, "");
}

void ZebApplication::callback_didInstallShortcut() { onInstallShortcutSuccess.Invoke(); }

std::string ZebApplication::ShareImagePath() { return Paths::persistentDataPath() + "/" + kShareImageFile; }

// Checks the size, flips the rows and encodes in memory before touching the disk. A picture that
// fails any of those steps leaves the previously shared file as it was.
std::string ZebApplication::WriteShareImage(const RenderTexture& image) {
    const int w = image.width();
    const int h = image.height();
    // Widened before multiplying, so the byte counts are not computed in int. A 100x50 picture has
    // rows of 400 bytes and 20,000 bytes in total.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // Also guards the row copies below, which would read past the end of a buffer that is too
    // short.
    if (image.pixels.size() != row * static_cast<std::size_t>(h))
        throw ZebShareError("ZebApplication: the picture to share has no pixels (" + std::to_string(w) + "x" +
                            std::to_string(h) + ", " + std::to_string(image.pixels.size()) + " bytes)");
    // PNG rows run top to bottom, the texture's bottom to top.
    std::vector<unsigned char> flipped(image.pixels.size());
    // Row y is taken from row h - 1 - y: with three rows, output rows 0, 1, 2 come from 2, 1, 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(flipped.data() + static_cast<std::size_t>(y) * row,
                    image.pixels.data() + static_cast<std::size_t>(h - 1 - y) * row, row);
    std::string png;
    // Captures nothing, so it converts to the plain function pointer the C library expects; the
    // string travels through ctx. Appending keeps the result right even if the data comes in
    // several pieces.
    auto sink = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    // The encoder returns 0 on failure. Its last argument is the distance between rows in bytes,
    // not pixels.
    if (!stbi_write_png_to_func(sink, &png, w, h, 4, flipped.data(), static_cast<int>(row)) || png.empty())
        throw ZebShareError("ZebApplication: the picture could not be encoded as PNG");
    const std::string path = ShareImagePath();
    std::string error;
    // The directory has to exist before the file can be created in it.
    Paths::EnsureDir(Paths::persistentDataPath());
    if (!WriteFileAtomic(path, png, &error)) throw ZebShareError("ZebApplication: cannot write " + path + ": " + error);
    return path;
}
