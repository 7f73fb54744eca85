// Scene and template files: building, references by path, errors, and the scene manager's modes.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>

#include "TestWorld.h"

using namespace eng;
using nlohmann::json;

namespace {
// These tests feed JSON scenes and templates to the engine, then check the objects that come out,
// the error lines in the log, and what stays after a failure. Holder is the probe component: its
// fields take a number, a string, two kinds of reference and a list, and Awake records whether the
// target was already alive. Scene tests register or write JSON, request a load, and run frames
// before they look, while template tests register, load and instantiate with no frame in between.
// Failure cases wrap the attempt in a LogCapture and then search the world for leftovers.
struct Holder : Component {
    const char* TypeName() const override { return "Holder"; }
    int number = 0;
    std::string label;
    Ref<GameObject> target;
    Ref<Holder> peer;
    std::vector<Ref<GameObject>> list;
    bool targetSeenInAwake = false;
    // The context goes along with each read so that a wrong value can be reported against the
    // object being built. Absent keys are no error: several templates below give only a number and
    // still have to build without an error line.
    void Deserialize(const json& f, LoadContext& ctx) override {
        ReadField(f, "number", number, &ctx);
        ReadField(f, "label", label, &ctx);
        ctx.ReadRef(f, "target", target);
        ctx.ReadRef(f, "peer", peer);
        ctx.ReadRefList(f, "list", list);
    }
    // The flag is set once and never recomputed. If references were filled in after Awake, it
    // would stay false even though the target looks right later in the test.
    void Awake() override { targetSeenInAwake = target.Alive(); }
};
MR_REGISTER_COMPONENT(Holder);

// The references point forward on purpose: Root's Holder names Leaf, which is a grandchild, and
// Other, which comes later in the list. They can resolve only once the whole tree exists.
// "Root/Child/Leaf" starts at a root object of the scene, while "./Child" starts at the object
// that carries the component.
json TableScene() {
    return json::parse(R"({
      "name": "S",
      "objects": [
        { "name": "Root", "transform": { "position": [1, 0, 0] },
          "components": [ { "type": "Holder", "number": 7, "label": "root",
                            "target": { "ref": "Root/Child/Leaf" },
                            "peer": { "ref": "Other", "component": "Holder" },
                            "list": [ { "ref": "./Child" }, { "ref": "Other" } ] } ],
          "children": [ { "name": "Child", "children": [ { "name": "Leaf", "layer": "MouldPart" } ] } ] },
        { "name": "Other", "active": false, "components": [ { "type": "Holder", "number": 2 } ] }
      ]
    })");
}
}  // namespace

class SceneLoad : public test::WorldTest {};

TEST_F(SceneLoad, BuildsObjectsFieldsAndReferencesBeforeAwake) {
    SceneManager::RegisterSceneJson("S", TableScene());
    SceneManager::LoadScene("S");
    // The load is given one frame to take effect before anything is looked up.
    Frames(1);
    auto* root = GameObject::Find("Root");
    ASSERT_NE(root, nullptr);
    auto* h = root->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->number, 7);
    EXPECT_EQ(h->label, "root");
    EXPECT_TRUE(h->targetSeenInAwake);
    EXPECT_EQ(h->target->GetName(), "Leaf");
    EXPECT_EQ(h->target->layer(), LayerMask::NameToLayer("MouldPart"));
    // Other is inactive, yet the reference to it must be alive. Path references reach inactive
    // objects, whereas the lookup by name further down does not.
    ASSERT_TRUE(h->peer.Alive());
    EXPECT_EQ(h->peer->number, 2);
    // The size is asserted, not just expected, because the next two lines index the list.
    ASSERT_EQ(h->list.size(), 2u);
    EXPECT_EQ(h->list[0]->GetName(), "Child");
    EXPECT_EQ(h->list[1]->GetName(), "Other");
    EXPECT_EQ(GameObject::Find("Other"), nullptr) << "inactive objects are not found by name";
    EXPECT_EQ(SceneManager::GetActiveScene().name, "S");
}

