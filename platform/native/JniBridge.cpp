// The JNI bridge: typed static calls into Java, global references, and the Java side's message channel.
#include "platform/native/JniBridge.h"

#if defined(MR_HAVE_JNI) && MR_HAVE_JNI

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "platform/core/Messages.h"

namespace eng {

namespace {

// Carries calls from C++ into Java and messages from Java back to C++. FindClass returns a handle
// owning a global reference, which GetStaticObjectField and CallStatic then need; each of them
// first gets the current thread's JNIEnv, attaching the thread if necessary. Java exceptions are
// cleared by TakeException and leave as NativeCallError, while SendMessageNative turns C++
// exceptions into Java ones. CreateOrGetJavaVm supplies a VM for a bridge to work on, opening the
// VM library only at the first request.
std::string Slashed(const std::string& dotted) {
    std::string s = dotted;
    for (char& c : s)
        if (c == '.') c = '/';
    return s;
}

// A JNIEnv belongs to one thread, so it is fetched for each use and not stored. Null means no VM
// or a failed attach, and callers must test for it.
JNIEnv* EnvOf(JavaVM* vm) {
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint r = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (r == JNI_EDETACHED) {
        // Daemon, so a game thread that called once does not keep the VM from shutting down.
        if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    } else if (r != JNI_OK) {
        return nullptr;
    }
    return env;
}

/// A global reference, deleted with the last copy of the handle.
class JniGlobalRef : public NativeObjectHandle {
public:
    // Takes over a reference made by NewGlobalRef; a local one would die with its frame and must
    // not be passed to DeleteGlobalRef.
    JniGlobalRef(JavaVM* vm, jobject ref, std::string sig) : NativeObjectHandle(std::move(sig)), mVm(vm), mRef(ref) {}
    ~JniGlobalRef() override {
        // The last copy may be dropped on any thread, not just the one that made the reference,
        // hence the fresh lookup of the env.
        if (JNIEnv* env = EnvOf(mVm)) env->DeleteGlobalRef(mRef);
    }
    jobject ref() const { return mRef; }

private:
    JavaVM* mVm;
    jobject mRef;
};

jstring ToJava(JNIEnv* env, const std::string& s) {
    // Goes through UTF-16 because NewStringUTF expects Java's modified UTF-8, which encodes
    // characters above U+FFFF differently. The length passed is in UTF-16 units, so such a
    // character counts as two.
    std::u16string u = Utf8ToUtf16(s);
    return env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
}

std::string FromJava(JNIEnv* env, jstring s) {
    // Null and empty both become "" here; a caller that must tell them apart, as CallStatic does,
    // tests for null first.
    if (!s) return std::string();
    const jsize len = env->GetStringLength(s);
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars) return std::string();
    std::u16string u(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(len));
    env->ReleaseStringChars(s, chars);
    return Utf16ToUtf8(u);
}

/// Clears the pending Java exception and describes it as "<class>: <message>".
std::string TakeException(JNIEnv* env) {
    jthrowable t = env->ExceptionOccurred();
    if (!t) return "unknown failure";
    // Few JNI calls are allowed while an exception is pending, so it is cleared before the lookups
    // below; the local reference t keeps the object reachable.
    env->ExceptionClear();
    std::string text = "java exception";
    // The frame collects the references made below and frees them together. t was made before it,
    // so it is deleted separately on both ways out.
    if (env->PushLocalFrame(8) != 0) {
        env->ExceptionClear();
        env->DeleteLocalRef(t);
        return text;
    }
    jclass throwableClass = env->FindClass("java/lang/Throwable");
    jclass classClass = env->FindClass("java/lang/Class");
    if (throwableClass && classClass) {
        jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
        jmethodID getMessage = env->GetMethodID(throwableClass, "getMessage", "()Ljava/lang/String;");
        jclass tc = env->GetObjectClass(t);
        if (getName && tc) {
            // tc is itself an object of java.lang.Class, so getName can be called on it. With a
            // message the result reads like "java.lang.IllegalStateException: bad id", and without
            // one it is the class name alone.
            auto name = static_cast<jstring>(env->CallObjectMethod(tc, getName));
            if (!env->ExceptionCheck()) text = FromJava(env, name);
        }
        if (getMessage && !env->ExceptionCheck()) {
            auto msg = static_cast<jstring>(env->CallObjectMethod(t, getMessage));
            if (!env->ExceptionCheck() && msg) text += ": " + FromJava(env, msg);
        }
    }
    // An overridden getMessage may throw as well. That exception is dropped, the text gathered so
    // far is kept, and the caller goes on with nothing pending.
    env->ExceptionClear();
    env->PopLocalFrame(nullptr);
    env->DeleteLocalRef(t);
    return text;
}

/// Pops the local frame pushed for one call, whatever way the call leaves.
struct LocalFrame {
    JNIEnv* env;
    // Runs on the throwing paths of CallStatic too. A native thread may never return to Java,
    // which is what would otherwise free its local references.
    ~LocalFrame() { env->PopLocalFrame(nullptr); }
};

const JniGlobalRef* RefOf(const std::shared_ptr<NativeObjectHandle>& h) {
    // Gives null for an empty handle as well as for one of another class, so a caller that accepts
    // empty handles has to test for them itself.
    return dynamic_cast<const JniGlobalRef*>(h.get());
}

// The parameters must agree with the signature string in RegisterMessageChannel, since the VM
// calls through a plain pointer and nothing checks the match. The jclass in second place makes
// this a static method on the Java side.
void JNICALL SendMessageNative(JNIEnv* env, jclass, jstring objectName, jstring method, jstring arg) {
    try {
        Messages::Post(FromJava(env, objectName), FromJava(env, method), FromJava(env, arg));
    } catch (const std::exception& e) {
        // A C++ exception must not cross into the VM.
        jclass rt = env->FindClass("java/lang/RuntimeException");
        // ThrowNew only marks the exception as pending; Java sees it once this function returns.
        // If FindClass failed, its own exception is already pending instead.
        if (rt) env->ThrowNew(rt, e.what());
    }
}

}  // namespace

