// Argument and result kinds of the native bridge, signatures, and the process's current bridge.
#include "platform/native/NativeBridge.h"

#include <charconv>
#include <mutex>

#include "platform/native/LocalNativeBridge.h"

namespace eng {

// Turns typed arguments and results into JNI signatures and readable text, and holds the
// process-wide bridge that callers fetch. An argument supplies its own type code, and
// NativeMethodSignature joins these with the result's code into the text that identifies a Java
// method. Results carry their kind with them, and reading one as another kind throws instead of
// converting. The current bridge sits behind its own mutex and is created on first request if none
// was installed.
NativeCallError::NativeCallError(std::string className, std::string method, const std::string& reason)
    : std::runtime_error("native call " + className + "." + method + ": " + reason),
      mClassName(std::move(className)),
      mMethod(std::move(method)) {}

// An explicit signature wins, then the object's own, then java.lang.Object. A null object passed
// without a signature therefore travels as "Ljava/lang/Object;", and needs an explicit one to
// match a method with a narrower parameter type.
NativeArg NativeArg::Object(NativeObject obj, std::string typeSignature) {
    if (typeSignature.empty() && obj) typeSignature = obj->typeSignature();
    if (typeSignature.empty()) typeSignature = "Ljava/lang/Object;";
    return NativeArg(NativeType::Object, std::move(obj), std::move(typeSignature));
}

std::string NativeArg::TypeCode() const {
    // Uses the declared type, since NativeTypeCode knows only the general object code and would
    // select a different Java method.
    if (mType == NativeType::Object) return mObjectSignature;
    return NativeTypeCode(mType);
}

std::string NativeArg::Describe() const {
    std::string out = NativeTypeName(mType);
    out += ':';
    switch (mType) {
        case NativeType::Bool: out += AsBool() ? "true" : "false"; break;
        case NativeType::Int: out += std::to_string(AsInt()); break;
        case NativeType::Long: out += std::to_string(AsLong()); break;
        case NativeType::Float: {
            char buf[32];
            // to_chars writes the shortest text that reads back as the same float, whatever the
            // locale, so 1.5f gives "float:1.5". It adds no terminating zero, hence the append up
            // to r.ptr.
            auto r = std::to_chars(buf, buf + sizeof buf, AsFloat());
            out.append(buf, r.ptr);
            break;
        }
        case NativeType::String: out += AsString() ? *AsString() : std::string("null"); break;
        // Shows the declared type and not the object's contents, as in
        // "Object:Landroid/app/Activity;".
        case NativeType::Object: out += AsObject() ? mObjectSignature : std::string("null"); break;
        case NativeType::Void: break;
    }
    return out;
}

NativeValue NativeValue::DefaultOf(NativeType type) {
    switch (type) {
        case NativeType::Void: return NativeValue();
        case NativeType::Bool: return Bool(false);
        case NativeType::Int: return Int(0);
        case NativeType::Long: return Long(0);
        case NativeType::Float: return Float(0.0f);
        // A null string still has kind String, so AsString returns an empty optional, whereas a
        // void value would make it throw.
        case NativeType::String: return String(std::nullopt);
        case NativeType::Object: return Object(nullptr);
    }
    return NativeValue();
}

namespace {
[[noreturn]] void WrongKind(NativeType have, NativeType want) {
    // A value does not know which call produced it, so the class and method are given as "?".
    throw NativeCallError("?", "?", std::string("result is ") + NativeTypeName(have) + ", read as " +
                                        NativeTypeName(want));
}
}  // namespace

bool NativeValue::AsBool() const {
    if (mType != NativeType::Bool) WrongKind(mType, NativeType::Bool);
    return std::get<bool>(mValue);
}
std::int32_t NativeValue::AsInt() const {
    // The kind must match exactly: a Long holding 5 throws here even though it would fit.
    if (mType != NativeType::Int) WrongKind(mType, NativeType::Int);
    return std::get<std::int32_t>(mValue);
}
std::int64_t NativeValue::AsLong() const {
    if (mType != NativeType::Long) WrongKind(mType, NativeType::Long);
    return std::get<std::int64_t>(mValue);
}
float NativeValue::AsFloat() const {
    if (mType != NativeType::Float) WrongKind(mType, NativeType::Float);
    return std::get<float>(mValue);
}
std::optional<std::string> NativeValue::AsString() const {
    if (mType != NativeType::String) WrongKind(mType, NativeType::String);
    return std::get<std::optional<std::string>>(mValue);
}
NativeObject NativeValue::AsObject() const {
    if (mType != NativeType::Object) WrongKind(mType, NativeType::Object);
    return std::get<NativeObject>(mValue);
}

std::string NativeTypeCode(NativeType type) {
    switch (type) {
        case NativeType::Void: return "V";
        case NativeType::Bool: return "Z";
        case NativeType::Int: return "I";
        case NativeType::Long: return "J";
        case NativeType::Float: return "F";
        case NativeType::String: return "Ljava/lang/String;";
        case NativeType::Object: return "Ljava/lang/Object;";
    }
    // Reached only by a value outside the enumerators, which is then treated as void.
    return "V";
}

const char* NativeTypeName(NativeType type) {
    switch (type) {
        case NativeType::Void: return "void";
        case NativeType::Bool: return "boolean";
        case NativeType::Int: return "int";
        case NativeType::Long: return "long";
        case NativeType::Float: return "float";
        case NativeType::String: return "String";
        case NativeType::Object: return "Object";
    }
    return "void";
}

// Arguments 3, "a" and 1.5f with a Bool result give "(ILjava/lang/String;F)Z". An object result is
// written as "Ljava/lang/Object;" whatever class the method declares.
std::string NativeMethodSignature(const std::vector<NativeArg>& args, NativeType result) {
    std::string sig = "(";
    for (const auto& a : args) sig += a.TypeCode();
    sig += ')';
    sig += NativeTypeCode(result);
    return sig;
}

namespace {
// Guards the pointer alone; calls made on the bridge run outside this lock.
std::mutex gCurrentMutex;
std::shared_ptr<NativeBridge> gCurrent;
}  // namespace

std::shared_ptr<NativeBridge> NativeBridge::Current() {
    std::lock_guard lock(gCurrentMutex);
    if (!gCurrent) gCurrent = std::make_shared<LocalNativeBridge>();
    // The returned copy shares ownership, so a caller can finish with its bridge even if
    // SetCurrent replaces it meanwhile.
    return gCurrent;
}

void NativeBridge::SetCurrent(std::shared_ptr<NativeBridge> bridge) {
    std::lock_guard lock(gCurrentMutex);
    // Replacing the pointer may destroy the old bridge while the lock is held, so a bridge's
    // destructor must not call Current or SetCurrent.
    gCurrent = bridge ? std::move(bridge) : std::make_shared<LocalNativeBridge>();
}

}  // namespace eng