// A working scene is loaded first so that there is something to lose. Each bad scene then fails
// for a different reason, and Keep and the active scene name must come through unchanged.
TEST_F(SceneLoad, BrokenFilesFailAndLeaveTheCurrentScene) {
    SceneManager::RegisterSceneJson("Good", json::parse(R"({"objects":[{"name":"Keep"}]})"));
    SceneManager::LoadScene("Good");
    Frames(1);
    // The expected texts are fragments of a log line. Where a fragment starts with "A:", the error
    // must also name the object in which the problem lies.
    struct Case { const char* name; json scene; const char* expect; } cases[] = {
        {"UnknownType", json::parse(R"({"objects":[{"name":"A","components":[{"type":"NoSuchThing"}]}]})"), "unknown component type 'NoSuchThing'"},
        {"MissingRef", json::parse(R"({"objects":[{"name":"A","components":[{"type":"Holder","target":{"ref":"Nope/X"}}]}]})"), "A: reference to a path that does not exist: 'Nope/X'"},
        {"BadField", json::parse(R"({"objects":[{"name":"A","components":[{"type":"Holder","number":"seven"}]}]})"), "field 'number' should be an integer"},
        {"NoObjects", json::parse(R"({"name":"x"})"), "a scene needs an \"objects\" list"},
        {"MissingTemplate", json::parse(R"({"objects":[{"template":"Nope/Prefab"}]})"), "template does not exist: 'Nope/Prefab'"},
    };
    for (auto& c : cases) {
        // A fresh capture per case keeps a message from an earlier case from satisfying this one.
        LogCapture cap;
        SceneManager::RegisterSceneJson(c.name, c.scene);
        SceneManager::LoadScene(c.name);
        Frames(1);
        EXPECT_TRUE(cap.Contains(LogLevel::Error, c.expect)) << c.name;
        // A scene registered from memory has no file on disk, so its errors carry the made-up path
        // "<memory>/" plus the scene name, for example "<memory>/BadField".
        EXPECT_TRUE(cap.Contains(LogLevel::Error, std::string("<memory>/") + c.name)) << "the error names the file";
        EXPECT_NE(GameObject::Find("Keep"), nullptr) << c.name;
        // This has force in the first three cases, which name an object A. The last two never
        // mention A and are covered by the Keep and scene name checks.
        EXPECT_EQ(GameObject::Find("A"), nullptr) << "nothing of a failed load stays: " << c.name;
        EXPECT_EQ(SceneManager::GetActiveScene().name, "Good");
    }
}

// This is the one test that reads a scene from disk. It needs a temporary assets directory with a
// Scenes folder, and the file in it stops in the middle of an object.
TEST_F(SceneLoad, InvalidJsonFileAndMissingScene) {
    std::string dir = test::MakeTempDir("mr-assets");
    std::filesystem::create_directories(dir + "/Scenes");
    std::filesystem::create_directories(dir + "/Resources");
    { std::ofstream(dir + "/Scenes/Broken.json") << "{ \"objects\": [ { \"name\": "; }
    Paths::SetAssetsDir(dir);
    LogCapture cap;
    // Three loads are requested before a single frame runs. Each must still log its own error, so
    // one failure may not swallow the requests behind it.
    SceneManager::LoadScene("Broken");
    SceneManager::LoadScene("Absent");
    // A name that climbs out of the scenes folder gets the same "not found" answer as a scene that
    // does not exist.
    SceneManager::LoadScene("../../etc/passwd");
    Frames(1);
    // The setting is changed back before the checks and before the directory is deleted, so it no
    // longer names a folder that is about to vanish.
    Paths::SetAssetsDir("");
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Broken.json: (file): not valid JSON"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "scene 'Absent' not found"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "scene '../../etc/passwd' not found"));
    std::filesystem::remove_all(dir);
}

