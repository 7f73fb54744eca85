// The generated kit content: up to date with its generator, complete for every kit the tables name, and
// built the way the mould, the heap and the player's input expect (names, layers, bodies, hints, outline).
#include <gtest/gtest.h>
#include "SourceDirs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Contrast.h"
#include "TestWorld.h"
#include "match/ConfigManager.h"
#include "match/MouldPart.h"
#include "match/MouldTemplate.h"
#include "match/PartTemplate.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "toolkit/AutoDestructParticleSystem.h"
#include "toolkit/GameHelper.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// The folder must come without a trailing slash: the parent of "x/Assets" is "x", but the parent
// of "x/Assets/" is "x/Assets" again, and tools/ would then be looked for in the wrong place.
// kRepo is built from kAssets, so the two definitions must stay in this order.
const fs::path kAssets = MR_SOURCE_ASSETS_DIR;
const fs::path kRepo = kAssets.parent_path();

// Reads in binary mode so that two files compare byte for byte, line ends included. A file that
// can't be opened gives an empty string and no exception; the JSON parsers below then throw on it.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Relative paths of every file under `root`/`sub`.
std::set<std::string> FilesUnder(const fs::path& root, const std::string& sub) {
    // The paths are relative to `root` and use forward slashes, so the sets taken from two
    // different roots can be compared directly.
    std::set<std::string> out;
    // The directory iterator throws on a missing folder; an empty set lets the caller report it as
    // an ordinary failed expectation.
    if (!fs::exists(root / sub)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root / sub))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
    return out;
}

nlohmann::json KitList() { return nlohmann::json::parse(ReadAll(kRepo / "tools" / "kits.json")); }

// Keeps the order of kits.json and any duplicates, which lets a test compare the number of
// distinct names with the number of part records.
std::vector<std::string> KitNames() {
    std::vector<std::string> out;
    for (const auto& k : KitList()) out.push_back(k["name"].get<std::string>());
    return out;
}

// Keeps the first six characters, so transparency plays no part, and puts "#" in front so the
// result can be looked up among the palette strings of kits.json. That lookup is an exact string
// match, so letter case counts.
std::string Hex(Color c) { return "#" + GameHelper::ColorToHex(c).substr(0, 6); }

using test::Luminance;

TEST(KitGenerator, CommittedFilesAreWhatTheGeneratorWrites) {
    const std::string out = test::MakeTempDir("mr-kits");
    ASSERT_FALSE(out.empty());
    // The log goes into the output folder itself, but outside the three subfolders compared below,
    // so it doesn't count as a generated file.
    const std::string cmd = "python3 \"" + (kRepo / "tools" / "gen_kits.py").string() + "\" --out \"" + out +
                            "\" > \"" + out + "/log.txt\" 2>&1";
    // On failure the test stops here with the log as its message, and the temporary folder stays
    // behind because the removal at the end isn't reached.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(fs::path(out) / "log.txt");
    const fs::path resources = kAssets / "Resources";
    for (const std::string sub : {"Entities", "Effect", "Anim/Mould"}) {
        const auto fresh = FilesUnder(out, sub);
        const auto committed = FilesUnder(resources, sub);
        // Without this check, a generator that wrote nothing would match an equally empty
        // committed folder and pass.
        EXPECT_FALSE(fresh.empty()) << sub;
        // Comparing the whole sets catches both directions: a generated file that wasn't
        // committed, and a committed one that the generator no longer writes.
        EXPECT_EQ(fresh, committed) << sub << ": run python3 tools/gen_kits.py and commit its output";
        for (const auto& f : fresh)
            if (committed.count(f)) {
                // Compares inside EXPECT_TRUE so that a stale file is reported by name; EXPECT_EQ
                // would print both contents in full.
                EXPECT_TRUE(ReadAll(fs::path(out) / f) == ReadAll(resources / f)) << f << " is stale";
            }
    }
    fs::remove_all(out);
}

TEST(KitGenerator, RefusesShapesThatDisagreeWithTheKitList) {
    const std::string dir = test::MakeTempDir("mr-kits-bad");
    auto shapes = nlohmann::json::parse(ReadAll(kRepo / "tools" / "kit_shapes.json"));
    shapes["kits"]["duck"]["parts"].erase(0);  // three parts where the lists say four
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the generator is started on it.
    std::ofstream(dir + "/shapes.json") << shapes.dump();
    const std::string cmd = "python3 \"" + (kRepo / "tools" / "gen_kits.py").string() + "\" --out \"" + dir +
                            "/out\" --shapes \"" + dir + "/shapes.json\" > \"" + dir + "/log.txt\" 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    // The message must name the kit at fault, so that whoever edits the shapes knows where to
    // look.
    EXPECT_NE(ReadAll(fs::path(dir) / "log.txt").find("duck"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(dir) / "out")) << "nothing written on an error";
    fs::remove_all(dir);
}

