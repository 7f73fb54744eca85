// Facade implementation without a native side.
#include "services/ZebApplicationStandaloneImp.h"

#include "platform/core/Log.h"
#include "platform/core/SceneManager.h"
#include "platform/input/Input.h"

using namespace eng;

// Stands in for the native side by writing operations to the log or doing nothing, and by
// answering queries with fixed values. Where a share or Facebook login takes a callback, it is
// called before the method returns, so callers see the whole exchange in one step and need no
// later event. No state is kept between calls. Update is the exception to this pattern: it polls
// the keyboard each frame and, on the press of F5, loads the active scene again by its name.
void ZebApplicationStandaloneImp::Update() {
    if (Input::GetKeyDown(KeyCode::F5)) SceneManager::LoadScene(SceneManager::GetActiveScene().name);
}

void ZebApplicationStandaloneImp::SendEmail(const std::string& subject, const std::string& recipients,
                                            const std::string& emailBody) {
    Log::Info("SendEmail: subject:" + subject + "  recipients:" + recipients + " emailBody:" + emailBody);
}

void ZebApplicationStandaloneImp::QuitApp() { Log::Info("QuitApp"); }
void ZebApplicationStandaloneImp::RateByUrl() {}
void ZebApplicationStandaloneImp::RateInGame() {}
bool ZebApplicationStandaloneImp::CanRateInGame() { return false; }
void ZebApplicationStandaloneImp::TapticImpact(TapticImpactType) {}

void ZebApplicationStandaloneImp::Share(const std::string& text, const std::string& imagePath) {
    Log::Info(text + " -  " + imagePath);
}

void ZebApplicationStandaloneImp::FBShareText(const std::string& text, const std::string& hashTag,
                                              ShareCallback shareCallback) {
    Log::Info("FBShareText: " + text + " -  " + hashTag);
    // The callback runs inside this call, so whatever it uses must be ready before sharing starts.
    // An empty callback is allowed and skipped.
    if (shareCallback) shareCallback("1");
}

void ZebApplicationStandaloneImp::FBShareImage(const std::string& hashTag, const std::string& imagePath,
                                               ShareCallback shareCallback) {
    Log::Info("FBShareImage: " + hashTag + " -  " + imagePath);
    // Reports the same "1" as the text share, also before returning; the image file is not opened,
    // so a wrong path still counts as shared.
    if (shareCallback) shareCallback("1");
}

void ZebApplicationStandaloneImp::KochavaCustomEvent(const std::string& eventName, const StringMap&) {
    Log::Info("KochavaCustomEvent:" + eventName);
}
void ZebApplicationStandaloneImp::KochavaCustomEvent(const std::string& eventName, const std::string&,
                                                     const std::string&) {
    Log::Info("KochavaCustomEvent:" + eventName);
}
void ZebApplicationStandaloneImp::KochavaCustomEvent(const std::string& eventName) {
    Log::Info("KochavaCustomEvent:" + eventName);
}
void ZebApplicationStandaloneImp::KochavaAdViewEvent(const std::string& value) {
    Log::Info("KochavaAdViewEvent:" + value);
}

void ZebApplicationStandaloneImp::AnalyticsCustom(const std::string& eventName, const ParamMap* parameters) {
    // For an event "start" with key "level" and value text "3" the line reads "通用统计:start :
    // level:3 ". With a null map it ends after the second colon, which tells it apart from the
    // name-only form.
    std::string line = "通用统计:" + eventName + " : ";
    if (parameters)
        for (const auto& [key, value] : *parameters) line += key + ":" + value.ToText() + " ";
    Log::Info(line);
}
void ZebApplicationStandaloneImp::AnalyticsCustom(const std::string& eventName, const std::string& key,
                                                  const AnyValue& value) {
    // Written directly rather than through the map form, so its log line has a layout of its own.
    Log::Info("通用统计:" + eventName + " key:" + key + " value:" + value.ToText());
}
void ZebApplicationStandaloneImp::AnalyticsCustom(const std::string& eventName) {
    Log::Info("通用统计:" + eventName);
}
void ZebApplicationStandaloneImp::AnalyticsCustomSingleParam(const std::string& eventName, const AnyValue&) {
    // The parameter is left out of the log, so this line looks the same as that of the name-only
    // form.
    Log::Info("通用统计:" + eventName);
}

void ZebApplicationStandaloneImp::InitAvidlyAdConfigWithGameAccountId(const std::string& gameAccountId,
                                                                      bool completeTask, int isPaid, AvidlyCallback) {
    // The flag is spelled out by hand because std::to_string would print a bool as 1 or 0.
    Log::Info("InitAvidlyAdConfigWithGameAccountId:  gameAccountId:" + gameAccountId +
              "  completeTask:" + (completeTask ? "True" : "False") + "  isPaid:" + std::to_string(isPaid) + " ");
}
ZebApplication::StringMap ZebApplicationStandaloneImp::GetAvidlyAdConfigWithPlacementID(const std::string&) {
    // The map is always empty, so callers need a default for each key they read.
    return StringMap{};
}

void ZebApplicationStandaloneImp::RegisterLocalNotification() { Log::Info("RegisterLocalNotification"); }
// Neither schedules nor logs, unlike the register and clear operations around it.
void ZebApplicationStandaloneImp::AddLocalNotification(const std::string&, float) {}
void ZebApplicationStandaloneImp::ClearAllLocalNotifications() { Log::Info("ClearAllLocalNotifications"); }

// A known channel matters to ZebMoreGame, which makes no manifest request when the channel is
// unknown.
ZebApplication::Channel ZebApplicationStandaloneImp::channel() { return Channel::android_googleplay; }
std::string ZebApplicationStandaloneImp::udid() { return "udid"; }
bool ZebApplicationStandaloneImp::FacebookHasAuthorized() { return false; }
std::string ZebApplicationStandaloneImp::FacebookUserId() { return "none"; }
void ZebApplicationStandaloneImp::FacebookLogin(LoginCallback callback) {
    // Login fails at once, within the call, in line with FacebookHasAuthorized returning false.
    if (callback) callback(false, "none");
}
void ZebApplicationStandaloneImp::FacebookLogout() {}
