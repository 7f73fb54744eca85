// Clip files: parsing, malformed input, loading by resource path, and sampling onto objects.
#include <gmock/gmock.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "AnimTestSupport.h"

using namespace eng;
using animtest::AnimWorld;
using animtest::ColorProbe;
using nlohmann::json;

namespace {

// Clip shared by the parsing, loading and sampling tests. It gives no "length"; its tracks end at
// 1, 2 and 0.5 seconds, so the Lid track sets the length of 2. The events stand out of time order
// and the second has no parameter. Changing a number here changes what the tests below must
// expect.
json BounceClip() {
    return json::parse(R"({
        "wrapMode": "loop",
        "tracks": [
            { "path": "", "property": "localPosition", "keys": [ {"t": 0, "v": [0, 0, 0]}, {"t": 1, "v": [0, 2, 0]} ] },
            { "path": "Lid", "property": "localRotation.z", "keys": [ {"t": 0, "v": 0}, {"t": 2, "v": 90} ] },
            { "path": "Lid/Glow", "property": "active", "keys": [ {"t": 0, "v": false}, {"t": 0.5, "v": true} ] }
        ],
        "events": [ {"time": 0.5, "functionName": "Hit", "stringParameter": "mid"},
                    {"time": 0.1, "functionName": "Hit"} ]
    })");
}

}  // namespace

using ClipJson = AnimWorld;

TEST_F(ClipJson, ReadsNameLengthWrapTracksAndEventsInOrder) {
    std::string error;
    auto clip = AnimationClip::FromJson(BounceClip(), "Bounce", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name(), "Bounce");
    EXPECT_FLOAT_EQ(clip->length(), 2.0f);  // the last key, as no length is given
    EXPECT_TRUE(clip->isLooping());
    ASSERT_EQ(clip->tracks().size(), 3u);
    EXPECT_EQ(clip->tracks()[1].path, "Lid");
    EXPECT_EQ(clip->tracks()[1].property, AnimatedProperty::LocalRotation);
    // The ".z" suffix is split off the property name: z is the third component, hence channel 2,
    // while the property itself stays LocalRotation.
    EXPECT_EQ(clip->tracks()[1].channel, 2);
    ASSERT_EQ(clip->events().size(), 2u);
    EXPECT_EQ(clip->events()[0], (AnimationEvent{0.5f, "Hit", "mid"}));  // kept as authored, not sorted
    // A left-out "stringParameter" reads as an empty string and is no error.
    EXPECT_EQ(clip->events()[1], (AnimationEvent{0.1f, "Hit", ""}));

    // The same clip with both optional fields filled in. The length of 0.75 wins although the Lid
    // track has a key at 2, and the name in the JSON wins over the "Bounce" passed as an argument.
    json j = BounceClip();
    j["length"] = 0.75;
    j["name"] = "Panel@Close";
    clip = AnimationClip::FromJson(j, "Bounce", error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name(), "Panel@Close");
    EXPECT_FLOAT_EQ(clip->length(), 0.75f);
}

