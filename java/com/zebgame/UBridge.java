// Desktop stand-in for the phone's bridge class: records every call with its Java types, answers configured
// results and sends configured replies through the engine host, as the phone's side would.
package com.zebgame;

import android.app.Activity;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.mouldrush.engine.EngineHost;

public final class UBridge {
    private static final String FACADE = "__zebapplication__";
    private static final List<String> calls = new ArrayList<>();
    private static final Map<String, String> answers = new HashMap<>();
    private static final Map<String, List<String[]>> replies = new HashMap<>();
    private static final Map<String, String> failures = new HashMap<>();

    private UBridge() {
    }

    // ---- test controls -------------------------------------------------------------------------

    /** Every call since the last take, one line each: Method(type:value,...). */
    public static synchronized String takeCalls() {
        String s = String.join("\n", calls);
        calls.clear();
        return s;
    }

    /** The text answer of a method with a result ("true", "17", "vivo"); null clears it. */
    public static synchronized void setAnswer(String method, String value) {
        if (value == null) {
            answers.remove(method);
        } else {
            answers.put(method, value);
        }
    }

    /** After each call of method, sends callback(arg) to the facade, from a new thread if asked. */
    public static synchronized void addReply(String method, String callback, String arg, boolean fromThread) {
        replies.computeIfAbsent(method, k -> new ArrayList<>())
               .add(new String[] {callback, arg, fromThread ? "thread" : "direct"});
    }

    /** Calls of method throw IllegalStateException(message). */
    public static synchronized void setFailure(String method, String message) {
        failures.put(method, message);
    }

    public static synchronized void resetAll() {
        calls.clear();
        answers.clear();
        replies.clear();
        failures.clear();
    }

    // ---- recording -----------------------------------------------------------------------------

    private static String describe(Object v) {
        if (v == null) {
            return "null";
        }
        if (v instanceof Boolean) {
            return "boolean:" + v;
        }
        if (v instanceof Integer) {
            return "int:" + v;
        }
        if (v instanceof Long) {
            return "long:" + v;
        }
        if (v instanceof Float) {
            return "float:" + v;
        }
        if (v instanceof String) {
            return "String:" + v;
        }
        return "object:" + v.getClass().getName();
    }

    private static void rec(String method, Object... args) {
        List<String[]> todo;
        String failure;
        synchronized (UBridge.class) {
            StringBuilder b = new StringBuilder(method).append('(');
            for (int i = 0; i < args.length; i++) {
                if (i > 0) {
                    b.append(',');
                }
                b.append(describe(args[i]));
            }
            calls.add(b.append(')').toString());
            failure = failures.get(method);
            todo = new ArrayList<>(replies.getOrDefault(method, new ArrayList<>()));
        }
        if (failure != null) {
            throw new IllegalStateException(failure);
        }
        for (String[] r : todo) {
            send(r[0], r[1], r[2].equals("thread"));
        }
    }