class KitContentTest : public test::WorldTest {
protected:
    // The tables are unloaded on both sides of each test, within the life of the world: after the
    // base has set it up and before the base takes it down. A test therefore doesn't inherit
    // records that an earlier one loaded.
    void SetUp() override {
        test::WorldTest::SetUp();
        ConfigManager::Unload();
    }
    void TearDown() override {
        ConfigManager::Unload();
        test::WorldTest::TearDown();
    }
    // Gives null when the template doesn't load, so callers can assert on the path they asked for.
    static GameObject* Make(const std::string& path) {
        auto t = Resources::LoadTemplate(path);
        return t ? Instantiate(*t) : nullptr;
    }
    /// A part lying as in the heap: the pool's frame has its local z up.
    static GameObject* MakePart(const std::string& kit, int n) {
        // Parts are numbered from 1, and the number is the template's file name: kit "duck", n 2
        // gives "Entities/Prefabs/duck/2".
        GameObject* go = Make("Entities/Prefabs/" + kit + "/" + std::to_string(n));
        // With local z turned up, the part's height lies along world y and its footprint along x
        // and z, which the bounds checks below rely on.
        if (go) go->transform()->SetLocalEulerAngles({-90, 0, 0});
        return go;
    }
};

TEST_F(KitContentTest, EveryKitTheTablesNameHasItsModelAndParts) {
    // A set, because several records may name the same kit; each folder is then checked once.
    std::set<std::string> folders;
    for (const auto& [key, rec] : MouldTemplate::Dic()) {
        folders.insert(rec->mouldPrefab);
        std::string item;
        // The wrong kits are a comma-separated list: "a,b" adds a and b, and an empty field adds
        // nothing. Blanks aren't trimmed, so a space after a comma would become part of the folder
        // name.
        std::istringstream in(rec->wrongPrefabs);
        while (std::getline(in, item, ',')) folders.insert(item);
    }
    const auto names = KitNames();
    // Equal counts alone don't prove equal lists, but the loop below also finds a record for every
    // kit name. Together they rule out a record without a kit.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), PartTemplate::Dic().Count());
    for (const auto& k : KitList()) folders.insert(k["name"].get<std::string>());
    for (const std::string& folder : folders) {
        auto rec = PartTemplate::Dic().Find(folder);
        ASSERT_TRUE(rec) << folder << " has no part record";
        EXPECT_TRUE(Resources::LoadTemplate("Entities/Prefabs/" + folder)) << folder;
        for (int n = 1; n <= rec->totalNum; ++n)
            EXPECT_TRUE(Resources::LoadTemplate("Entities/Prefabs/" + folder + "/" + std::to_string(n)))
                << folder << "/" << n;
        // Looks one past the end: with a total of 4, part 5 must not load, so a leftover file or a
        // total that is too low shows up here.
        EXPECT_FALSE(Resources::LoadTemplate("Entities/Prefabs/" + folder + "/" + std::to_string(rec->totalNum + 1)));
    }
    EXPECT_GE(folders.size(), 9u) << "the guide and at least eight kits";
}

class KitModelTest : public KitContentTest, public ::testing::WithParamInterface<std::string> {
protected:
    /// The level kits are drawn 1.65 times the size of their pictures (the kit generator's KIT_SCALE), so the
    /// match camera shows their parts a finger wide; the guide keeps its own size.
    static float Scale(const std::string& kit) { return kit == "guide" ? 1.0f : 1.65f; }
};

