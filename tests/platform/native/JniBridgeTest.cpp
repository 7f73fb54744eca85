// Tests of the JNI bridge against a real Java VM and the probe class compiled by the build.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/core/Engine.h"
#include "platform/native/JniBridge.h"

#if defined(MR_HAVE_JNI) && MR_HAVE_JNI && defined(MR_JAVA_CLASS_DIR)

#include <thread>

using namespace eng;

// The VM keeps its own allocations until the process ends; an address-sanitizer build must not call them leaks.
#if defined(__SANITIZE_ADDRESS__)
#define MR_ASAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in a nested #if of its own, because a preprocessor without __has_feature
// cannot parse the call even behind a defined() check in the same condition.
#define MR_ASAN_BUILD 1
#endif
#endif
#if defined(MR_ASAN_BUILD)
// LeakSanitizer finds this hook by its plain name, so it needs C linkage and must stay outside the
// anonymous namespace. Each "leak:" entry drops reports whose allocation stack passes through the
// named library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\nleak:libjava.so\nleak:libjli.so\n"; }
#endif

namespace {

// The function-local static creates the VM on the first call and hands the same pointer to later
// callers. The class path is therefore fixed once for the process, and -Xcheck:jni has the VM
// check the JNI calls made during the tests.
JavaVM* Vm() {
    static JavaVM* vm = CreateOrGetJavaVm({std::string("-Djava.class.path=") + MR_JAVA_CLASS_DIR, "-Xcheck:jni"});
    return vm;
}

class JniBridgeTest : public test::WorldTest {
protected:
    std::shared_ptr<JniBridge> bridge;
    NativeClass probe;
    void SetUp() override {
        WorldTest::SetUp();
        bridge = std::make_shared<JniBridge>(Vm());
        bridge->RegisterMessageChannel();
        probe = bridge->FindClass("org.mouldrush.probe.NativeProbe");
        // The answer is thrown away: the VM and its loaded probe class outlive a single test, so
        // lines logged by an earlier test would otherwise show up in this one's TakeLog().
        bridge->CallString(probe, "takeLog");
    }
    // A null log becomes visible text, so a comparison fails with a readable message instead of an
    // exception from an empty optional.
    std::string TakeLog() { return bridge->CallString(probe, "takeLog").value_or("<null>"); }
};

// The VM library is opened by the first request for a VM, not at process start.
TEST(JniBridgeLoadTest, TheVmLibraryIsOpenedByTheFirstRequestForAVm) {
    // Must be read before Vm(), which loads the library itself.
    const bool before = JavaVmLibraryLoaded();
    ASSERT_NE(Vm(), nullptr);
    EXPECT_TRUE(JavaVmLibraryLoaded());
    // With the library already loaded the order cannot be observed, so the test is reported as
    // skipped; the two checks above have still run.
    if (before) GTEST_SKIP() << "the VM library was loaded before the first request (an earlier test asked, or a sanitizer build links it)";
}

TEST_F(JniBridgeTest, PassesEveryArgumentKindInOrder) {
    bridge->CallVoid(probe, "noArgs");
    // 1 << 40 is 1099511627776, whose low 32 bits are all zero, so a long cut down to an int would
    // be logged as 0. The floats 2.5 and -0.25 are exact in binary, which keeps their text
    // predictable.
    bridge->CallVoid(probe, "allKinds", true, -42, static_cast<std::int64_t>(1LL << 40), 2.5f, "text");
    bridge->CallVoid(probe, "allKinds", false, 0, static_cast<std::int64_t>(-1), -0.25f, std::nullopt);
    EXPECT_EQ(TakeLog(),
              "noArgs()\n"
              "allKinds(true,-42,1099511627776,2.5,text)\n"
              "allKinds(false,0,-1,-0.25,null)\n");
}

TEST_F(JniBridgeTest, ReturnsEveryResultKind) {
    EXPECT_FALSE(bridge->CallBool(probe, "negate", true));
    EXPECT_TRUE(bridge->CallBool(probe, "negate", false));
    EXPECT_EQ(bridge->CallInt(probe, "addInts", 40, 2), 42);
    // Both numbers are beyond 32 bits: 3000000000 is over the int limit of 2147483647, and its
    // double is over 4294967295, so a narrowed argument or result would show.
    EXPECT_EQ(bridge->CallLong(probe, "twice", static_cast<std::int64_t>(3000000000LL)), 6000000000LL);
    EXPECT_FLOAT_EQ(bridge->CallFloat(probe, "half", 3.0f), 1.5f);
    EXPECT_EQ(bridge->CallString(probe, "echo", "round trip"), std::optional<std::string>("round trip"));
    EXPECT_EQ(bridge->CallString(probe, "echo", std::nullopt), std::nullopt) << "null comes back as absent";
    EXPECT_EQ(bridge->CallString(probe, "nothing"), std::nullopt);
    // An empty string must stay distinct from null: this gives a present "" where the two calls
    // above give nullopt.
    EXPECT_EQ(bridge->CallString(probe, "echo", ""), std::optional<std::string>(""));
}

TEST_F(JniBridgeTest, StringsCrossAsRealUtf16) {
    // Code points: 4 + 1 + 1 = 6. UTF-16 units: 4 + 1 + 2 = 7. JNI's own "UTF" functions use a
    // modified UTF-8 that writes the last character as two three-byte surrogates, so they could
    // not take these four bytes unchanged.
    const std::string text = "通用统计 \xF0\x9F\x98\x80";  // four CJK, a space, one character beyond the basic plane
    EXPECT_EQ(bridge->CallInt(probe, "codePoints", text), 6);
    EXPECT_EQ(bridge->CallInt(probe, "utf16Length", text), 7) << "the emoji is a surrogate pair";
    EXPECT_EQ(bridge->CallString(probe, "echo", text), std::optional<std::string>(text));
    EXPECT_EQ(bridge->CallInt(probe, "codePoints", std::string("bad\xFF")), 4) << "invalid UTF-8 is replaced";
}

TEST_F(JniBridgeTest, MissingMethodsSignaturesAndClassesAreErrors) {
    EXPECT_THROW(bridge->CallVoid(probe, "noSuchMethod"), NativeCallError);
    // The result type is part of a JNI lookup: this call asks for (II)V while the method is (II)I,
    // so the name alone does not match. The next line misses in the same way with (FI)I.
    EXPECT_THROW(bridge->CallVoid(probe, "addInts", 1, 2), NativeCallError) << "void instead of int";
    EXPECT_THROW(bridge->CallInt(probe, "addInts", 1.0f, 2), NativeCallError) << "float instead of int";
    EXPECT_THROW(bridge->FindClass("org.mouldrush.probe.Absent"), NativeCallError);
    // A failed JNI lookup leaves a Java exception pending, and ordinary calls are not allowed
    // until it is cleared; a correct sum here shows that it was.
    EXPECT_EQ(bridge->CallInt(probe, "addInts", 1, 2), 3) << "the bridge works after the failures";
}

TEST_F(JniBridgeTest, AJavaExceptionBecomesANativeCallErrorNamingIt) {
    try {
        bridge->CallVoid(probe, "fail", "stand-in failure");
        FAIL() << "no error";
    } catch (const NativeCallError& e) {
        EXPECT_EQ(e.method(), "fail");
        EXPECT_NE(std::string(e.what()).find("java.lang.IllegalStateException"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(bridge->CallBool(probe, "negate", false)) << "the exception was cleared";
}

TEST_F(JniBridgeTest, ReadsStaticObjectFieldsAndPassesObjects) {
    NativeClass host = bridge->FindClass(NativeBridge::kHostClass);
    bridge->CallVoid(bridge->FindClass("com.zebgame.AppActivity"), "launch");
    NativeObject activity = bridge->GetStaticObjectField(host, NativeBridge::kHostActivityField,
                                                         NativeBridge::kActivitySignature);
    ASSERT_NE(activity, nullptr);
    // The declared type passed with the object has to match the parameter type of the Java method,
    // here Object, and not the runtime class of the activity.
    EXPECT_EQ(bridge->CallString(probe, "describe", NativeArg::Object(activity, "Ljava/lang/Object;")),
              std::optional<std::string>("com.zebgame.AppActivity"));
    EXPECT_EQ(bridge->CallString(probe, "describe", NativeArg::Object(nullptr, "Ljava/lang/Object;")),
              std::optional<std::string>("null"));
    bridge->CallVoid(bridge->FindClass("com.zebgame.AppActivity"), "finishAll");
    // A field that exists but holds null reads as nullptr; only a field that cannot be found
    // throws, as the last check shows.
    EXPECT_EQ(bridge->GetStaticObjectField(host, NativeBridge::kHostActivityField, NativeBridge::kActivitySignature),
              nullptr);
    EXPECT_THROW(bridge->GetStaticObjectField(host, "noSuchField", "Ljava/lang/Object;"), NativeCallError);
}

/// Collects the replies sent to its object.
class Receiver : public Component {
public:
    std::vector<std::string> got;
    void Awake() override {
        RegisterMessage("callback_x", [this](const std::string& a) { got.push_back(a); });
    }
};

TEST_F(JniBridgeTest, JavaRepliesFromAnyThreadAreDeliveredOnTheMainThread) {
    auto* receiver = GameObject::Create("__receiver__")->AddComponent<Receiver>();
    bridge->CallVoid(probe, "reply", "__receiver__", "callback_x", "same thread", false);
    bridge->CallVoid(probe, "reply", "__receiver__", "callback_x", "java thread", true);
    // A null message reaches the handler as "", since the handler takes a std::string and has no
    // way to express absence.
    bridge->CallVoid(probe, "reply", "__receiver__", "callback_x", std::nullopt, true);
    EXPECT_TRUE(receiver->got.empty());
    // The count is read without any waiting, so the calls that reply from a Java thread must have
    // queued their message by the time they return.
    EXPECT_EQ(Messages::QueuedCount(), 3);
    Frames(1);
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"same thread", "java thread", ""}));
}

TEST_F(JniBridgeTest, CallsFromAThreadTheVmDoesNotKnow) {
    int sum = 0;
    std::string error;
    // A JNIEnv belongs to one thread, so a thread started by C++ has to be attached to the VM
    // before it can call Java. Errors are caught inside the lambda because an exception leaving a
    // std::thread ends the process.
    std::thread t([&] {
        try {
            sum = bridge->CallInt(probe, "addInts", 20, 22);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    // Joining first makes the plain variables sum and error readable here without a lock.
    t.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(sum, 42);
}

}  // namespace

#else

// Keeps the suite visible as skipped in such builds. The fixture of the same name is in the other
// branch, so the two never meet.
TEST(JniBridgeTest, NeedsAJdk) { GTEST_SKIP() << "built without JNI or without the Java classes"; }

#endif