TEST_F(SceneLoad, SingleReplacesAdditiveAddsAndSurvivorsStay) {
    SceneManager::RegisterSceneJson("One", json::parse(R"({"objects":[{"name":"A"}]})"));
    SceneManager::RegisterSceneJson("Two", json::parse(R"({"objects":[{"name":"B"}]})"));
    SceneManager::RegisterSceneJson("Three", json::parse(R"({"objects":[{"name":"C"}]})"));
    SceneManager::LoadScene("One");
    Frames(1);
    // Created while One is the only scene, then marked before the replacing load below. Without
    // the mark it would be expected to go the same way as A and B.
    auto* keep = GameObject::Create("Survivor");
    SceneManager::DontDestroyOnLoad(keep);
    SceneManager::LoadScene("Two", LoadSceneMode::Additive);
    Frames(1);
    EXPECT_NE(GameObject::Find("A"), nullptr);
    EXPECT_NE(GameObject::Find("B"), nullptr);
    // One and Two count, but the surviving object does not add a scene of its own.
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    std::vector<std::string> loaded;
    // The listener is added after One and Two have loaded, which is why only "Three" may appear in
    // the list at the end.
    SceneManager::sceneLoaded().Add([&](Scene s, LoadSceneMode) { loaded.push_back(s.name); });
    // No mode is given, and the checks below expect replacement: A and B disappear and the scene
    // count falls from 2 to 1.
    auto op = SceneManager::LoadSceneAsync("Three");
    Frames(1);
    EXPECT_FALSE(op->isDone()) << "an asynchronous load completes on a later frame";
    // Four frames have now run since the request. The test fixes that the load is unfinished after
    // one and finished by the fourth, and leaves the exact frame open.
    Frames(3);
    EXPECT_TRUE(op->isDone());
    EXPECT_EQ(GameObject::Find("A"), nullptr);
    EXPECT_EQ(GameObject::Find("B"), nullptr);
    EXPECT_NE(GameObject::Find("C"), nullptr);
    EXPECT_NE(GameObject::Find("Survivor"), nullptr);
    EXPECT_THAT(loaded, ::testing::ElementsAre("Three"));
    EXPECT_EQ(SceneManager::sceneCount(), 1);
}

// Kit contains Part as a child and overrides some of it. The entry lists a Holder with number 5
// but no target, so the number must change from 1 to 5 while the target from Part is kept.
TEST_F(SceneLoad, TemplatesInstantiateAndNestWithOverrides) {
    Resources::AddTemplate("Test/Part", json::parse(R"({"name":"Part","children":[{"name":"handPoint"}],
        "components":[{"type":"Holder","number":1,"target":{"ref":"./handPoint"}}]})"));
    Resources::AddTemplate("Test/Kit", json::parse(R"({"name":"Kit","children":[
        {"template":"Test/Part","name":"P1","transform":{"position":[0,1,0]},"components":[{"type":"Holder","number":5}]}]})"));
    auto kit = Resources::LoadTemplate("Test/Kit");
    ASSERT_TRUE(kit);
    GameObject* go = Instantiate(*kit);
    ASSERT_NE(go, nullptr);
    // Finding the child as "P1" already shows that the name given in Kit replaces the name "Part"
    // from the nested template.
    Transform* p1 = go->transform()->Find("P1");
    ASSERT_NE(p1, nullptr);
    auto* h = p1->GetComponent<Holder>();
    EXPECT_EQ(h->number, 5) << "the instance's fields override the template's";
    EXPECT_EQ(h->target->GetName(), "handPoint") << "references inside the nested template resolve in it";
    EXPECT_NEAR(p1->localPosition().y, 1, 1e-6);
    // This call copies a live object rather than a template. The copy must bring along the nested
    // child and its handPoint.
    GameObject* clone = Instantiate(go);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->transform()->Find("P1/handPoint"), nullptr);
}

// Both loads of one path must give the same pointer. The two handles share ownership of the text,
// and the cache may let go of it only after both are reset.
TEST_F(SceneLoad, ResourcesCacheAndReleaseUnreferenced) {
    Resources::AddText("Test/T", "hello");
    auto a = Resources::LoadText("Test/T");
    auto b = Resources::LoadText("Test/T");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(Resources::LoadText("Test/Missing"), nullptr);
    EXPECT_EQ(Resources::LoadText("../CMakeLists"), nullptr) << "paths may not leave the resources folder";
    a.reset();
    // One handle is gone but the other still holds the text, so nothing is released and the count
    // is 0.
    EXPECT_EQ(Resources::UnloadUnusedAssets(), 0) << "still held";
    b.reset();
    // Exactly 1: the text itself. The two lookups that returned null leave nothing behind to be
    // counted.
    EXPECT_EQ(Resources::UnloadUnusedAssets(), 1);
}

