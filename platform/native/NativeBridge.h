// The native bridge: calls static methods of named native classes by name, with typed arguments and results.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace eng {

/// Kinds of argument and result; they map onto Java's boolean, int, long, float, String and objects.
enum class NativeType { Void, Bool, Int, Long, Float, String, Object };

/// Raised by a bridge call whose class or method is missing, whose signature does not match, or whose
/// native method threw. `what()` names the class and method, never the argument values.
class NativeCallError : public std::runtime_error {
public:
    NativeCallError(std::string className, std::string method, const std::string& reason);
    const std::string& className() const { return mClassName; }
    const std::string& method() const { return mMethod; }

private:
    std::string mClassName;
    std::string mMethod;
};

/// A native-side object held by the bridge (a Java object behind a global reference). Released when the
/// last copy of the shared pointer goes.
class NativeObjectHandle {
public:
    explicit NativeObjectHandle(std::string typeSignature) : mTypeSignature(std::move(typeSignature)) {}
    virtual ~NativeObjectHandle() = default;
    /// Declared type as a JNI type signature ("Landroid/app/Activity;").
    const std::string& typeSignature() const { return mTypeSignature; }

private:
    std::string mTypeSignature;
};
using NativeObject = std::shared_ptr<NativeObjectHandle>;

/// A class found by a bridge; only meaningful to the bridge that found it. Empty when never looked up.
struct NativeClass {
    std::string name;                             ///< dotted name, "com.zebgame.UBridge"
    std::shared_ptr<NativeObjectHandle> handle;  ///< the bridge's own handle (a class reference)
    bool IsValid() const { return static_cast<bool>(handle); }
};

/// One argument of a bridge call. Constructors are deliberately narrow: doubles and unsigned values are
/// refused so that every call states the Java type it means.
class NativeArg {
public:
    NativeArg(bool v) : mType(NativeType::Bool), mValue(v) {}
    NativeArg(int v) : mType(NativeType::Int), mValue(static_cast<std::int32_t>(v)) {}
    template <typename T,
              std::enable_if_t<std::is_same_v<T, long> || std::is_same_v<T, long long>, int> = 0>
    NativeArg(T v) : mType(NativeType::Long), mValue(static_cast<std::int64_t>(v)) {}
    NativeArg(float v) : mType(NativeType::Float), mValue(v) {}
    NativeArg(double) = delete;
    NativeArg(unsigned) = delete;
    NativeArg(const char* s) : mType(NativeType::String), mValue(s ? std::optional<std::string>(s) : std::nullopt) {}
    NativeArg(std::string s) : mType(NativeType::String), mValue(std::optional<std::string>(std::move(s))) {}
    /// An absent string travels as null.
    NativeArg(std::optional<std::string> s) : mType(NativeType::String), mValue(std::move(s)) {}
    NativeArg(std::nullopt_t) : mType(NativeType::String), mValue(std::optional<std::string>()) {}
    /// A held object, passed as that object (null allowed) with its declared type.
    static NativeArg Object(NativeObject obj, std::string typeSignature = "");

    NativeType type() const { return mType; }
    bool AsBool() const { return std::get<bool>(mValue); }
    std::int32_t AsInt() const { return std::get<std::int32_t>(mValue); }
    std::int64_t AsLong() const { return std::get<std::int64_t>(mValue); }
    float AsFloat() const { return std::get<float>(mValue); }
    const std::optional<std::string>& AsString() const { return std::get<std::optional<std::string>>(mValue); }
    const NativeObject& AsObject() const { return std::get<NativeObject>(mValue); }
    /// JNI type code: "Z", "I", "J", "F", "Ljava/lang/String;" or the object's signature.
    std::string TypeCode() const;
    /// Text for test output and records: "int:3", "String:null", "boolean:true", ...
    std::string Describe() const;

private:
    NativeArg(NativeType t, NativeObject o, std::string sig)
        : mType(t), mValue(std::move(o)), mObjectSignature(std::move(sig)) {}
    NativeType mType;
    std::variant<bool, std::int32_t, std::int64_t, float, std::optional<std::string>, NativeObject> mValue;
    std::string mObjectSignature;
};

