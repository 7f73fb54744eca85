// Tests of the bridge's value kinds and signatures, the in-process stand-in, and the UTF-16 conversions.
#include <gtest/gtest.h>

#include <thread>

#include "TestWorld.h"
#include "platform/core/Engine.h"
#include "platform/native/LocalNativeBridge.h"
#include "platform/native/Utf16.h"

using namespace eng;

namespace {

// One row of the table: the arguments and result kind go in, the JVM descriptor is expected out,
// and the name only labels a failure.
struct SignatureCase {
    const char* name;
    std::vector<NativeArg> args;
    NativeType result;
    const char* signature;
};

// A descriptor lists the parameter types in brackets and then the result type. For example, true
// and "Banner" with a void result give Z, then Ljava/lang/String;, then V: (ZLjava/lang/String;)V.
TEST(NativeSignature, BuiltFromArgumentAndResultKinds) {
    // The 64-bit type selects the long kind, J; a plain literal such as 2 is an int and yields I.
    const std::int64_t big = 1LL << 40;
    const std::vector<SignatureCase> cases = {
        {"no arguments, void", {}, NativeType::Void, "()V"},
        {"boolean and string", {NativeArg(true), NativeArg("Banner")}, NativeType::Void, "(ZLjava/lang/String;)V"},
        {"int", {NativeArg(2)}, NativeType::Void, "(I)V"},
        {"long and string", {NativeArg(big), NativeArg("board")}, NativeType::Void, "(JLjava/lang/String;)V"},
        {"four ints and a float", {NativeArg(1), NativeArg(2), NativeArg(3), NativeArg(0.5f)}, NativeType::Void,
         "(IIIF)V"},
        {"absent string", {NativeArg(std::nullopt)}, NativeType::Bool, "(Ljava/lang/String;)Z"},
        {"string result", {}, NativeType::String, "()Ljava/lang/String;"},
        {"int result", {}, NativeType::Int, "()I"},
        {"long and float results", {NativeArg(big)}, NativeType::Long, "(J)J"},
        {"activity object", {NativeArg::Object(nullptr, "Landroid/app/Activity;")}, NativeType::Void,
         "(Landroid/app/Activity;)V"},
        {"object without a declared type", {NativeArg::Object(nullptr)}, NativeType::Float, "(Ljava/lang/Object;)F"},
    };
    // Only kinds enter the signature, never values: an absent string still counts as a String, and
    // a null object keeps its declared type or falls back to Object.
    for (const auto& c : cases) EXPECT_EQ(NativeMethodSignature(c.args, c.result), c.signature) << c.name;
}

TEST(NativeArg, DescribesKindAndValue) {
    EXPECT_EQ(NativeArg(true).Describe(), "boolean:true");
    EXPECT_EQ(NativeArg(-7).Describe(), "int:-7");
    EXPECT_EQ(NativeArg(static_cast<std::int64_t>(5000000000LL)).Describe(), "long:5000000000");
    EXPECT_EQ(NativeArg(1.5f).Describe(), "float:1.5");
    EXPECT_EQ(NativeArg("x").Describe(), "String:x");
    EXPECT_EQ(NativeArg(std::nullopt).Describe(), "String:null");
    // A null C string is described exactly like std::nullopt; the cast picks the const char*
    // constructor.
    EXPECT_EQ(NativeArg(static_cast<const char*>(nullptr)).Describe(), "String:null");
}

TEST(NativeValue, ReadingAnotherKindIsAnError) {
    EXPECT_TRUE(NativeValue::Bool(true).AsBool());
    EXPECT_EQ(NativeValue::String("a").AsString(), std::optional<std::string>("a"));
    EXPECT_THROW(NativeValue::Bool(true).AsInt(), NativeCallError);
    // A default-built value is not a string and refuses to be read as one, while DefaultOf(String)
    // below is a string that happens to be absent.
    EXPECT_THROW(NativeValue().AsString(), NativeCallError);
    EXPECT_EQ(NativeValue::DefaultOf(NativeType::String).AsString(), std::nullopt);
    EXPECT_EQ(NativeValue::DefaultOf(NativeType::Long).AsLong(), 0);
}

// The bridge is a plain member, so each test starts with an empty call record and no configured
// results, failures or fields.
class LocalBridgeTest : public test::WorldTest {
protected:
    LocalNativeBridge bridge;
    NativeClass cls;
    void SetUp() override {
        WorldTest::SetUp();
        // This lookup is recorded too, which is why the recording test finds one class name
        // without looking any up itself.
        cls = bridge.FindClass("com.example.Native");
    }
};

TEST_F(LocalBridgeTest, RecordsEveryCallInOrderWithItsSignature) {
    bridge.CallVoid(cls, "ShowBanner", true, "Banner");
    bridge.CallVoid(cls, "AddLocalNotification", std::string("hi"), 86400.0f);
    auto calls = bridge.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].className, "com.example.Native");
    EXPECT_EQ(calls[0].method, "ShowBanner");
    EXPECT_EQ(calls[0].Signature(), "(ZLjava/lang/String;)V");
    EXPECT_EQ(calls[1].Signature(), "(Ljava/lang/String;F)V");
    // Recorded arguments keep their kind, so they are read back with the matching accessor;
    // AsFloat() fits because the call passed 86400.0f and not an int.
    EXPECT_FLOAT_EQ(calls[1].args[1].AsFloat(), 86400.0f);
    EXPECT_EQ(bridge.CountOf("ShowBanner"), 1);
    // Two calls went through the handle, yet the class is listed once: calls reuse the handle and
    // do not look the class up again.
    EXPECT_EQ(bridge.LookedUpClasses(), std::vector<std::string>{"com.example.Native"});
}