// Instances of one template are built from keys looked up once: each must still be a whole object tree of
// its own, with its own components and references, however often the template is used.
TEST_F(SceneLoad, InstancesOfATemplateAreIndependentOfEachOtherAndOfTheTemplate) {
    // The values differ from the defaults where possible, such as a disabled component, an
    // inactive child and a scale of 2, so that a field lost on the second instance shows up.
    Resources::AddTemplate("Test/Piece", json::parse(R"({"name":"Piece","layer":"MouldPart","tag":"Part",
        "transform":{"position":[1,2,3],"scale":[2,2,2]},
        "components":[{"type":"Holder","number":4,"label":"piece","target":{"ref":"./Hold"},"enabled":false}],
        "children":[{"name":"Hold","active":false},{"name":"Mesh","children":[{"name":"Shell"}]}]})"));
    auto tmpl = Resources::LoadTemplate("Test/Piece");
    ASSERT_TRUE(tmpl);
    GameObject* first = Instantiate(*tmpl);
    ASSERT_NE(first, nullptr);
    auto* h1 = first->GetComponent<Holder>();
    ASSERT_NE(h1, nullptr);
    // The first instance is altered in its fields, enabled state, name and hierarchy before the
    // second is built. Anything shared between the two would then show in the second.
    h1->number = 99;
    h1->label = "changed";
    h1->SetEnabled(true);
    first->SetName("Renamed");
    // Shell is moved out of the first instance altogether. The second must still have its own at
    // "Mesh/Shell".
    first->transform()->Find("Mesh/Shell")->SetParent(nullptr);
    GameObject* second = Instantiate(*tmpl);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), "Piece");
    EXPECT_EQ(second->layer(), LayerMask::NameToLayer("MouldPart"));
    EXPECT_EQ(second->tag(), "Part");
    EXPECT_NEAR(second->transform()->localPosition().z, 3, 1e-6);
    EXPECT_NEAR(second->transform()->localScale().x, 2, 1e-6);
    auto* h2 = second->GetComponent<Holder>();
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, h1);
    EXPECT_EQ(h2->number, 4);
    EXPECT_EQ(h2->label, "piece");
    EXPECT_FALSE(h2->enabled());
    ASSERT_TRUE(h2->target.Alive());
    // Both instances own a child called Hold, so the name alone would not tell a right reference
    // from a wrong one. Comparing the parent does.
    EXPECT_EQ(h2->target->transform()->parent(), second->transform()) << "a reference resolves in its own instance";
    EXPECT_FALSE(h2->target->activeSelf());
    ASSERT_EQ(second->transform()->childCount(), 2);
    EXPECT_EQ(second->transform()->GetChild(0)->GetName(), "Hold") << "children keep the file's order";
    EXPECT_EQ(second->transform()->GetChild(1)->GetName(), "Mesh");
    EXPECT_NE(second->transform()->Find("Mesh/Shell"), nullptr);
    EXPECT_EQ(tmpl->root["components"][0]["number"], 4) << "the template itself is not touched";
    // Building the second instance must not redirect the reference held by the first.
    EXPECT_EQ(h1->target->transform()->parent(), first->transform());

    // A template registered again under its path is read anew.
    Resources::AddTemplate("Test/Piece", json::parse(R"({"name":"Other","components":[{"type":"Holder","number":8}]})"));
    // The old template had two children and number 4. The new one must give no children and number
    // 8, so nothing of the earlier reading may be mixed in.
    GameObject* third = Instantiate(*Resources::LoadTemplate("Test/Piece"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetName(), "Other");
    EXPECT_EQ(third->GetComponent<Holder>()->number, 8);
    EXPECT_EQ(third->transform()->childCount(), 0);
}