/// The result of a bridge call; the accessor of another kind than the call asked for throws
/// NativeCallError (a programming error in the caller).
class NativeValue {
public:
    NativeValue() = default;  ///< void
    static NativeValue Bool(bool v) { NativeValue r; r.mType = NativeType::Bool; r.mValue = v; return r; }
    static NativeValue Int(std::int32_t v) { NativeValue r; r.mType = NativeType::Int; r.mValue = v; return r; }
    static NativeValue Long(std::int64_t v) { NativeValue r; r.mType = NativeType::Long; r.mValue = v; return r; }
    static NativeValue Float(float v) { NativeValue r; r.mType = NativeType::Float; r.mValue = v; return r; }
    static NativeValue String(std::optional<std::string> v) {
        NativeValue r; r.mType = NativeType::String; r.mValue = std::move(v); return r;
    }
    static NativeValue Object(NativeObject v) {
        NativeValue r; r.mType = NativeType::Object; r.mValue = std::move(v); return r;
    }
    /// The default answer of a call of that kind: false, 0, null string, null object.
    static NativeValue DefaultOf(NativeType type);

    NativeType type() const { return mType; }
    bool AsBool() const;
    std::int32_t AsInt() const;
    std::int64_t AsLong() const;
    float AsFloat() const;
    std::optional<std::string> AsString() const;
    NativeObject AsObject() const;

private:
    NativeType mType = NativeType::Void;
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, std::optional<std::string>, NativeObject>
        mValue;
};

/// JNI method signature of a call, "(ZLjava/lang/String;)V".
std::string NativeMethodSignature(const std::vector<NativeArg>& args, NativeType result);
/// JNI type code of a result kind ("V", "Z", ...); objects are "Ljava/lang/Object;".
std::string NativeTypeCode(NativeType type);
const char* NativeTypeName(NativeType type);  ///< Java spelling: "void", "boolean", "int", "long", ...

/// A native side reached by calling static methods by name. Calls are synchronous and block the calling
/// thread until the native method returns. Replies from the native side do not come back through here:
/// they are messages to named objects (eng::Messages), queued from any thread and delivered on the main
/// thread.
class NativeBridge {
public:
    virtual ~NativeBridge() = default;

    /// Looks up a class by dotted name. Throws NativeCallError when it does not exist.
    virtual NativeClass FindClass(const std::string& dottedName) = 0;
    /// Reads a static object field of `typeSignature`; a field holding null gives an empty pointer.
    /// Throws NativeCallError when the field does not exist.
    virtual NativeObject GetStaticObjectField(const NativeClass& cls, const std::string& field,
                                              const std::string& typeSignature) = 0;
    /// Calls public static `method` of `cls` with `args` in order, expecting a `result` kind. Throws
    /// NativeCallError when the class handle is empty, the method with that signature is missing, or the
    /// native method threw.
    virtual NativeValue CallStatic(const NativeClass& cls, const std::string& method, NativeType result,
                                   const std::vector<NativeArg>& args) = 0;

    template <typename... A>
    void CallVoid(const NativeClass& c, const std::string& m, A&&... a) {
        CallStatic(c, m, NativeType::Void, {NativeArg(std::forward<A>(a))...});
    }
    template <typename... A>
    bool CallBool(const NativeClass& c, const std::string& m, A&&... a) {
        return CallStatic(c, m, NativeType::Bool, {NativeArg(std::forward<A>(a))...}).AsBool();
    }
    template <typename... A>
    std::int32_t CallInt(const NativeClass& c, const std::string& m, A&&... a) {
        return CallStatic(c, m, NativeType::Int, {NativeArg(std::forward<A>(a))...}).AsInt();
    }
    template <typename... A>
    std::int64_t CallLong(const NativeClass& c, const std::string& m, A&&... a) {
        return CallStatic(c, m, NativeType::Long, {NativeArg(std::forward<A>(a))...}).AsLong();
    }
    template <typename... A>
    float CallFloat(const NativeClass& c, const std::string& m, A&&... a) {
        return CallStatic(c, m, NativeType::Float, {NativeArg(std::forward<A>(a))...}).AsFloat();
    }
    /// A null Java string comes back as an empty optional.
    template <typename... A>
    std::optional<std::string> CallString(const NativeClass& c, const std::string& m, A&&... a) {
        return CallStatic(c, m, NativeType::String, {NativeArg(std::forward<A>(a))...}).AsString();
    }

    /// The bridge of this process. Until a host installs one (the phone's JNI bridge), it is an in-process
    /// stand-in (LocalNativeBridge) that records calls and answers defaults.
    static std::shared_ptr<NativeBridge> Current();
    /// Installs the process's bridge; null puts a fresh stand-in back.
    static void SetCurrent(std::shared_ptr<NativeBridge> bridge);

    /// The engine's Java host class, where the current activity lives and through which Java code sends
    /// messages to named objects (its native `sendMessage(String objectName, String method, String arg)`).
    static constexpr const char* kHostClass = "org.mouldrush.engine.EngineHost";
    static constexpr const char* kHostActivityField = "currentActivity";
    static constexpr const char* kActivitySignature = "Landroid/app/Activity;";
};

}  // namespace eng