JniBridge::JniBridge(JavaVM* vm) : mVm(vm) {}

JNIEnv* JniBridge::Env() const { return EnvOf(mVm); }

NativeClass JniBridge::FindClass(const std::string& dottedName) {
    JNIEnv* env = Env();
    if (!env) throw NativeCallError(dottedName, "<class>", "no Java VM for this thread");
    jclass local = env->FindClass(Slashed(dottedName).c_str());
    if (!local) throw NativeCallError(dottedName, "<class>", "class not found (" + TakeException(env) + ")");
    NativeClass cls;
    cls.name = dottedName;
    // The local reference is good only on this thread and for a limited time. The global one lets
    // the handle be used from other threads and keeps the class loaded.
    cls.handle = std::make_shared<JniGlobalRef>(mVm, env->NewGlobalRef(local), "Ljava/lang/Class;");
    env->DeleteLocalRef(local);
    return cls;
}

NativeObject JniBridge::GetStaticObjectField(const NativeClass& cls, const std::string& field,
                                             const std::string& typeSignature) {
    const JniGlobalRef* c = RefOf(cls.handle);
    if (!c) throw NativeCallError(cls.name, field, "class was never found by this bridge");
    JNIEnv* env = Env();
    if (!env) throw NativeCallError(cls.name, field, "no Java VM for this thread");
    auto jc = static_cast<jclass>(c->ref());
    // The signature is matched exactly and in JNI form, "Ljava/lang/String;" for a string field,
    // unlike the dotted names used for classes.
    jfieldID fid = env->GetStaticFieldID(jc, field.c_str(), typeSignature.c_str());
    if (!fid)
        throw NativeCallError(cls.name, field, "no static field " + typeSignature + " (" + TakeException(env) + ")");
    jobject value = env->GetStaticObjectField(jc, fid);
    // A Java null comes back as an empty handle and is not an error; a missing field throws above.
    if (!value) return nullptr;
    auto handle = std::make_shared<JniGlobalRef>(mVm, env->NewGlobalRef(value), typeSignature);
    env->DeleteLocalRef(value);
    return handle;
}

