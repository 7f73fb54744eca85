// Clip files: parsing, malformed input, loading by resource path, and sampling onto objects.
#include <gmock/gmock.h>

#include "AnimTestSupport.h"

using namespace eng;
using animtest::AnimWorld;
using animtest::ColorProbe;
using nlohmann::json;

namespace {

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
    EXPECT_EQ(clip->tracks()[1].channel, 2);
    ASSERT_EQ(clip->events().size(), 2u);
    EXPECT_EQ(clip->events()[0], (AnimationEvent{0.5f, "Hit", "mid"}));  // kept as authored, not sorted
    EXPECT_EQ(clip->events()[1], (AnimationEvent{0.1f, "Hit", ""}));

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
        EXPECT_EQ(AnimationClip::FromJson(json::parse(c.json), "X", error), nullptr) << c.json;
        EXPECT_THAT(error, ::testing::HasSubstr(c.fragment)) << c.json;
    }
}

TEST_F(ClipJson, LoadsByResourcePathAndCaches) {
    WriteResource("Anim/Mould/BlockWrong", BounceClip());
    auto a = Resources::Load<AnimationClip>("Anim/Mould/BlockWrong");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name(), "BlockWrong");
    EXPECT_EQ(a->path, "Anim/Mould/BlockWrong");
    EXPECT_EQ(AnimationClip::Load("Anim/Mould/BlockWrong"), a);  // one shared asset
}

TEST_F(ClipJson, MissingFileIsNullWithoutLogAndBrokenFileIsAnError) {
    LogCapture log;
    EXPECT_EQ(AnimationClip::Load("Anim/Nothing"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);

    WriteResource("Anim/Truncated", std::string(R"({"tracks": [ {"property": )"));
    EXPECT_EQ(AnimationClip::Load("Anim/Truncated"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Truncated.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "not valid JSON"));

    WriteResource("Anim/BadKey", std::string(R"({"tracks": [ {"property": "localScale", "keys": [{"t": 0}]} ]})"));
    EXPECT_EQ(AnimationClip::Load("Anim/BadKey"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "BadKey.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tracks[0].keys[0]"));
}

TEST_F(ClipJson, InMemoryTextAssetsServeAsClips) {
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
    const Row rows[] = {
        {0.0f, 0.0f, 0.0f, false}, {0.25f, 0.5f, 11.25f, false}, {0.5f, 1.0f, 22.5f, true},
        {0.49f, 0.98f, 22.05f, false}, {1.0f, 2.0f, 45.0f, true}, {1.5f, 2.0f, 67.5f, true},
        {2.0f, 2.0f, 90.0f, true}, {5.0f, 2.0f, 90.0f, true},  // beyond the length: clamped
        {-1.0f, 0.0f, 0.0f, false},
    };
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
    auto* iconA = icon->AddComponent<ColorProbe>();
    auto* iconB = icon->AddComponent<ColorProbe>();
    auto* text = label->AddComponent<ColorProbe>();

    clip->SampleAnimation(root, 0.5f);
    EXPECT_NEAR(iconA->color.r, 0.5f, 1e-3);
    EXPECT_NEAR(iconA->color.b, 0.5f, 1e-3);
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
    Object::DestroyImmediate(root);
    clip->SampleAnimation(mould, 0.5f);
    EXPECT_NEAR(mould->transform()->localPosition().x, 2.0f, 1e-4);
    clip->SampleAnimation(nullptr, 0.5f);  // nothing to animate: nothing happens
}

namespace {
// Renames an object when its own object is switched on (a hook run in the middle of a sampling pass).
struct RenameOnEnable : Component {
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
    AnimationBindings kept;
    auto x = [](GameObject* g) { return g->transform()->localPosition().x; };

    clip->SampleAnimation(root, 0.5f, kept);
    EXPECT_NEAR(x(first), 5, 1e-4);
    EXPECT_NEAR(root->transform()->localEulerAngles().z, 30, 1e-3);

    first->SetName("Old");
    second = GameObject::Create("Arm", root->transform());
    clip->SampleAnimation(root, 0.6f, kept);
    EXPECT_NEAR(x(second), 6, 1e-4) << "renamed away, and a new object at the path";
    EXPECT_NEAR(x(first), 5, 1e-4);

    second->transform()->SetParent(other->transform(), false);
    clip->SampleAnimation(root, 0.7f, kept);
    EXPECT_NEAR(x(second), 6, 1e-4) << "moved out from under the root";
    EXPECT_NEAR(x(first), 5, 1e-4) << "nothing at the path";

    hook->target = first;
    hook->to = "Arm";
    clip->SampleAnimation(root, 1.0f, kept);
    EXPECT_TRUE(sw->activeSelf());
    EXPECT_NEAR(x(first), 10, 1e-4) << "renamed by a hook of an earlier track of the same step";

    Object::DestroyImmediate(first);
    third = GameObject::Create("Arm", root->transform());
    clip->SampleAnimation(root, 0.2f, kept);
    EXPECT_NEAR(x(third), 2, 1e-4) << "destroyed and made again";

    AnimationTrack grow;
    grow.path = "Arm";
    grow.property = AnimatedProperty::LocalScale;
    grow.keys = {AnimationKey{0.0f, {2, 2, 2, 0}}};
    clip->AddTrack(grow);
    root->transform()->SetLocalEulerAngles({0, 0, 5});  // moved by code: the clip puts it back
    clip->SampleAnimation(root, 0.3f, kept);
    EXPECT_NEAR(third->transform()->localScale().x, 2, 1e-6) << "a track added to the clip";
    EXPECT_NEAR(root->transform()->localEulerAngles().z, 30, 1e-3);
}