// A malformed template gets its error line on every instance, not only on the first, and leaves nothing.
TEST_F(SceneLoad, MalformedTemplatesFailOnEveryInstanceWithTheirLine) {
    // The fragments show how deep the error path goes: a bad field on the root is reported under
    // "A", and one on its child under "A/B".
    struct Case { const char* name; const char* text; const char* expect; } cases[] = {
        {"BadLayer", R"({"name":"A","layer":"NoSuchLayer"})", "A: unknown layer 'NoSuchLayer'"},
        {"NullLayer", R"({"name":"A","layer":null})", "A: field 'layer' should be a layer name"},
        {"BadName", R"({"name":7})", "field 'name' should be a string"},
        {"BadActive", R"({"name":"A","active":"yes"})", "A: field 'active' should be true or false"},
        {"UntypedComponent", R"({"name":"A","components":[{"number":1}]})", "A: a component needs a \"type\""},
        {"UnknownComponent", R"({"name":"A","components":[{"type":"NoSuchThing"}]})", "unknown component type 'NoSuchThing'"},
        {"BadEnabled", R"({"name":"A","components":[{"type":"Holder","enabled":1}]})", "field 'enabled' should be true or false"},
        {"ComponentsNotAList", R"({"name":"A","components":{"type":"Holder"}})", "field 'components' should be a list"},
        {"ChildrenNotAList", R"({"name":"A","children":{"name":"B"}})", "field 'children' should be a list"},
        {"ChildNotAnObject", R"({"name":"A","children":[3]})", "an object must be a JSON object"},
        {"TransformNotAnObject", R"({"name":"A","transform":[1,2,3]})", "field 'transform' should be an object"},
        {"UnknownTransformType", R"({"name":"A","transform":{"type":"Holder"}})", "unknown transform type 'Holder'"},
        {"BadPosition", R"({"name":"A","transform":{"position":[1,2]}})", "A: field 'position' should be [x, y, z]"},
        {"BadRotation", R"({"name":"A","transform":{"rotation":"up"}})",
         "A: field 'rotation' should be Euler [x, y, z] or [x, y, z, w]"},
        {"BadScaleAfterAGoodPosition", R"({"name":"A","transform":{"position":[1,2,3],"scale":[1,"x",1]}})",
         "A: field 'scale' should be [x, y, z]"},
        {"BadChildField", R"({"name":"A","children":[{"name":"B","components":[{"type":"Holder","number":"x"}]}]})",
         "A/B: field 'number' should be an integer"},
        {"TemplateNotAPath", R"({"name":"A","children":[{"template":5}]})", "field 'template' should be a resource path"},
    };
    for (auto& c : cases) {
        const std::string path = std::string("Test/Broken") + c.name;
        Resources::AddTemplate(path, json::parse(c.text));
        auto tmpl = Resources::LoadTemplate(path);
        // Loading succeeds even for these templates, since they are valid JSON. The mistake is
        // reported when an instance is built.
        ASSERT_TRUE(tmpl) << c.name;
        // The second round guards against anything remembered from the first attempt. It must
        // again return null and log the line, and it has its own capture so the first line cannot
        // count twice.
        for (int round = 0; round < 2; ++round) {
            LogCapture cap;
            EXPECT_EQ(Instantiate(*tmpl), nullptr) << c.name << " round " << round;
            EXPECT_TRUE(cap.Contains(LogLevel::Error, c.expect)) << c.name << " round " << round;
            EXPECT_TRUE(cap.Contains(LogLevel::Error, "<memory>/" + path)) << "the error names the file: " << c.name;
            EXPECT_EQ(GameObject::Find("A"), nullptr) << "nothing of a failed instance stays: " << c.name;
        }
    }
}

// An object's own keys are known by their exact names: a key of the same length, or one letter off, or a
// prefix of one, is just another key (its malformed value would give an error line if it were taken for the
// header key), and the real keys beside it still apply.
TEST_F(SceneLoad, OnlyTheExactHeaderKeysAreReadAndLookAlikesAreLeftAlone) {
    // The extra values are chosen to be wrong for the real key: "layre" carries a layer name that
    // the test above rejects for "layer", and "tab" a number where a string belongs.
    struct Case { const char* name; const char* extra; } cases[] = {
        {"SameLengthAsName", R"("nane":7)"},
        {"CapitalName", R"("Name":7)"},
        {"LongerTag", R"("tags":7)"},
        {"SameLengthAsTag", R"("tab":7)"},
        {"SameLengthAsLayer", R"("layre":"NoSuchLayer")"},
        {"ShorterActive", R"("activ":"yes")"},
        {"SameLengthAsChildren", R"("childrem":{"name":"B"})"},
        {"SameLengthAsTemplate", R"("templatf":5)"},
        {"ShorterTemplate", R"("templat":5)"},
        {"SameLengthAsTransform", R"("transfrom":[1,2,3])"},
        {"ShorterComponents", R"("component":{"type":"Holder"})"},
        {"SameLengthAsComponents", R"("componentz":{"type":"Holder"})"},
        {"Empty", R"("":7)"},
    };
    for (auto& c : cases) {
        const std::string path = std::string("Test/LookAlike") + c.name;
        // The extra key is spliced into the middle, giving
        // {"name":"A","tag":"Part","layer":"MouldPart","nane":7,"transform":...} for the first
        // case. Real keys therefore stand on both sides of it and must survive.
        Resources::AddTemplate(path, json::parse(std::string(R"({"name":"A","tag":"Part","layer":"MouldPart",)") + c.extra +
                                                 R"(,"transform":{"position":[1,2,3]},"components":[{"type":"Holder","number":5}],)"
                                                 R"("children":[{"name":"B"}]})"));
        LogCapture cap;
        GameObject* go = Instantiate(*Resources::LoadTemplate(path));
        ASSERT_NE(go, nullptr) << c.name;
        EXPECT_FALSE(cap.Contains(LogLevel::Error, "")) << c.name;
        EXPECT_EQ(go->GetName(), "A") << c.name;
        EXPECT_EQ(go->tag(), "Part") << c.name;
        EXPECT_EQ(go->layer(), LayerMask::NameToLayer("MouldPart")) << c.name;
        EXPECT_EQ(go->transform()->localPosition(), Vector3(1, 2, 3)) << c.name;
        ASSERT_NE(go->GetComponent<Holder>(), nullptr) << c.name;
        EXPECT_EQ(go->GetComponent<Holder>()->number, 5) << c.name;
        ASSERT_EQ(go->transform()->childCount(), 1) << c.name;
        EXPECT_EQ(go->transform()->GetChild(0)->GetName(), "B") << c.name;
        // No frame runs in this loop, so the object is destroyed at once instead of being left for
        // later. The next case then starts without an A from this one.
        Object::DestroyImmediate(go);
    }
}