TEST_F(LocalBridgeTest, AnswersConfiguredResultsAndDefaults) {
    // Without a configured result, the requested kind decides the answer: false, 0 or an absent
    // string.
    EXPECT_FALSE(bridge.CallBool(cls, "IsReady"));
    EXPECT_EQ(bridge.CallInt(cls, "Version"), 0);
    EXPECT_EQ(bridge.CallString(cls, "Name"), std::nullopt);
    // Results are set by method name and apply from the next call on, even for a method that has
    // already answered with its default.
    bridge.SetResult("IsReady", NativeValue::Bool(true));
    bridge.SetResult("Name", NativeValue::String("vivo"));
    bridge.SetResult("Version", NativeValue::Int(33));
    EXPECT_TRUE(bridge.CallBool(cls, "IsReady"));
    EXPECT_EQ(bridge.CallString(cls, "Name"), std::optional<std::string>("vivo"));
    EXPECT_EQ(bridge.CallInt(cls, "Version"), 33);
}

TEST_F(LocalBridgeTest, FailsAsTheJavaSideWould) {
    bridge.SetResult("Name", NativeValue::String("x"));
    // The configured String result stands for a method ()Ljava/lang/String;, whereas CallBool
    // looks for ()Z, so the call fails as a missing method would in Java.
    EXPECT_THROW(bridge.CallBool(cls, "Name"), NativeCallError) << "another result kind is another signature";
    bridge.SetMissingMethod("Gone");
    EXPECT_THROW(bridge.CallVoid(cls, "Gone"), NativeCallError);
    // A missing method fails before anything is recorded, unlike the configured failure below,
    // which is recorded once and then throws.
    EXPECT_EQ(bridge.CountOf("Gone"), 0);
    bridge.SetFailure("Broken", "boom");
    try {
        bridge.CallVoid(cls, "Broken", 1);
        FAIL() << "no error";
    } catch (const NativeCallError& e) {
        EXPECT_EQ(e.className(), "com.example.Native");
        EXPECT_EQ(e.method(), "Broken");
    }
    EXPECT_EQ(bridge.CountOf("Broken"), 1) << "the method ran, then threw";
    bridge.SetMissingClass("com.example.Absent");
    EXPECT_THROW(bridge.FindClass("com.example.Absent"), NativeCallError);
    // A handle put together by hand with a null class did not come from FindClass, and calling
    // through it is an error.
    EXPECT_THROW(bridge.CallVoid(NativeClass{"never", nullptr}, "X"), NativeCallError);
}