TEST_P(KitModelTest, MouldModelHasItsStatesHintsRootTrayAndDropZone) {
    const std::string kit = GetParam();
    const int total = PartTemplate::Dic().Find(kit)->totalNum;
    GameObject* model = Make("Entities/Prefabs/" + kit);
    ASSERT_NE(model, nullptr);
    // The origin is the baseline for the animation checks below, which expect the model back at
    // exactly this position after each shake.
    EXPECT_EQ(model->transform()->localPosition(), Vector3::Zero());

    auto* animator = model->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->controller());
    for (const char* state : {"Idle", "BlockSuccess", "BlockWrong"})
        EXPECT_NE(animator->controller()->FindState(state), nullptr) << state;
    EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
    Transform* sfx = model->transform()->Find("SfxWrong");
    ASSERT_NE(sfx, nullptr);
    EXPECT_FALSE(sfx->gameObject()->activeSelf()) << "armed by the shake only";
    for (const char* state : {"BlockSuccess", "BlockWrong"}) {
        // Each state is started by hand and given 0.6 s, so its clip and the way back to Idle must
        // fit in that time. An offset left by the first state would also show in the second round.
        ASSERT_TRUE(animator->Play(state));
        Seconds(0.6);
        EXPECT_EQ(animator->GetCurrentStateName(), "Idle") << state << " returns to idle";
        EXPECT_EQ(model->transform()->localPosition(), Vector3::Zero()) << state << " ends where it began";
    }

    Transform* hints = model->transform()->Find("HintLayer");
    ASSERT_NE(hints, nullptr);
    Transform* trayPlates = model->transform()->Find("Tray");
    ASSERT_NE(trayPlates, nullptr);
    // The first renderer found under the tray stands for the tray's colour in all the contrast
    // checks. The argument includes inactive objects in the search.
    auto* plate = trayPlates->gameObject()->GetComponentInChildren<MeshRenderer>(true);
    ASSERT_NE(plate, nullptr);
    const float trayLum = Luminance(plate->color);
    // The exact count, together with finding each name from 1 to total, means there is one hint
    // per part and no extra child.
    ASSERT_EQ(hints->childCount(), total);
    for (int n = 1; n <= total; ++n) {
        Transform* hint = hints->Find(std::to_string(n));
        ASSERT_NE(hint, nullptr) << n;
        auto ghosts = hint->gameObject()->GetComponentsInChildren<MeshRenderer>(true);
        ASSERT_FALSE(ghosts.empty());
        for (auto* g : ghosts) {
            EXPECT_TRUE(g->color.a >= 0.3f && g->color.a <= 0.7f) << "a see-through ghost, dense enough to read";
            // Seen over its tray: dark on a light tray, light on a dark one.
            EXPECT_GT(std::abs(Luminance(g->color) - trayLum), 0.15f) << Hex(g->color) << " on " << Hex(plate->color);
        }
        EXPECT_TRUE(hint->gameObject()->GetComponentsInChildren<Collider>(true).empty());
    }
    Transform* root = model->transform()->Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->childCount(), 0);
    // A dot product of 1 means that Root's forward axis, its local z, points straight up. Rotation
    // about that axis isn't checked here.
    EXPECT_NEAR(Vector3::Dot(root->rotation() * Vector3::Forward(), Vector3::Up()), 1.0f, 1e-4f)
        << "parts lie in the same z-up frame as in the heap";
    // A part placed under Root with its own offsets covers its ghost only if both parents share
    // one origin.
    EXPECT_EQ(root->position(), hints->position());

    Transform* tray = model->transform()->Find("Tray");
    ASSERT_NE(tray, nullptr);
    EXPECT_GE(tray->gameObject()->GetComponentsInChildren<MeshRenderer>().size(), static_cast<std::size_t>(total));

    // Drops are found by a ray against this layer, so a model on another layer couldn't receive a
    // part.
    EXPECT_EQ(model->layer(), LayerMask::NameToLayer("CheckArea"));
    auto* zone = model->GetComponent<BoxCollider>();
    ASSERT_NE(zone, nullptr);
    EXPECT_FALSE(zone->isTrigger());
    // The limits grow with the kit: the guide may be 1.6 wide and 1.0 deep, a level kit 2.64 and
    // 1.65.
    EXPECT_LE(zone->size().x, 1.6f * Scale(kit)) << "fits the back half of the table";
    EXPECT_LE(zone->size().z, 1.0f * Scale(kit));
    int colliders = 0;
    // Inactive children are searched too, so a collider that would appear only when its object is
    // switched on is also caught.
    for (auto* c : model->GetComponentsInChildren<Collider>(true)) {
        ++colliders;
        EXPECT_EQ(c->gameObject(), model) << "only the drop zone collides";
    }
    EXPECT_EQ(colliders, 1);

}

