// The phone builds' way to the Java class com.zebgame.UBridge: typed calls, parameter packing, channel text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/kit/AnyValue.h"
#include "platform/native/NativeBridge.h"
#include "services/ZebApplication.h"

/// Holds the process's bridge and the looked-up class. Calls throw eng::NativeCallError when the class
/// was not found or the Java method is missing or throws; nothing here catches that.
class ZebUBridge {
public:
    static constexpr const char* kUBridgeClass = "com.zebgame.UBridge";
    static constexpr const char* kAppActivityClass = "com.zebgame.AppActivity";

    /// Takes NativeBridge::Current() and looks `kUBridgeClass` up. A failed look-up logs an error and
    /// leaves the class empty, so that the facade is still created; later calls then throw.
    eng::NativeClass Lookup();
    /// Looks another class up with the same bridge (empty and an error line when absent).
    eng::NativeClass LookupOther(const std::string& dottedName);

    eng::NativeBridge& bridge() const { return *mBridge; }
    const eng::NativeClass& ubridge() const { return mUBridge; }

    template <typename... A>
    void Void(const char* method, A&&... a) {
        mBridge->CallVoid(mUBridge, method, std::forward<A>(a)...);
    }
    template <typename... A>
    bool Bool(const char* method, A&&... a) {
        return mBridge->CallBool(mUBridge, method, std::forward<A>(a)...);
    }
    template <typename... A>
    int Int(const char* method, A&&... a) {
        return mBridge->CallInt(mUBridge, method, std::forward<A>(a)...);
    }
    template <typename... A>
    std::optional<std::string> String(const char* method, A&&... a) {
        return mBridge->CallString(mUBridge, method, std::forward<A>(a)...);
    }

    /// The second argument of "AnalyticsCustom": null without a map; otherwise "key,value," for every
    /// entry in order with the last comma dropped (so an empty map gives ""). Nothing is escaped.
    static std::optional<std::string> PackParameters(const eng::ParamMap* parameters);
    /// "GetChannel"'s text matched against the Channel names ignoring case; anything else is unknown.
    static ZebApplication::Channel ParseChannel(const std::optional<std::string>& text);
    /// The stored haptics switch "is_vibrate_on" (default 1) is not 0.
    static bool VibrateOn();

private:
    std::shared_ptr<eng::NativeBridge> mBridge;
    eng::NativeClass mUBridge;
};
