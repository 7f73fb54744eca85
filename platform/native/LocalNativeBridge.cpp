// The in-process stand-in for the native side.
#include "platform/native/LocalNativeBridge.h"

#include "platform/core/Messages.h"

namespace eng {

namespace {
// Scripted native side that runs inside the process: setters fill tables keyed by method, class or
// field name, and lookups and calls are answered from those tables while being recorded. A class
// handle comes from FindClass first, since field reads and calls refuse an empty one. One mutex
// guards both tables and records, and the record getters return copies, so a caller can walk them
// while other threads keep calling. Replies leave through the message queue rather than through
// the call's return value.
class LocalHandle : public NativeObjectHandle {
public:
    LocalHandle(std::string sig, std::string description)
        : NativeObjectHandle(std::move(sig)), mDescription(std::move(description)) {}
    const std::string& description() const { return mDescription; }

private:
    std::string mDescription;
};
}  // namespace

NativeClass LocalNativeBridge::FindClass(const std::string& dottedName) {
    std::lock_guard lock(mMutex);
    // Recorded before the missing check, so failed lookups appear in LookedUpClasses too.
    mLookedUp.push_back(dottedName);
    if (mMissingClasses.count(dottedName)) throw NativeCallError(dottedName, "<class>", "class not found");
    NativeClass cls;
    cls.name = dottedName;
    // Builds the JNI form as the handle's description: "a.b.C" becomes "La/b/C;". The handle's own
    // type signature stays that of java.lang.Class.
    std::string sig = "L" + dottedName + ";";
    for (char& c : sig)
        if (c == '.') c = '/';
    cls.handle = std::make_shared<LocalHandle>("Ljava/lang/Class;", sig);
    return cls;
}

NativeObject LocalNativeBridge::GetStaticObjectField(const NativeClass& cls, const std::string& field,
                                                     const std::string& typeSignature) {
    if (!cls.IsValid()) throw NativeCallError(cls.name, field, "class was never found");
    std::lock_guard lock(mMutex);
    auto it = mFields.find(field);
    // An unset field and one set to null both answer null here, before the type is compared, so
    // neither can raise a type mismatch.
    if (it == mFields.end() || !it->second) return nullptr;
    // The signatures are compared as exact text; an object made with a subclass signature does not
    // match its base type.
    if (it->second->typeSignature() != typeSignature)
        throw NativeCallError(cls.name, field, "no static field of type " + typeSignature);
    return it->second;
}

// Checks run in a fixed order: missing method, result kind, recording, failure, replies. A call
// rejected as missing leaves no record, while one configured to fail is recorded and then throws
// without posting its replies.
NativeValue LocalNativeBridge::CallStatic(const NativeClass& cls, const std::string& method, NativeType result,
                                          const std::vector<NativeArg>& args) {
    if (!cls.IsValid()) throw NativeCallError(cls.name, method, "class was never found");
    std::vector<NativeReply> replies;
    NativeValue answer = NativeValue::DefaultOf(result);
    {
        std::lock_guard lock(mMutex);
        if (mMissingMethods.count(method))
            throw NativeCallError(cls.name, method, "no static method " + NativeMethodSignature(args, result));
        auto r = mResults.find(method);
        if (r != mResults.end()) {
            // A configured Int read through CallLong ends here, because the result kind is part of
            // the signature and nothing is widened.
            if (r->second.type() != result)
                throw NativeCallError(cls.name, method, "no static method " + NativeMethodSignature(args, result));
            answer = r->second;
        }
        mCalls.push_back(NativeCall{cls.name, method, result, args});
        auto f = mFailures.find(method);
        if (f != mFailures.end()) throw NativeCallError(cls.name, method, "threw " + f->second);
        auto rep = mReplies.find(method);
        if (rep != mReplies.end()) replies = rep->second;
    }
    // Replies were copied out so that posting happens after the mutex is released; it is not
    // recursive, so code reached from Post could not otherwise use this bridge.
    for (const auto& reply : replies) PostReply(reply);
    return answer;
}

void LocalNativeBridge::SetResult(const std::string& method, NativeValue value) {
    std::lock_guard lock(mMutex);
    mResults[method] = std::move(value);
}

void LocalNativeBridge::SetFailure(const std::string& method, const std::string& message) {
    std::lock_guard lock(mMutex);
    mFailures[method] = message;
}

void LocalNativeBridge::SetMissingMethod(const std::string& method) {
    std::lock_guard lock(mMutex);
    mMissingMethods.insert(method);
}

// Checked only in FindClass, so a NativeClass obtained earlier keeps working.
void LocalNativeBridge::SetMissingClass(const std::string& dottedName) {
    std::lock_guard lock(mMutex);
    mMissingClasses.insert(dottedName);
}

void LocalNativeBridge::SetReplies(const std::string& method, std::vector<NativeReply> replies) {
    std::lock_guard lock(mMutex);
    mReplies[method] = std::move(replies);
}

void LocalNativeBridge::SetStaticObjectField(const std::string& field, NativeObject value) {
    std::lock_guard lock(mMutex);
    mFields[field] = std::move(value);
}

void LocalNativeBridge::ResetAll() {
    std::lock_guard lock(mMutex);
    mCalls.clear();
    mLookedUp.clear();
    mResults.clear();
    mFailures.clear();
    mMissingMethods.clear();
    mMissingClasses.clear();
    mReplies.clear();
    mFields.clear();
}

std::vector<NativeCall> LocalNativeBridge::Calls() const {
    std::lock_guard lock(mMutex);
    return mCalls;
}

std::vector<NativeCall> LocalNativeBridge::CallsOf(const std::string& method) const {
    std::lock_guard lock(mMutex);
    std::vector<NativeCall> out;
    for (const auto& c : mCalls)
        if (c.method == method) out.push_back(c);
    return out;
}

// Takes no lock itself because CallsOf does; locking here as well would lock the same mutex twice.
int LocalNativeBridge::CountOf(const std::string& method) const { return static_cast<int>(CallsOf(method).size()); }

// Keeps the configuration and the class lookups, unlike ResetAll.
void LocalNativeBridge::ClearCalls() {
    std::lock_guard lock(mMutex);
    mCalls.clear();
}

std::vector<std::string> LocalNativeBridge::LookedUpClasses() const {
    std::lock_guard lock(mMutex);
    return mLookedUp;
}

NativeObject LocalNativeBridge::MakeObject(const std::string& typeSignature, const std::string& description) {
    return std::make_shared<LocalHandle>(typeSignature, description);
}

void LocalNativeBridge::PostReply(const NativeReply& reply) {
    Messages::Post(reply.objectName, reply.method, reply.arg);
}

std::string LocalNativeObjectDescription(const NativeObject& obj) {
    // The cast gives null for a null object as well as for another bridge's handle, so both yield
    // "".
    auto* h = dynamic_cast<const LocalHandle*>(obj.get());
    return h ? h->description() : std::string();
}

}  // namespace eng