TEST_F(ClipJson, MalformedInputIsRefusedWithTheFieldNamed) {
    struct Case {
        const char* json;
        const char* fragment;
    };
    // Each text is well-formed JSON, so json::parse accepts it and the refusal has to come from
    // FromJson. The fragment is the part of the message that leads an author to the mistake: the
    // field name, and in some rows also the index, as in "tracks[0]" or "keys[0]".
    const Case cases[] = {
        {R"([1, 2])", "JSON object"},
        {R"({"wrapMode": "pingpong"})", "wrapMode"},
        {R"({"length": -1})", "length"},
        {R"({"tracks": {}})", "'tracks'"},
        {R"({"tracks": [ {"property": "size", "keys": [{"t":0,"v":1}]} ]})", "tracks[0]: 'property'"},
        {R"({"tracks": [ {"property": "localPosition.w", "keys": [{"t":0,"v":1}]} ]})", "'property'"},
        {R"({"tracks": [ {"property": "active.x", "keys": [{"t":0,"v":1}]} ]})", "'property'"},
        {R"({"tracks": [ {"property": "localScale", "keys": []} ]})", "'keys'"},
        {R"({"tracks": [ {"property": "localScale", "keys": [{"t":0,"v":[1,1]}]} ]})", "keys[0]: 'v' must be 3"},
        {R"({"tracks": [ {"property": "localScale", "keys": [{"t":-1,"v":[1,1,1]}]} ]})", "'t'"},
        {R"({"tracks": [ {"property": "color", "keys": [{"t":0,"v":"#12"}]} ]})", "colour"},
        {R"({"tracks": [ {"property": "active", "keys": [{"t":0,"v":"yes"}]} ]})", "true or false"},
        {R"({"tracks": [ {"path": 3, "property": "active", "keys": [{"t":0,"v":true}]} ]})", "'path'"},
        {R"({"events": [ {"time": 1} ]})", "events[0]: 'functionName'"},
        {R"({"events": [ {"time": "soon", "functionName": "A"} ]})", "'time'"},
        {R"({"events": [ {"functionName": "A", "stringParameter": 5} ]})", "stringParameter"},
    };
    for (const Case& c : cases) {
        std::string error;
        // A refusal has two halves, and both are checked: no clip comes back, and the error text
        // is filled in. The JSON is streamed into the failure message because the loop gives no
        // other hint of which row failed.
        EXPECT_EQ(AnimationClip::FromJson(json::parse(c.json), "X", error), nullptr) << c.json;
        EXPECT_THAT(error, ::testing::HasSubstr(c.fragment)) << c.json;
    }
}

TEST_F(ClipJson, LoadsByResourcePathAndCaches) {
    WriteResource("Anim/Mould/BlockWrong", BounceClip());
    auto a = Resources::Load<AnimationClip>("Anim/Mould/BlockWrong");
    ASSERT_TRUE(a);
    // BounceClip has no "name", so the clip takes the last part of its resource path, while the
    // path member keeps the whole of it.
    EXPECT_EQ(a->name(), "BlockWrong");
    EXPECT_EQ(a->path, "Anim/Mould/BlockWrong");
    EXPECT_EQ(AnimationClip::Load("Anim/Mould/BlockWrong"), a);  // one shared asset
}

TEST_F(ClipJson, MissingFileIsNullWithoutLogAndBrokenFileIsAnError) {
    LogCapture log;
    EXPECT_EQ(AnimationClip::Load("Anim/Nothing"), nullptr);
    // This count has to be taken before the broken files below are loaded, because those loads do
    // log errors into the same capture.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    // The literal is wrapped in std::string because WriteResource is overloaded for strings and
    // for json, and a bare literal converts to either, which makes the call ambiguous. The string
    // overload also writes the text unchanged, so the cut-off JSON reaches the loader as it
    // stands.
    WriteResource("Anim/Truncated", std::string(R"({"tracks": [ {"property": )"));
    EXPECT_EQ(AnimationClip::Load("Anim/Truncated"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Truncated.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not valid JSON"));

    // This file parses as JSON but its only key has no "v", so it fails one stage later than the
    // truncated one. The log must then give both the file and the place inside it.
    WriteResource("Anim/BadKey", std::string(R"({"tracks": [ {"property": "localScale", "keys": [{"t": 0}]} ]})"));
    EXPECT_EQ(AnimationClip::Load("Anim/BadKey"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "BadKey.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tracks[0].keys[0]"));
}

TEST_F(ClipJson, InMemoryTextAssetsServeAsClips) {
    // No file is written here; the text is registered under the path that Load is then asked for,
    // and it must pass through the same parsing, so the length again comes out as 2.
    Resources::AddText("Anim/Generated", BounceClip().dump());
    auto clip = AnimationClip::Load("Anim/Generated");
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->length(), 2.0f);
}

using ClipSampling = AnimWorld;

TEST_F(ClipSampling, InterpolatesLinearlyStepsTheFlagAndClampsOutsideTheKeys) {
    std::string error;
    auto clip = AnimationClip::FromJson(BounceClip(), "Bounce", error);
    ASSERT_TRUE(clip) << error;
    auto* root = GameObject::Create("Root");
    auto* lid = GameObject::Create("Lid", root->transform());
    auto* glow = GameObject::Create("Glow", lid->transform());

    struct Row {
        float time;
        float y;
        float lidZ;
        bool glowOn;
    };
    // Each track runs on its own keys. The root's y is 2t up to its last key at 1 and then holds
    // 2, while the Lid still turns at 45 degrees a second: at 1.5 that gives y 2 and 67.5 degrees.
    // The flag does not blend: at 0.49 it is still false, at 0.5 it is true.
    const Row rows[] = {
        {0.0f, 0.0f, 0.0f, false}, {0.25f, 0.5f, 11.25f, false}, {0.5f, 1.0f, 22.5f, true},
        {0.49f, 0.98f, 22.05f, false}, {1.0f, 2.0f, 45.0f, true}, {1.5f, 2.0f, 67.5f, true},
        {2.0f, 2.0f, 90.0f, true}, {5.0f, 2.0f, 90.0f, true},  // beyond the length: clamped
        {-1.0f, 0.0f, 0.0f, false},
    };
    // The rows also go back in time, from 0.5 to 0.49 and from 5 to -1, so a sample may depend on
    // the given time alone and not on the one before. Glow is switched off by the first rows and
    // must still be found at its path in order to be switched on again.
    for (const Row& r : rows) {
        clip->SampleAnimation(root, r.time);
        EXPECT_NEAR(root->transform()->localPosition().y, r.y, 1e-4) << "t=" << r.time;
        EXPECT_NEAR(lid->transform()->localEulerAngles().z, r.lidZ, 1e-3) << "t=" << r.time;
        EXPECT_EQ(glow->activeSelf(), r.glowOn) << "t=" << r.time;
    }
}

TEST_F(ClipSampling, ColourGoesToEveryColourTargetAndOneChannelKeepsTheOthers) {
    std::string error;
    auto clip = AnimationClip::FromJson(json::parse(R"({
        "tracks": [
            { "path": "Icon", "property": "color", "keys": [ {"t": 0, "v": "#FF000080"}, {"t": 1, "v": [0, 0, 1]} ] },
            { "path": "Label", "property": "color.a", "keys": [ {"t": 0, "v": 1}, {"t": 1, "v": 0} ] }
        ] })"), "Fade", error);
    ASSERT_TRUE(clip) << error;
    auto* root = GameObject::Create("Panel");
    auto* icon = GameObject::Create("Icon", root->transform());
    auto* label = GameObject::Create("Label", root->transform());
    // Two colour targets sit on one object, and the single Icon track has to write to both.
    auto* iconA = icon->AddComponent<ColorProbe>();
    auto* iconB = icon->AddComponent<ColorProbe>();
    auto* text = label->AddComponent<ColorProbe>();

    clip->SampleAnimation(root, 0.5f);
    EXPECT_NEAR(iconA->color.r, 0.5f, 1e-3);
    EXPECT_NEAR(iconA->color.b, 0.5f, 1e-3);
    // The hex colour carries its alpha in the last two digits, 80 hex or 128 of 255. The array at
    // the other end has three numbers, so its alpha is 1. Halfway between them lies about 0.751.
    EXPECT_NEAR(iconA->color.a, (128.0f / 255.0f + 1.0f) / 2.0f, 1e-3);
    EXPECT_EQ(iconA->color, iconB->color);
    EXPECT_NEAR(text->color.a, 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(text->color.r, 0.5f);  // untouched channels keep the component's colour
    EXPECT_FLOAT_EQ(text->color.g, 0.5f);
}

TEST_F(ClipSampling, TracksOfMissingOrDeadObjectsAreSkipped) {
    std::string error;
    auto clip = AnimationClip::FromJson(json::parse(R"({
        "tracks": [
            { "path": "Root", "property": "localScale", "keys": [ {"t": 0, "v": [1, 1, 1]}, {"t": 1, "v": [3, 3, 3]} ] },
            { "path": "", "property": "localPosition.x", "keys": [ {"t": 0, "v": 0}, {"t": 1, "v": 4} ] }
        ] })"), "Clear", error);
    ASSERT_TRUE(clip) << error;
    auto* mould = GameObject::Create("Mould");
    auto* root = GameObject::Create("Root", mould->transform());
    // The object is destroyed after the clip was built, so the first track finds nothing at
    // "Root". That must not end the pass: the second track still moves the mould to 4 * 0.5 = 2.
    Object::DestroyImmediate(root);
    clip->SampleAnimation(mould, 0.5f);
    EXPECT_NEAR(mould->transform()->localPosition().x, 2.0f, 1e-4);
    clip->SampleAnimation(nullptr, 0.5f);  // nothing to animate: nothing happens
}

namespace {
// Renames an object when its own object is switched on (a hook run in the middle of a sampling pass).
struct RenameOnEnable : Component {
    // Null until the test sets it, so switching the object on before then renames nothing.
    GameObject* target = nullptr;
    std::string to;
    void OnEnable() override {
        if (target) target->SetName(to);
    }
};
}  // namespace

// An animator keeps the targets its clip found from step to step: every change that could make a path find
// another object (or none) must be seen by the next step, also a change made by a hook during a step.
TEST_F(ClipSampling, KeptTargetsFollowRenamesNewParentsNewObjectsAndNewTracks) {
    std::string error;
    // The order of the tracks matters: Switch comes before Arm, so a hook run by the first track
    // can change what the second one finds. Switch stays off in the steps at 0.5, 0.6 and 0.7 and
    // comes on in the step at 1.0. Arm's x is ten times the time, so each value below tells which
    // step wrote it.
    auto clip = AnimationClip::FromJson(json::parse(R"({
        "tracks": [
            { "path": "Switch", "property": "active", "keys": [ {"t": 0, "v": false}, {"t": 0.9, "v": true} ] },
            { "path": "Arm", "property": "localPosition.x", "keys": [ {"t": 0, "v": 0}, {"t": 1, "v": 10} ] },
            { "path": "", "property": "localRotation", "keys": [ {"t": 0, "v": [0, 0, 30]}, {"t": 1, "v": [0, 0, 30]} ] }
        ] })"), "Reach", error);
    ASSERT_TRUE(clip) << error;
    auto* root = GameObject::Create("Root");
    auto* other = GameObject::Create("Other");
    auto* sw = GameObject::Create("Switch", root->transform());
    auto* hook = sw->AddComponent<RenameOnEnable>();
    auto* first = GameObject::Create("Arm", root->transform());
    GameObject* second = nullptr;
    GameObject* third = nullptr;
    // The same bindings go into every step. With a fresh set each time there would be no
    // remembered target that could go stale, and the test would show nothing.
    AnimationBindings kept;
    auto x = [](GameObject* g) { return g->transform()->localPosition().x; };

    clip->SampleAnimation(root, 0.5f, kept);
    EXPECT_NEAR(x(first), 5, 1e-4);
    EXPECT_NEAR(root->transform()->localEulerAngles().z, 30, 1e-3);

    // The remembered object still exists but no longer has the name on the path. The new Arm must
    // get the 6, and the old one must keep the 5 from the step before.
    first->SetName("Old");
    second = GameObject::Create("Arm", root->transform());
    clip->SampleAnimation(root, 0.6f, kept);
    EXPECT_NEAR(x(second), 6, 1e-4) << "renamed away, and a new object at the path";
    EXPECT_NEAR(x(first), 5, 1e-4);

    // The arm is alive and still has the right name; only its parent changed. It keeps its local x
    // of 6 through the move, so a 7 afterwards would mean that the old target was still written
    // to.
    second->transform()->SetParent(other->transform(), false);
    clip->SampleAnimation(root, 0.7f, kept);
    EXPECT_NEAR(x(second), 6, 1e-4) << "moved out from under the root";
    EXPECT_NEAR(x(first), 5, 1e-4) << "nothing at the path";

    // When this step begins there is no Arm under the root. The Switch track turns its object on,
    // OnEnable gives the first arm its old name back, and the Arm track that follows must find it
    // in the same pass. Looking up all targets once at the start of the step would miss it.
    hook->target = first;
    hook->to = "Arm";
    clip->SampleAnimation(root, 1.0f, kept);
    EXPECT_TRUE(sw->activeSelf());
    EXPECT_NEAR(x(first), 10, 1e-4) << "renamed by a hook of an earlier track of the same step";

    // The remembered pointer now refers to a destroyed object, and another object has taken its
    // name and place. The step has to reach the new one: 10 * 0.2 = 2.
    Object::DestroyImmediate(first);
    third = GameObject::Create("Arm", root->transform());
    clip->SampleAnimation(root, 0.2f, kept);
    EXPECT_NEAR(x(third), 2, 1e-4) << "destroyed and made again";

    // The bindings were made when the clip had three tracks, so they have to take in a fourth. Its
    // single key gives a scale of 2 at whatever time is sampled.
    AnimationTrack grow;
    grow.path = "Arm";
    grow.property = AnimatedProperty::LocalScale;
    grow.keys = {AnimationKey{0.0f, {2, 2, 2, 0}}};
    clip->AddTrack(grow);
    // Both keys of the root's rotation hold 30, so a step that skipped the write because the
    // clip's value had not changed would leave the 5 in place.
    root->transform()->SetLocalEulerAngles({0, 0, 5});  // moved by code: the clip puts it back
    clip->SampleAnimation(root, 0.3f, kept);
    EXPECT_NEAR(third->transform()->localScale().x, 2, 1e-6) << "a track added to the clip";
    EXPECT_NEAR(root->transform()->localEulerAngles().z, 30, 1e-3);
}

namespace {
// Comparing floats with == would take -0 for +0 and would never match a NaN with itself. Bit
// patterns show a lost sign and let a NaN on both sides count as equal.
std::array<std::uint32_t, 3> Bits(Vector3 v) {
    return {std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y), std::bit_cast<std::uint32_t>(v.z)};
}
}  // namespace

// Tracks whose keys all hold one value are read from the first key instead of being interpolated: what
// lands on the object must still be what interpolating gives, to the bit, at every time (between two equal
// keys of -0 or of infinity interpolation does not give the key back, so those are interpolated).
TEST_F(ClipSampling, TracksOfEqualKeysWriteWhatInterpolationGives) {
    struct Case {
        const char* name;
        std::vector<float> keyTimes;
        float value;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Two keys of -0 show why equal keys are not enough for the shortcut: -0 + (-0 - -0) * f is +0
    // between the keys, while at or outside them the key itself, -0, is given. Two infinities give
    // NaN in between, since infinity minus infinity has no value.
    const Case cases[] = {
        {"a quarter, three keys", {0, 0.5f, 1}, 0.25f},
        {"plus zero", {0, 1}, 0.0f},
        {"minus zero", {0, 1}, -0.0f},
        {"a lone minus zero", {0.5f}, -0.0f},
        {"the largest float", {0, 0.4f, 1}, std::numeric_limits<float>::max()},
        {"a denormal", {0, 1}, std::numeric_limits<float>::denorm_min()},
        {"infinity", {0, 1}, inf},
        {"minus infinity, one key", {0.2f}, -inf},
        {"keys at one time", {0.5f, 0.5f}, 3.0f},
    };
    const float times[] = {-1.0f, 0.0f, 0.1f, 0.3f, 0.5f, 0.75f, 1.0f, 2.0f};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AnimationTrack track;
        track.property = AnimatedProperty::LocalPosition;
        for (float t : k.keyTimes) track.keys.push_back(AnimationKey{t, {k.value, k.value, k.value, 0}});
        // A copy with the same keys that drives only the y of the scale, so the one-channel write
        // is checked next to the whole-vector one.
        AnimationTrack scale = track;
        scale.property = AnimatedProperty::LocalScale;
        scale.channel = 1;
        AnimationClip clip;
        clip.SetLength(2.0f);
        clip.AddTrack(track);
        clip.AddTrack(scale);
        auto* root = GameObject::Create("Root");
        for (float t : times) {
            float v[4], s[4];
            // Sampling the track directly gives the reference; the clip's own pass over the same
            // track is what is being tested.
            track.Sample(t, v);
            scale.Sample(t, s);
            // 7 and 5 are not among the values of the cases, so a write that was left out shows up
            // as a mismatch.
            root->transform()->SetLocalPosition({7, 7, 7});  // moved by code between steps: written again
            root->transform()->SetLocalScale({5, 5, 5});
            clip.SampleAnimation(root, t);
            EXPECT_EQ(Bits(root->transform()->localPosition()), Bits({v[0], v[1], v[2]})) << "t=" << t;
            // A one-channel track delivers its value in slot 0 whichever channel it drives, so
            // s[0] lands in y, while x and z keep the 5 set just before.
            EXPECT_EQ(Bits(root->transform()->localScale()), Bits({5, s[0], 5})) << "t=" << t;
        }
        Object::DestroyImmediate(root);
    }
}

// A whole-rotation track keeps its last turn and writes it without normalising it again: what lands on the
// object must be, to the bit, what SetLocalRotation of the Euler rotation of the sampled angles stores, for
// turns held over steps, turns new every step, and after code turned the object between steps.
TEST_F(ClipSampling, WholeRotationTracksStoreWhatSetLocalRotationStores) {
    struct Case {
        const char* name;
        std::array<float, 3> from, to;
    };
    const Case cases[] = {
        {"held at zero", {0, 0, 0}, {0, 0, 0}},
        {"held at minus zero", {-0.0f, 0, -0.0f}, {-0.0f, 0, -0.0f}},
        {"held off the axes", {10, 20, 30}, {10, 20, 30}},
        {"about z, as the idle arms", {0, 0, -8}, {0, 0, -12}},
        {"about x", {15, 0, 0}, {-40, 0, 0}},
        {"all three, past a full turn", {-170, 95, 720}, {190, -95, -725}},
        {"through the pole", {80, 10, 0}, {100, 10, 0}},
        // Rotations whose second normalising moves a bit: the stored turn must be the twice-normalised one.
        {"held, normalised twice differs", {-85.5f, -39.75f, -256.5f}, {-85.5f, -39.75f, -256.5f}},
        {"towards one that differs", {0, 0, 0}, {75.5f, 40.75f, 226.5f}},
    };
    // 0.25 comes twice, and 1.5 lies past the last key and gives the angles of 1.0 again, so even
    // the cases that turn have steps where the angles repeat and the kept turn can be used.
    const float times[] = {0.0f, 0.25f, 0.25f, 0.5f, 0.9f, 1.0f, 1.5f};
    auto bits = [](Quaternion q) {
        return std::array<std::uint32_t, 4>{std::bit_cast<std::uint32_t>(q.x), std::bit_cast<std::uint32_t>(q.y),
                                            std::bit_cast<std::uint32_t>(q.z), std::bit_cast<std::uint32_t>(q.w)};
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AnimationTrack track;
        track.path = "Arm";
        track.property = AnimatedProperty::LocalRotation;
        track.keys.push_back(AnimationKey{0.0f, {k.from[0], k.from[1], k.from[2], 0}});
        track.keys.push_back(AnimationKey{1.0f, {k.to[0], k.to[1], k.to[2], 0}});
        AnimationClip clip;
        clip.SetLength(1.0f);
        clip.AddTrack(track);
        auto* root = GameObject::Create("Root");
        auto* arm = GameObject::Create("Arm", root->transform());
        // The reference is a second object turned through SetLocalRotation, so whatever the setter
        // does to a quaternion before storing it is part of the expected bits. Comparing with the
        // bare result of Quaternion::Euler would leave that out.
        auto* reference = GameObject::Create("Reference");
        AnimationBindings kept;
        for (std::size_t i = 0; i < std::size(times); ++i) {
            const float t = times[i];
            float v[4];
            track.Sample(t, v);
            reference->transform()->SetLocalRotation(Quaternion::Euler(v[0], v[1], v[2]));
            // Only odd steps disturb the arm. The second 0.25 and the 1.5 fall on even steps, so
            // they repeat the angles on an untouched arm; in the held cases the odd steps repeat
            // the angles on an arm that was moved, and there the kept turn must still be written.
            if (i % 2 == 1) arm->transform()->SetLocalEulerAngles({3, 4, 5});  // turned by code: written again
            clip.SampleAnimation(root, t, kept);
            EXPECT_EQ(bits(arm->transform()->localRotation()), bits(reference->transform()->localRotation()))
                << "t=" << t;
        }
        Object::DestroyImmediate(root);
        Object::DestroyImmediate(reference);
    }
}

namespace {
// A colour target whose setter runs outside code: renames or destroys objects in the middle of a pass.
struct MeddlingColor : Component, IColorTarget {
    // A rename is carried out by the next colour write and then cleared, so it acts in one step
    // only. While both pointers are null the setter changes nothing.
    GameObject* rename = nullptr;
    std::string to;
    GameObject* destroy = nullptr;
    Color GetColor() const override { return Color::White(); }
    void SetColor(const Color&) override {
        if (rename) rename->SetName(to);
        if (destroy) Object::DestroyImmediate(destroy);
        rename = nullptr;
        destroy = nullptr;
    }
};
}  // namespace

TEST_F(ClipSampling, ATrackAfterAColourSetterSeesWhatTheSetterChanged) {
    std::string error;
    // The colour track stands first, so its setter has already run when the Arm track of the same
    // pass is applied.
    auto clip = AnimationClip::FromJson(json::parse(R"({
        "tracks": [
            { "path": "Icon", "property": "color.a", "keys": [ {"t": 0, "v": 1}, {"t": 1, "v": 0} ] },
            { "path": "Arm", "property": "localPosition.x", "keys": [ {"t": 0, "v": 0}, {"t": 1, "v": 10} ] }
        ] })"), "Meddle", error);
    ASSERT_TRUE(clip) << error;
    auto* root = GameObject::Create("Root");
    auto* icon = GameObject::Create("Icon", root->transform());
    auto* first = GameObject::Create("Arm", root->transform());
    auto* second = GameObject::Create("Spare", root->transform());
    auto* meddler = icon->AddComponent<MeddlingColor>();
    AnimationBindings kept;
    // A plain step first, with nothing for the setter to do: it gives the bindings their targets
    // and leaves the first arm at x 1.
    clip->SampleAnimation(root, 0.1f, kept);
    EXPECT_NEAR(first->transform()->localPosition().x, 1, 1e-4);

    meddler->rename = first;
    meddler->to = "Old";
    clip->SampleAnimation(root, 0.2f, kept);
    EXPECT_NEAR(first->transform()->localPosition().x, 1, 1e-4) << "renamed away by the setter of the same step";

    // The opposite case: the path led nowhere after the last step, and the setter puts the spare
    // object on it just before the Arm track runs, so that object gets 10 * 0.3 = 3.
    meddler->rename = second;
    meddler->to = "Arm";
    clip->SampleAnimation(root, 0.3f, kept);
    EXPECT_NEAR(second->transform()->localPosition().x, 3, 1e-4) << "renamed onto the path by the setter";

    // The Ref is taken while the root is alive, because after the step the raw pointer can no
    // longer be asked anything. The Ref does not keep the object alive; it only tells that it is
    // gone.
    Ref<GameObject> rootRef(root);
    meddler->destroy = root;
    clip->SampleAnimation(root, 0.4f, kept);  // the root dies in the first track: the rest is left
    EXPECT_FALSE(rootRef.Alive());
}

// Few keys are walked, many searched: both must land in the segment that holds the time, also on a key's
// own time, between keys, before the first and after the last, and on repeated key times.
TEST(AnimationTrackSample, EveryCountOfKeysFindsTheSegmentOfTheTime) {
    // One more key is appended below, so the tracks really hold 2, 3, 4, 9, 10 and 13 keys.
    for (int count : {1, 2, 3, 8, 9, 12}) {
        AnimationTrack track;
        track.property = AnimatedProperty::LocalPosition;
        track.channel = 0;
        for (int i = 0; i < count; ++i) {
            // An even i gives its own number, an odd one the even number before it plus a half: i
            // = 3 gives 2 + 0.5 = 2.5. The gaps therefore alternate between 0.5 and 1.5, and a
            // lookup that assumed even spacing would fail.
            const float t = static_cast<float>(i / 2 * 2 == i ? i : i - 1) + (i % 2 ? 0.5f : 0.0f);  // 0 0.5 2 2.5 ...
            track.keys.push_back(AnimationKey{t, {static_cast<float>(i * i), 0, 0, 0}});
        }
        // From the last time on, the later of the two keys counts, so the track ends on -1. With a
        // count of 1 both keys lie at 0: time 0 gives the first key's 0, and 0.125 already gives
        // -1.
        track.keys.push_back(AnimationKey{track.keys.back().time, {-1.0f, 0, 0, 0}});  // a repeated last time
        // Steps of 0.125 and key times in halves are exact in binary floating point, so the loop
        // lands on each key's own time and not merely near it.
        for (float time = -0.5f; time <= track.keys.back().time + 1.0f; time += 0.125f) {
            float expected = 0.0f;
            const auto& k = track.keys;
            if (time <= k.front().time) {
                expected = k.front().value[0];
            } else if (time >= k.back().time) {
                expected = k.back().value[0];
            } else {
                // Finds the first key strictly later than the time. The checks above leave only
                // times between the first and last key, so hi ends at 1 or more and within the
                // keys, and the two key times differ, which keeps the division from being by zero.
                // For example, 1.25 lies between 0.5 (value 1) and 2 (value 4): f is 0.5 and the
                // result 2.5.
                std::size_t hi = 0;
                while (!(time < k[hi].time)) ++hi;
                const float f = (time - k[hi - 1].time) / (k[hi].time - k[hi - 1].time);
                expected = k[hi - 1].value[0] + (k[hi].value[0] - k[hi - 1].value[0]) * f;
            }
            // Filled with 9 so that the zeros checked below must have been written by Sample.
            float out[4] = {9, 9, 9, 9};
            track.Sample(time, out);
            // The comparison is exact, so the formula above has to round just as Sample does;
            // reordering the arithmetic on either side can break it in the last bit.
            EXPECT_EQ(out[0], expected) << count << " keys, t=" << time;
            EXPECT_EQ(out[1], 0.0f) << "the channels a key does not hold are zero";
            EXPECT_EQ(out[3], 0.0f);
        }
    }
}