// Transform fields are read once per template: every instance gets the pose the fields give when read
// directly, to the bit, whichever of them are there.
TEST_F(SceneLoad, InstancesTakeTheirTemplatesPoseToTheBit) {
    const char* cases[] = {
        R"({"position":[0.1,-2.5,3.3]})",
        R"({"rotation":[10,20.5,-30]})",
        R"({"rotation":[10,20,30],"quaternion":[0.1,0.2,0.3,0.9]})",  // the quaternion is read last
        R"({"quaternion":[0,0.7071068,0,0.7071068],"scale":[2,0.5,1.5]})",
        R"({"position":null,"scale":[3,3,3]})",
        R"({"rotation":[0,0,0,2],"position":[1e-7,0,-0]})",
        R"({})",
    };
    // Comparing raw bytes is stricter than comparing floats: 0 and -0 are equal as floats but
    // differ here, and a rounding difference in the last bit is caught too.
    auto bits = [](const auto& v) {
        std::vector<unsigned char> b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    int n = 0;
    for (const char* fields : cases) {
        SCOPED_TRACE(fields);
        const json t = json::parse(fields);
        // These starting values stand for any field the JSON leaves out. With {} they are the
        // whole expectation: position zero, no rotation, scale one.
        Vector3 p = Vector3::Zero(), sc(1, 1, 1);
        Quaternion q = Quaternion::Identity();
        ReadField(t, "position", p);
        // Both rotation keys write to the same variable, so the order decides. In the case that
        // has both, the quaternion must come second and win; swapping the two lines would expect
        // the Euler angles instead.
        ReadField(t, "rotation", q);
        ReadField(t, "quaternion", q);
        ReadField(t, "scale", sc);
        // The counter gives each case a path of its own, so no case can pick up the pose of an
        // earlier one.
        const std::string path = "Test/Pose" + std::to_string(n++);
        // The same fields are put on the root and on a child, which checks the pose of nested
        // objects as well as that of the top one.
        Resources::AddTemplate(path, json{{"name", "Posed"}, {"transform", t}, {"children", json::array({json{{"name", "Inner"}, {"transform", t}}})}});
        auto tmpl = Resources::LoadTemplate(path);
        ASSERT_TRUE(tmpl);
        // Two instances come from one loaded template. The second must match the directly read
        // values as exactly as the first.
        for (int round = 0; round < 2; ++round) {
            GameObject* go = Instantiate(*tmpl);
            ASSERT_NE(go, nullptr);
            for (Transform* tr : {go->transform(), go->transform()->Find("Inner")}) {
                ASSERT_NE(tr, nullptr);
                EXPECT_EQ(bits(tr->localPosition()), bits(p)) << "round " << round;
                EXPECT_EQ(bits(tr->localRotation()), bits(q)) << "round " << round;
                EXPECT_EQ(bits(tr->localScale()), bits(sc)) << "round " << round;
            }
        }
    }
}