TEST_F(LocalBridgeTest, StaticObjectFieldsHoldConfiguredObjectsOrNull) {
    // An unset field reads as null and does not throw, as with a Java field nobody has assigned
    // yet.
    EXPECT_EQ(bridge.GetStaticObjectField(cls, "currentActivity", "Landroid/app/Activity;"), nullptr);
    auto activity = LocalNativeBridge::MakeObject("Landroid/app/Activity;", "main activity");
    bridge.SetStaticObjectField("currentActivity", activity);
    auto got = bridge.GetStaticObjectField(cls, "currentActivity", "Landroid/app/Activity;");
    EXPECT_EQ(LocalNativeObjectDescription(got), "main activity");
    // The object carries the type given to MakeObject, so asking for the field under another type
    // fails even though its name matches.
    EXPECT_THROW(bridge.GetStaticObjectField(cls, "currentActivity", "Ljava/lang/String;"), NativeCallError);
}

/// Receives replies addressed to its object.
class ReplyReceiver : public Component {
public:
    std::vector<std::string> got;
    void Awake() override {
        RegisterMessage("callback_x", [this](const std::string& a) { got.push_back(a); });
    }
};

TEST_F(LocalBridgeTest, RepliesAreQueuedAndDeliveredOnTheMainThreadNextFrame) {
    // The reply names its target by this object name, and the handler is registered in Awake, so
    // the receiver has to exist before the frame that delivers.
    auto* receiver = GameObject::Create("__receiver__")->AddComponent<ReplyReceiver>();
    // The replies are attached to the method name and posted in list order each time the call is
    // made; the single call below therefore queues two.
    bridge.SetReplies("Ask", {{"__receiver__", "callback_x", "one"}, {"__receiver__", "callback_x", "two"}});
    bridge.CallVoid(cls, "Ask");
    EXPECT_TRUE(receiver->got.empty()) << "nothing is delivered inside the call";
    EXPECT_EQ(Messages::QueuedCount(), 2);
    Frames(1);
    EXPECT_EQ(receiver->got, (std::vector<std::string>{"one", "two"}));
}

TEST_F(LocalBridgeTest, RepliesFromAnotherThreadArriveOnTheMainThread) {
    auto* receiver = GameObject::Create("__receiver__")->AddComponent<ReplyReceiver>();
    // PostReply is static and needs no bridge object; from this thread it only queues the message,
    // and the handler runs later in Frames().
    std::thread t([] { LocalNativeBridge::PostReply({"__receiver__", "callback_x", "late"}); });
    // The join guarantees that the reply is queued before the frame runs; without it the frame
    // could pass first and leave the receiver empty.
    t.join();
    Frames(1);
    EXPECT_EQ(receiver->got, std::vector<std::string>{"late"});
}

TEST(NativeBridgeCurrent, DefaultsToAStandInAndCanBeReplaced) {
    auto first = NativeBridge::Current();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<LocalNativeBridge*>(first.get()), nullptr);
    auto mine = std::make_shared<LocalNativeBridge>();
    NativeBridge::SetCurrent(mine);
    EXPECT_EQ(NativeBridge::Current(), mine);
    // The current bridge is shared by the whole process, so null is set to bring back a default;
    // otherwise later tests would still get this one.
    NativeBridge::SetCurrent(nullptr);
    EXPECT_NE(NativeBridge::Current(), mine);
}

struct Utf16Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

// The emoji U+1F600 shows the surrogate arithmetic: minus 0x10000 it is 0xF600, whose top ten bits
// 0x3D give D83D and low ten bits 0x200 give DE00. The bytes C3 A9 join as (3 << 6) | 0x29 = 0xE9.
TEST(Utf16, RoundTripsEveryPlane) {
    const std::vector<Utf16Case> cases = {
        {"empty", "", u""},
        {"ascii", "Banner", u"Banner"},
        {"chinese", "通用统计", u"通用统计"},
        {"emoji beyond the basic plane", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
        {"two-byte", "caf\xC3\xA9", u"caf\u00e9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    }
}

// Each rejected byte yields its own U+FFFD. Decoded naively, C0 AF would be 0x2F, a slash in two
// bytes; ED A0 80 would be the surrogate D800; and F4 90 80 80 would be 0x110000, one past the
// last code point. They give 2, 3 and 4 replacements.
TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},                     // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Utf8ToUtf16(in), out);
    // EF BF BD is U+FFFD in UTF-8, so a lone surrogate is replaced and does not survive a round
    // trip.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD") << "unpaired surrogate";
}

}  // namespace