TEST_P(KitModelTest, PartsCarryWhatTheMouldHeapAndHandNeed) {
    const std::string kit = GetParam();
    const int total = PartTemplate::Dic().Find(kit)->totalNum;
    // Stays empty if no entry of kits.json has this name, and each colour check below then fails.
    std::set<std::string> palette;
    for (const auto& k : KitList())
        if (k["name"] == kit)
            for (const auto& c : k["palette"]) palette.insert(c.get<std::string>());
    // The model stays for the whole loop because each part is compared with the ghost of the same
    // number under its HintLayer.
    GameObject* model = Make("Entities/Prefabs/" + kit);
    Transform* hints = model->transform()->Find("HintLayer");
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(kit + "/" + std::to_string(n));
        GameObject* part = MakePart(kit, n);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->layer(), LayerMask::NameToLayer("MouldPart"));
        auto* mp = part->GetComponent<MouldPart>();
        ASSERT_NE(mp, nullptr);
        EXPECT_FALSE(mp->isSet);
        auto* rb = part->GetComponent<Rigidbody>();
        ASSERT_NE(rb, nullptr);
        EXPECT_FALSE(rb->isKinematic()) << "dynamic, so it settles";
        EXPECT_TRUE(rb->useGravity());
        auto colliders = part->GetComponents<Collider>();
        ASSERT_FALSE(colliders.empty());
        // Colliders must sit on the part's own object: a search through the children, inactive
        // ones included, may turn up nothing else.
        for (auto* c : part->GetComponentsInChildren<Collider>(true)) EXPECT_EQ(c->gameObject(), part);
        for (auto* c : colliders) EXPECT_FALSE(c->isTrigger());

        Transform* grip = part->transform()->Find("handPoint");
        ASSERT_NE(grip, nullptr);
        Transform* outline = part->transform()->Find("Outline");
        ASSERT_NE(outline, nullptr);
        EXPECT_FALSE(outline->gameObject()->activeSelf()) << "shown only while held";
        auto shells = outline->gameObject()->GetComponentsInChildren<MeshRenderer>(true);
        ASSERT_FALSE(shells.empty());
        // A shell blown up a little and drawn by its back faces shows as a rim around the part.
        // With front faces it would cover the part, and without inflation no rim would stick out.
        for (auto* s : shells) {
            EXPECT_TRUE(s->backFaces);
            EXPECT_GT(s->inflate, 0.0f);
        }

        // Size and the grip: a 0.1-0.85 m piece (at scale 1), held from above its middle.
        Physics::SyncTransforms();
        // Grows one box around all the colliders, since a part may be built from several and the
        // size limits apply to the whole.
        Bounds b = colliders.front()->bounds();
        for (auto* c : colliders) {
            Bounds o = c->bounds();
            b = Bounds::FromMinMax({std::min(b.min().x, o.min().x), std::min(b.min().y, o.min().y),
                                    std::min(b.min().z, o.min().z)},
                                   {std::max(b.max().x, o.max().x), std::max(b.max().y, o.max().y),
                                    std::max(b.max().z, o.max().z)});
        }
        const float longest = std::max({b.size().x, b.size().y, b.size().z});
        EXPECT_GE(longest, 0.1f);
        // The upper limit scales with the kit, to about 1.4 m for a level kit, while the lower one
        // of 0.1 m is the same for all.
        EXPECT_LE(longest, 0.85f * Scale(kit));
        EXPECT_GE(grip->position().y, b.max().y - 0.05f) << "the grip is on top (physics bounds carry a margin)";
        // The box's own middle height replaces the grip's, so this tests x and z alone; the height
        // was checked just before.
        EXPECT_TRUE(b.Contains({grip->position().x, b.center.y, grip->position().z})) << "over the part";

        // The visible meshes: the kit's palette, and exactly over the part's ghost in the mould.
        Transform* ghost = hints->Find(std::to_string(n));
        // Takes direct children that carry a renderer themselves. The outline's shells aren't
        // meant to be among them, so the Outline object must not have a renderer of its own.
        std::vector<Transform*> meshes;
        for (Transform* c : part->transform()->children())
            if (c->gameObject()->GetComponent<MeshRenderer>()) meshes.push_back(c);
        ASSERT_EQ(static_cast<int>(meshes.size()), ghost->childCount());
        // Meshes and ghost pieces are paired by index, so both must list their children in the
        // same order.
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            EXPECT_TRUE(palette.count(Hex(meshes[i]->gameObject()->GetComponent<MeshRenderer>()->color)))
                << "colour from the kit's palette";
            Transform* g = ghost->GetChild(static_cast<int>(i));
            EXPECT_EQ(meshes[i]->localPosition(), g->localPosition());
            EXPECT_EQ(meshes[i]->localRotation(), g->localRotation());
            // A piece of scale 0.2 has a ghost of 0.194, so the ghost's faces don't coincide with
            // those of a part set over it.
            EXPECT_NEAR(g->localScale().x / meshes[i]->localScale().x, 0.97f, 1e-3f) << "just inside the part";
            EXPECT_EQ(g->gameObject()->GetComponent<MeshRenderer>()->mesh,
                      meshes[i]->gameObject()->GetComponent<MeshRenderer>()->mesh);
        }
        Object::Destroy(part);
        // Gives the engine a frame to take the destroyed part away before the next one is made in
        // the same place.
        Frames(1);
    }
}