    private static void send(String callback, String arg, boolean fromThread) {
        if (!fromThread) {
            EngineHost.sendMessage(FACADE, callback, arg);
            return;
        }
        Thread t = new Thread(() -> EngineHost.sendMessage(FACADE, callback, arg));
        t.start();
        try {
            t.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static synchronized String answer(String method) {
        return answers.get(method);
    }

    private static boolean boolAnswer(String method) {
        return Boolean.parseBoolean(answer(method));
    }

    private static int intAnswer(String method) {
        String a = answer(method);
        return a == null ? 0 : Integer.parseInt(a);
    }

    // ---- the bridge ----------------------------------------------------------------------------

    public static void Start(Activity activity) {
        rec("Start", activity);
    }

    public static void QuitApp() {
        rec("QuitApp");
    }

    public static void RateByUrl() {
        rec("RateByUrl");
    }

    public static void TapticImpact(int type) {
        rec("TapticImpact", type);
    }

    public static void Share(String imagePath) {
        rec("Share", imagePath);
    }

    public static void FBShareImage(String hashTag, String imagePath) {
        rec("FBShareImage", hashTag, imagePath);
    }

    public static void FBShareText(String text, String hashTag) {
        rec("FBShareText", text, hashTag);
    }

    public static void AnalyticsCustom(String eventName, String parameters) {
        rec("AnalyticsCustom", eventName, parameters);
    }

    public static void AnalyticsCustomSingleParam(String eventName, String parameter) {
        rec("AnalyticsCustomSingleParam", eventName, parameter);
    }

    public static void RegisterLocalNotification() {
        rec("RegisterLocalNotification");
    }

    public static void AddLocalNotification(String text, float waitSecond) {
        rec("AddLocalNotification", text, waitSecond);
    }

    public static void ClearAllLocalNotifications() {
        rec("ClearAllLocalNotifications");
    }

    public static void SendEmail(String subject, String recipients, String emailBody) {
        rec("SendEmail", subject, recipients, emailBody);
    }

    public static String GetChannel() {
        rec("GetChannel");
        return answer("GetChannel");
    }

    public static String GetUDID() {
        rec("GetUDID");
        return answer("GetUDID");
    }

    public static void Login() {
        rec("Login");
    }

    public static boolean IsLeaderboardSupported() {
        rec("IsLeaderboardSupported");
        return boolAnswer("IsLeaderboardSupported");
    }

    public static void ReportScoreToLeaderboard(long score, String boardId) {
        rec("ReportScoreToLeaderboard", score, boardId);
    }

    public static void ShowLeaderboard() {
        rec("ShowLeaderboard");
    }

    public static void ShowAchievement() {
        rec("ShowAchievement");
    }

    public static void ReportAchievement(long score, String boardId) {
        rec("ReportAchievement", score, boardId);
    }

    public static boolean IsNeedShowMoreGame() {
        rec("IsNeedShowMoreGame");
        return boolAnswer("IsNeedShowMoreGame");
    }

    public static void MoreGameClick() {
        rec("MoreGameClick");
    }

    public static boolean IsNeedShowPrivacy() {
        rec("IsNeedShowPrivacy");
        return boolAnswer("IsNeedShowPrivacy");
    }

    public static boolean IsNeedShowFeedBack() {
        rec("IsNeedShowFeedBack");
        return boolAnswer("IsNeedShowFeedBack");
    }

    public static void ShowPrivacy(int privacyType) {
        rec("ShowPrivacy", privacyType);
    }

    public static int GetAndroidSDKVersion() {
        rec("GetAndroidSDKVersion");
        return intAnswer("GetAndroidSDKVersion");
    }

    public static void ShowBanner(boolean isTop, String tag) {
        rec("ShowBanner", isTop, tag);
    }

    public static void HideBanner() {
        rec("HideBanner");
    }

    public static boolean IsInterstitialAdAvailableForTag(String tag) {
        rec("IsInterstitialAdAvailableForTag", tag);
        return boolAnswer("IsInterstitialAdAvailableForTag");
    }

    public static void ShowInterstitialAdForTag(String tag) {
        rec("ShowInterstitialAdForTag", tag);
    }

    public static boolean IsStaticInterstitialAdAvailableForTag(String tag) {
        rec("IsStaticInterstitialAdAvailableForTag", tag);
        return boolAnswer("IsStaticInterstitialAdAvailableForTag");
    }

    public static void ShowStaticInterstitialAdForTag(String tag) {
        rec("ShowStaticInterstitialAdForTag", tag);
    }

    public static boolean IsIncentivizedAdAvailableForTag(String tag) {
        rec("IsIncentivizedAdAvailableForTag", tag);
        return boolAnswer("IsIncentivizedAdAvailableForTag");
    }

    public static void ShowIncentivizedAdForTag(String tag) {
        rec("ShowIncentivizedAdForTag", tag);
    }

    public static void ShowGifAds(int x, int y, int rotate, float scale) {
        rec("ShowGifAds", x, y, rotate, scale);
    }

    public static void HideGifAds() {
        rec("HideGifAds");
    }

    public static void UmengLevelStart(String level) {
        rec("UmengLevelStart", level);
    }

    public static void UmengLevelFail(String level) {
        rec("UmengLevelFail", level);
    }

    public static void UmengLevelFail(String level, int score) {
        rec("UmengLevelFail", level, score);
    }

    public static void UmengLevelFinish(String level) {
        rec("UmengLevelFinish", level);
    }

    public static void UmengLevelFinish(String level, int score) {
        rec("UmengLevelFinish", level, score);
    }

    public static void UmengSetUserLevel(int levelNo) {
        rec("UmengSetUserLevel", levelNo);
    }

    public static void ReYunTrackEvent(String eventName) {
        rec("ReYunTrackEvent", eventName);
    }
}
