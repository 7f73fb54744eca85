// The phone's native bridge: static Java methods called through JNI, and the Java side's message channel.
#pragma once

#include <string>
#include <vector>

#include "platform/native/NativeBridge.h"
#include "platform/native/Utf16.h"

#if defined(MR_HAVE_JNI) && MR_HAVE_JNI
#include <jni.h>

namespace eng {

/// Calls static Java methods by name. The JNI signature is built from the argument kinds and the result
/// kind (bool Z, int I, long J, float F, String Ljava/lang/String;, objects by their declared type), so a
/// Java method with other parameter types is "missing". Strings cross as real UTF-16 (characters outside
/// the basic plane included); invalid UTF-8 becomes U+FFFD. A Java exception is cleared and re-raised as
/// NativeCallError naming the exception's class. Any thread may call: a thread the VM does not know is
/// attached as a daemon and stays attached.
class JniBridge : public NativeBridge {
public:
    explicit JniBridge(JavaVM* vm);

    NativeClass FindClass(const std::string& dottedName) override;
    NativeObject GetStaticObjectField(const NativeClass& cls, const std::string& field,
                                      const std::string& typeSignature) override;
    NativeValue CallStatic(const NativeClass& cls, const std::string& method, NativeType result,
                           const std::vector<NativeArg>& args) override;

    /// Binds the native `static void sendMessage(String objectName, String method, String arg)` of the
    /// host class (default NativeBridge::kHostClass) to eng::Messages::Post, so Java code on any thread
    /// can reply to named objects; null strings arrive as "". Throws NativeCallError if the class or the
    /// method is missing.
    void RegisterMessageChannel(const std::string& hostClassDotted = kHostClass);

    JavaVM* vm() const { return mVm; }
    /// The JNI environment of the calling thread, attaching it when needed.
    JNIEnv* Env() const;

private:
    JavaVM* mVm;
};

/// Starts the process's Java VM with `options` ("-Djava.class.path=...", "-Xcheck:jni"), or returns the
/// one already running (a process can hold only one). The VM library is opened on the first call (the
/// build's JVM, else $JAVA_HOME's, else libjvm.so on the library path). Throws NativeCallError when the
/// library cannot be opened or the VM cannot start.
JavaVM* CreateOrGetJavaVm(const std::vector<std::string>& options);

/// Whether the VM library is mapped into this process yet.
bool JavaVmLibraryLoaded();

}  // namespace eng

#endif