// The kit's name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores. The list is read when the tests are registered, so an unreadable kits.json fails
// before any test runs.
INSTANTIATE_TEST_SUITE_P(Kits, KitModelTest, ::testing::ValuesIn(KitNames()),
                         [](const auto& info) { return info.param; });

TEST_F(KitContentTest, KitsDifferInPaletteAndSilhouette) {
    struct Look {
        std::set<std::string> colours;
        std::vector<std::pair<int, int>> outline;  // each part's footprint in centimetres, sorted
    };
    std::map<std::string, Look> looks;
    for (const std::string& kit : KitNames()) {
        const int total = PartTemplate::Dic().Find(kit)->totalNum;
        Look& look = looks[kit];
        EXPECT_GE(total, 4);
        EXPECT_LE(total, 9);
        for (int n = 1; n <= total; ++n) {
            GameObject* part = MakePart(kit, n);
            for (Transform* c : part->transform()->children())
                if (auto* r = c->gameObject()->GetComponent<MeshRenderer>()) look.colours.insert(Hex(r->color));
            Physics::SyncTransforms();
            Bounds b = part->GetComponent<Collider>()->bounds();
            // Rounds to whole centimetres, so tiny numeric differences don't make two kits look
            // distinct: 0.234 m becomes 23.9 after adding the half, then 23.
            look.outline.emplace_back(static_cast<int>(b.size().x * 100 + 0.5f),
                                      static_cast<int>(b.size().z * 100 + 0.5f));
            Object::Destroy(part);
        }
        // Sorting takes the numbering out of the comparison: the same footprints in another order
        // still count as the same look.
        std::sort(look.outline.begin(), look.outline.end());
        Frames(1);
    }
    // Starting the inner loop after `a` compares each pair once and no kit with itself.
    for (auto a = looks.begin(); a != looks.end(); ++a)
        for (auto b = std::next(a); b != looks.end(); ++b) {
            // Single colours may be shared; the complete sets must differ.
            EXPECT_NE(a->second.colours, b->second.colours) << a->first << " and " << b->first << " share a palette";
            EXPECT_NE(a->second.outline, b->second.outline) << a->first << " and " << b->first << " look alike";
        }
}

TEST_F(KitContentTest, CompletionBurstsAreConfettiThatCleanUpAfterThemselves) {
    for (const char* path : {"Effect/Prefabs/baozha_01", "Effect/Prefabs/baozha_02"}) {
        SCOPED_TRACE(path);
        ParticleSystem* ps = AutoDestructParticleSystem::Generate(path, {0, 1, 0});
        ASSERT_NE(ps, nullptr);
        GameObject* go = ps->gameObject();
        EXPECT_EQ(go->GetComponents<AutoDestructParticleSystem>().size(), 1u) << "the template brings its own";
        EXPECT_FALSE(ps->main().looping);
        auto* chime = go->GetComponent<AudioSource>();
        ASSERT_NE(chime, nullptr);
        ASSERT_TRUE(chime->clip()) << "the chime's clip loads";
        EXPECT_TRUE(chime->isPlaying());
        auto systems = go->GetComponentsInChildren<ParticleSystem>();
        EXPECT_GE(systems.size(), 2u) << "several colours of confetti";
        for (auto* s : systems) {
            // The search includes the root itself, for which this holds trivially; the check
            // matters for the child systems.
            EXPECT_GE(ps->main().startLifetime.max, s->main().startLifetime.max) << "the root lives longest";
            // A system may have emitted already or still have its burst ahead, so either one is
            // enough.
            EXPECT_GT(s->particleCount() + s->emission().bursts.size(), 0u);
        }
        // The reference turns false once the object is destroyed, which a raw pointer can't show.
        // `go` and `ps` must not be used after the second wait.
        Ref<GameObject> ref(go);
        Seconds(1.0);
        EXPECT_TRUE(ref);
        EXPECT_GT(ps->particleCount(), 0);
        Seconds(2.0);
        EXPECT_FALSE(ref) << "gone once its confetti has fallen";
    }
}

}  // namespace
