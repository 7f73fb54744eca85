// The in-process stand-in for the native side: records every call, answers configured results, posts replies.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/native/NativeBridge.h"

namespace eng {

/// One recorded bridge call.
struct NativeCall {
    std::string className;  ///< dotted
    std::string method;
    NativeType result = NativeType::Void;
    std::vector<NativeArg> args;
    /// JNI signature the call would need, "(Ljava/lang/String;F)V".
    std::string Signature() const { return NativeMethodSignature(args, result); }
};

/// A reply the native side sends: a message to a named object (see eng::Messages).
struct NativeReply {
    std::string objectName;
    std::string method;
    std::string arg;
};

/// Behaves as the JNI bridge does toward its callers: a missing class or method and a native failure
/// throw NativeCallError, a result of another kind than configured is a missing method (Java would find
/// no method with that signature), and replies are queued messages. Every class exists and every method
/// answers its kind's default (false, 0, null) unless configured otherwise. Thread-safe.
class LocalNativeBridge : public NativeBridge {
public:
    NativeClass FindClass(const std::string& dottedName) override;
    NativeObject GetStaticObjectField(const NativeClass& cls, const std::string& field,
                                      const std::string& typeSignature) override;
    NativeValue CallStatic(const NativeClass& cls, const std::string& method, NativeType result,
                           const std::vector<NativeArg>& args) override;

    // Configuration (keys are method names, for any class).
    /// Every later call of `method` answers `value`; its kind must match what the caller asks for.
    void SetResult(const std::string& method, NativeValue value);
    /// Calls of `method` throw, as a Java exception would.
    void SetFailure(const std::string& method, const std::string& message);
    /// `method` does not exist.
    void SetMissingMethod(const std::string& method);
    /// `dottedName` cannot be found.
    void SetMissingClass(const std::string& dottedName);
    /// Each call of `method` posts these replies (eng::Messages::Post), in order, after recording the call.
    void SetReplies(const std::string& method, std::vector<NativeReply> replies);
    /// What GetStaticObjectField answers for that field (any class); unset fields hold null.
    void SetStaticObjectField(const std::string& field, NativeObject value);
    /// Clears every configuration and record.
    void ResetAll();

    // Records.
    std::vector<NativeCall> Calls() const;
    /// Calls of one method, in order.
    std::vector<NativeCall> CallsOf(const std::string& method) const;
    int CountOf(const std::string& method) const;
    void ClearCalls();
    /// Classes looked up so far, in order.
    std::vector<std::string> LookedUpClasses() const;

    /// A stand-in native object of the given declared type.
    static NativeObject MakeObject(const std::string& typeSignature, const std::string& description);
    /// Posts a reply as the native side would, from any thread.
    static void PostReply(const NativeReply& reply);

private:
    mutable std::mutex mMutex;
    std::vector<NativeCall> mCalls;
    std::vector<std::string> mLookedUp;
    std::map<std::string, NativeValue> mResults;
    std::map<std::string, std::string> mFailures;
    std::set<std::string> mMissingMethods;
    std::set<std::string> mMissingClasses;
    std::map<std::string, std::vector<NativeReply>> mReplies;
    std::map<std::string, NativeObject> mFields;
};

/// The description given to MakeObject, or "" for an object of another bridge.
std::string LocalNativeObjectDescription(const NativeObject& obj);

}  // namespace eng