NativeValue JniBridge::CallStatic(const NativeClass& cls, const std::string& method, NativeType result,
                                  const std::vector<NativeArg>& args) {
    const JniGlobalRef* c = RefOf(cls.handle);
    if (!c) throw NativeCallError(cls.name, method, "class was never found by this bridge");
    JNIEnv* env = Env();
    if (!env) throw NativeCallError(cls.name, method, "no Java VM for this thread");
    // The signature is built from the argument types given, and Java's own conversions do not
    // apply: an Int argument does not find a method that takes a long.
    const std::string sig = NativeMethodSignature(args, result);
    // Leaves room for one reference per argument and four more for the result and the like, so two
    // arguments ask for 6. The guard is made only after the push succeeds, as there is no frame to
    // pop otherwise.
    if (env->PushLocalFrame(static_cast<jint>(args.size()) + 4) != 0)
        throw NativeCallError(cls.name, method, "out of local references (" + TakeException(env) + ")");
    LocalFrame frame{env};

    auto jc = static_cast<jclass>(c->ref());
    jmethodID mid = env->GetStaticMethodID(jc, method.c_str(), sig.c_str());
    if (!mid) throw NativeCallError(cls.name, method, "no static method " + sig + " (" + TakeException(env) + ")");

    std::vector<jvalue> jargs(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const NativeArg& a = args[i];
        switch (a.type()) {
            case NativeType::Bool: jargs[i].z = a.AsBool() ? JNI_TRUE : JNI_FALSE; break;
            case NativeType::Int: jargs[i].i = a.AsInt(); break;
            case NativeType::Long: jargs[i].j = a.AsLong(); break;
            case NativeType::Float: jargs[i].f = a.AsFloat(); break;
            case NativeType::String:
                jargs[i].l = a.AsString() ? ToJava(env, *a.AsString()) : nullptr;
                // Creating the string can fail with a Java exception, and the method must not be
                // called while one is pending.
                if (env->ExceptionCheck()) throw NativeCallError(cls.name, method, TakeException(env));
                break;
            case NativeType::Object: {
                const NativeObject& o = a.AsObject();
                // An empty handle is allowed and passed as Java null; only a filled handle of
                // another class is refused.
                if (o && !RefOf(o)) throw NativeCallError(cls.name, method, "object of another bridge");
                // Borrowed, not copied: args holds the handle, and with it the reference, until
                // the call is over.
                jargs[i].l = o ? RefOf(o)->ref() : nullptr;
                break;
            }
            case NativeType::Void: throw NativeCallError(cls.name, method, "void argument");
        }
    }

    const jvalue* argv = jargs.empty() ? nullptr : jargs.data();
    NativeValue out;
    switch (result) {
        case NativeType::Void: env->CallStaticVoidMethodA(jc, mid, argv); break;
        case NativeType::Bool: out = NativeValue::Bool(env->CallStaticBooleanMethodA(jc, mid, argv) == JNI_TRUE); break;
        case NativeType::Int: out = NativeValue::Int(env->CallStaticIntMethodA(jc, mid, argv)); break;
        case NativeType::Long: out = NativeValue::Long(env->CallStaticLongMethodA(jc, mid, argv)); break;
        case NativeType::Float: out = NativeValue::Float(env->CallStaticFloatMethodA(jc, mid, argv)); break;
        case NativeType::String: {
            auto s = static_cast<jstring>(env->CallStaticObjectMethodA(jc, mid, argv));
            // After an exception the returned reference means nothing, so it is left alone and the
            // check below the switch reports the failure.
            if (env->ExceptionCheck()) break;
            // Keeps a Java null, passed on as nullopt, apart from an empty string.
            out = NativeValue::String(s ? std::optional<std::string>(FromJava(env, s)) : std::nullopt);
            break;
        }
        case NativeType::Object: {
            jobject o = env->CallStaticObjectMethodA(jc, mid, argv);
            if (env->ExceptionCheck()) break;
            NativeObject held;
            // The global reference has to be made here, because the frame is popped on return and
            // takes the local one with it.
            if (o) held = std::make_shared<JniGlobalRef>(mVm, env->NewGlobalRef(o), "Ljava/lang/Object;");
            out = NativeValue::Object(std::move(held));
            break;
        }
    }
    // The one check for all result types. A primitive read from a call that threw has been stored
    // in out by now, but the throw discards it.
    if (env->ExceptionCheck()) throw NativeCallError(cls.name, method, "threw " + TakeException(env));
    return out;
}

void JniBridge::RegisterMessageChannel(const std::string& hostClassDotted) {
    JNIEnv* env = Env();
    if (!env) throw NativeCallError(hostClassDotted, "sendMessage", "no Java VM for this thread");
    jclass local = env->FindClass(Slashed(hostClassDotted).c_str());
    if (!local) throw NativeCallError(hostClassDotted, "sendMessage", "class not found (" + TakeException(env) + ")");
    // The host class must declare a static native void sendMessage taking three strings, or the
    // binding fails. The casts are needed because the struct's fields are plain char pointers; the
    // VM does not write through them.
    JNINativeMethod m{const_cast<char*>("sendMessage"),
                      const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
                      reinterpret_cast<void*>(&SendMessageNative)};
    const jint r = env->RegisterNatives(local, &m, 1);
    // The binding belongs to the class and does not need this reference. Deleting a local
    // reference is allowed with an exception pending, so TakeException can still describe a
    // failure afterwards.
    env->DeleteLocalRef(local);
    if (r != JNI_OK) throw NativeCallError(hostClassDotted, "sendMessage", "cannot bind (" + TakeException(env) + ")");
}

namespace {

// The VM library's two entry points. It is large (megabytes mapped, thousands of relocations), and most
// runs never call Java, so it is opened the first time a VM is asked for rather than linked.
struct JvmLibrary {
    jint (*getCreated)(JavaVM**, jsize, jsize*) = nullptr;
    jint (*create)(JavaVM**, void**, void*) = nullptr;
    std::string error;
};

const JvmLibrary& Jvm() {
    // Runs once, and its outcome is kept for the process: after a failure later calls get the same
    // error text without another search.
    static const JvmLibrary lib = [] {
        JvmLibrary l;
        std::vector<std::string> candidates;
#ifdef MR_JVM_LIBRARY
        candidates.emplace_back(MR_JVM_LIBRARY);  // the one the build found, as a linked library would be
#endif
        // An unset or empty JAVA_HOME is skipped; an empty one would turn into a path starting at
        // the root.
        if (const char* home = std::getenv("JAVA_HOME"); home && *home)
            candidates.push_back(std::string(home) + "/lib/server/libjvm.so");
        candidates.emplace_back("libjvm.so");
        for (const std::string& path : candidates) {
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
            if (!handle) {
                const char* why = dlerror();
                if (!l.error.empty()) l.error += "; ";
                // Reasons pile up over the candidates, separated by "; ", so that the final
                // message explains each failed attempt.
                l.error += why ? why : path;
                continue;
            }
            l.getCreated = reinterpret_cast<decltype(l.getCreated)>(dlsym(handle, "JNI_GetCreatedJavaVMs"));
            l.create = reinterpret_cast<decltype(l.create)>(dlsym(handle, "JNI_CreateJavaVM"));
            if (l.getCreated && l.create) {
                // Drops the reasons left by earlier candidates now that one has worked.
                l.error.clear();
                break;
            }
            // Both are reset even if one was found, so a non-null create implies a non-null
            // getCreated, and CreateOrGetJavaVm tests only create.
            l.getCreated = nullptr;
            l.create = nullptr;
            if (!l.error.empty()) l.error += "; ";
            l.error += path + " has no JNI entry points";
        }
        return l;
    }();
    return lib;
}

}  // namespace

bool JavaVmLibraryLoaded() {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
    // map it. Going through Jvm() would load it.
    void* handle = dlopen("libjvm.so", RTLD_NOLOAD | RTLD_LAZY);
#ifdef MR_JVM_LIBRARY
    if (!handle) handle = dlopen(MR_JVM_LIBRARY, RTLD_NOLOAD | RTLD_LAZY);
#endif
    if (!handle) return false;
    dlclose(handle);  // only the reference RTLD_NOLOAD took
    return true;
}

JavaVM* CreateOrGetJavaVm(const std::vector<std::string>& options) {
    static std::mutex mutex;
    // Held over both the search and the creation, so that two threads cannot each find no VM and
    // then both try to create one.
    std::lock_guard lock(mutex);
    const JvmLibrary& jvm = Jvm();
    if (!jvm.create)
        throw NativeCallError("<jvm>", "JNI_CreateJavaVM", "cannot load the Java VM library (" + jvm.error + ")");
    JavaVM* vm = nullptr;
    jsize count = 0;
    // A VM that is already running is returned as it is, and the options are then not used.
    if (jvm.getCreated(&vm, 1, &count) == JNI_OK && count > 0) return vm;

    std::vector<std::string> copies = options;
    std::vector<JavaVMOption> opts(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        // optionString is a non-const pointer, which the copies supply. They must stay alive and
        // unchanged in size until create returns, since the options point into them.
        opts[i].optionString = copies[i].data();
        opts[i].extraInfo = nullptr;
    }
    JavaVMInitArgs init{};
    init.version = JNI_VERSION_1_8;
    init.nOptions = static_cast<jint>(opts.size());
    init.options = opts.empty() ? nullptr : opts.data();
    // An option the VM does not know makes the creation fail with a code instead of being skipped.
    init.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    // This also attaches the calling thread. The env is not kept, because EnvOf fetches it again
    // when a call needs it.
    const jint r = jvm.create(&vm, reinterpret_cast<void**>(&env), &init);
    if (r != JNI_OK) throw NativeCallError("<jvm>", "JNI_CreateJavaVM", "failed with code " + std::to_string(r));
    return vm;
}

}  // namespace eng

#endif
