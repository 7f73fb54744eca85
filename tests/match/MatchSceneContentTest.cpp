// The generated match scene: up to date with tools/gen_scene.py, and built the way the match code expects.
#include <gmock/gmock.h>
#include "SourceDirs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "MatchSceneSupport.h"
#include "match/CheckArea.h"
#include "match/ConfigManager.h"
#include "match/DestroyArea.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "toolkit/ZebUtils.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
// The assets of the source tree; the folder above them holds tools/gen_scene.py.
const fs::path kAssets = MR_SOURCE_ASSETS_DIR;

// Read in binary so that files are compared byte for byte, line endings included. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Paths come back relative to `root` with forward slashes, so sets from two different roots can be
// compared directly. A missing folder gives an empty set.
std::set<std::string> FilesUnder(const fs::path& root, const std::string& sub) {
    std::set<std::string> out;
    if (!fs::exists(root / sub)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root / sub))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
    return out;
}

// A missing animator or controller gives an empty set, so a caller's matcher fails with a message
// instead of a null being followed.
std::set<std::string> StatesOf(const Animator* a) {
    std::set<std::string> out;
    if (a && a->controller())
        for (const auto& s : a->controller()->states) out.insert(s.name);
    return out;
}
}  // namespace

// The generator writes into a temporary folder, then the file names are compared as sets and the
// contents byte by byte. Any hand edit to a generated file therefore fails until the generator
// makes the same change.
TEST(MatchSceneGenerator, CommittedFilesAreWhatTheGeneratorWrites) {
    const std::string out = test::MakeTempDir("mr-scene");
    ASSERT_FALSE(out.empty());
    // Both output streams go to log.txt, which is printed if the command fails. It lies directly
    // in the output folder, outside the subfolders that are compared.
    const std::string cmd = "python3 \"" + (kAssets.parent_path() / "tools" / "gen_scene.py").string() + "\" --out \"" +
                            out + "\" > \"" + out + "/log.txt\" 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(fs::path(out) / "log.txt");
    // The scene is entered by name in both sets because the Scenes folder is not listed; other
    // scenes there do not matter to this test.
    std::set<std::string> fresh{"Scenes/GameScene.json"}, committed{"Scenes/GameScene.json"};
    for (const std::string sub : {"Resources/Anim/Characters", "Resources/Prefabs/Characters", "Resources/Prefabs/Panels"}) {
        auto f = FilesUnder(out, sub), c = FilesUnder(kAssets, sub);
        // Without this, a generator that wrote nothing into a folder would match an equally empty
        // committed one.
        EXPECT_FALSE(f.empty()) << sub;
        fresh.insert(f.begin(), f.end());
        committed.insert(c.begin(), c.end());
    }
    // Equality works both ways: a new file that was not committed fails, and so does a committed
    // file the generator no longer writes.
    EXPECT_EQ(fresh, committed) << "run python3 tools/gen_scene.py and commit its output";
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both files whole.
    for (const auto& f : fresh)
        EXPECT_TRUE(ReadAll(fs::path(out) / f) == ReadAll(kAssets / f))
            << f << " is stale: run python3 tools/gen_scene.py and commit its output";
    // The error code overload does not throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    fs::remove_all(out, ec);
}

// Loads the match once per test and leaves it in its first frames, with the guide set up, so the
// tests look at the scene as built and not at a match in progress.
class MatchSceneContentTest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        // The portrait size is set before the load; the camera checks depend on this 9:16 picture,
        // and a different shape would move what lies inside it.
        Screen::SetSize(540, 960);
        LoadMatch();
    }
};

TEST_F(MatchSceneContentTest, TablesCarryWhatTheMatchCodeLooksFor) {
    const int checkArea = LayerMask::NameToLayer("CheckArea");
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE("table " + std::to_string(g));
        TableController* t = Table(g);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->groupId, g);
        ASSERT_TRUE(t->mouldController && t->poolController && t->handTrans && t->_CheckArea);
        EXPECT_EQ(t->mouldController->groupId, g) << "set in the scene: a drop before the first mould is judged right";
        EXPECT_EQ(t->mouldController->gameObject()->layer(), checkArea);
        auto* drop = t->mouldController->GetComponent<BoxCollider>();
        ASSERT_NE(drop, nullptr);
        EXPECT_TRUE(drop->isTrigger());
        // The check area and the mould controller share one object, so the trigger and the layer
        // tested above hold for both.
        EXPECT_EQ(t->_CheckArea->gameObject(), t->mouldController->gameObject());
        EXPECT_THAT(StatesOf(t->handTrans->gameObject()->GetComponentInChildren<Animator>(true)),
                    ::testing::IsSupersetOf({"Catch", "Idle"}));
        // The pool's local z points up, its x runs along the table.
        Transform* pool = t->poolController->transform();
        EXPECT_NEAR(Vector3::Dot(pool->TransformDirection(Vector3::Forward()), Vector3::Up()), 1.0f, 1e-4);
        const Vector3 along = pool->TransformDirection(Vector3::Right());
        // The absolute value lets the pool's x run either way along the table; only the axis
        // matters.
        EXPECT_NEAR(std::abs(Vector3::Dot(along, t->transform()->right())), 1.0f, 1e-4);
        // A kill volume under the whole table and its strip, its top between half a metre and two metres below
        // the table (under the floor the table stands on, not so deep that a part falls far first).
        std::vector<Vector3> corners;
        // Gathers the four corners, seen from above, of each solid box on the Table layer.
        // Triggers such as the drop area are left out because nothing rests on them.
        for (auto* c : t->GetComponentsInChildren<BoxCollider>(true))
            if (c->gameObject()->layer() == LayerMask::NameToLayer("Table") && !c->isTrigger())
                for (float sx : {-1.0f, 1.0f})
                    for (float sz : {-1.0f, 1.0f})
                        corners.push_back(c->bounds().center + Vector3(sx * c->bounds().extents.x, 0, sz * c->bounds().extents.z));
        // With no corners the loop below would check nothing and pass.
        ASSERT_FALSE(corners.empty());
        const float top = t->transform()->position().y;
        for (const Vector3& p : corners) {
            // One kill volume is enough for a corner, and different corners may be covered by
            // different volumes.
            bool killBelow = false;
            for (auto* d : FindObjectsOfType<DestroyArea>()) {
                auto* box = d->GetComponent<BoxCollider>();
                if (!box || !box->isTrigger()) continue;
                const Bounds b = box->bounds();
                // For a table at height 0 the volume's top must lie strictly between -2 and -0.5,
                // and the corner must be inside its x and z range.
                killBelow |= b.max().y < top - 0.5f && b.max().y > top - 2.0f && p.x >= b.min().x &&
                             p.x <= b.max().x && p.z >= b.min().z && p.z <= b.max().z;
            }
            EXPECT_TRUE(killBelow) << "nothing takes a part dropping off at (" << p.x << ", " << p.z << ")";
        }
        // Group 0 must be without the component, as the player's table is moved by the
        // InputController checked below.
        EXPECT_EQ(t->GetComponent<NpcAI>() != nullptr, g != 0) << "the opponents' tables carry their NpcAI";
    }
    auto* input = FindObjectOfType<InputController>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->controllGroupId, 0);
    EXPECT_EQ(input->handTrans, Table(0)->handTrans);
    EXPECT_NEAR(input->transform()->position().y - Table(0)->transform()->position().y, 0.8f, 0.05f)
        << "held parts float about 0.8 m over the player's table";
}

TEST_F(MatchSceneContentTest, CamerasFramesAndTheMainCameraRule) {
    GameScene* s = Scene();
    Camera* start = s->startCameraGo->GetComponent<Camera>();
    Camera* game = s->gameCameraGo->GetComponent<Camera>();
    Camera* finish = s->finishCameraGo->GetComponent<Camera>();
    ASSERT_TRUE(start && game && finish);
    // The start and match cameras share the tag and take turns being active; the results camera
    // goes without it.
    EXPECT_TRUE(s->startCameraGo->CompareTag("MainCamera"));
    EXPECT_TRUE(s->gameCameraGo->CompareTag("MainCamera"));
    EXPECT_FALSE(s->finishCameraGo->CompareTag("MainCamera"));
    // A point counts when it is in front of the camera and at least 1% away from the picture's
    // edges: at 540 by 960 that is 5.4 pixels at the sides and 9.6 at top and bottom.
    auto inPicture = [](Camera* c, Vector3 p) {
        const Vector3 v = c->WorldToViewportPoint(p);
        return v.z > 0 && v.x > 0.01f && v.x < 0.99f && v.y > 0.01f && v.y < 0.99f;
    };
    // The match camera sees the opponents' table tops whole and the player's heap and mould (framed close, the
    // player's table reaches past the picture's edges), the player's table in the lower half of the picture.
    EXPECT_TRUE(inPicture(game, Pool(0)->transform()->position()));
    EXPECT_TRUE(inPicture(game, Mould(0)->transform()->position() + Vector3(0, 0, 1.5f)))
        << "where the mould stands after the guide";
    // Starts at 1 to leave out the player's table, which is allowed to reach past the picture.
    for (int g = 1; g < 3; ++g)
        for (Collider* c : Table(g)->GetComponentsInChildren<Collider>())
            if (c->GetName() == "Collider" && c->transform()->parent()->GetName() == "Top") {
                // The four upper corners of the bounds stand for the whole top: if they are in the
                // picture, so is the flat area between them.
                const Bounds b = c->bounds();
                for (float x : {b.min().x, b.max().x})
                    for (float z : {b.min().z, b.max().z})
                        EXPECT_TRUE(inPicture(game, Vector3(x, b.max().y, z)))
                            << "table " << g << " corner " << x << "," << z;
            }
    // Viewport y grows upwards from the bottom, so below 0.5 is the lower half.
    EXPECT_LT(game->WorldToViewportPoint(Table(0)->transform()->position()).y, 0.5f);
    // The opening camera is close on the guide and its heap.
    EXPECT_TRUE(inPicture(start, Mould(0)->transform()->position()));
    // The points are in the pool's own space, 1.6 to either side along its x, so they follow the
    // pool if it is moved or turned.
    for (float x : {-1.6f, 1.6f}) EXPECT_TRUE(inPicture(start, Pool(0)->transform()->TransformPoint({x, 0, 0})));
    // The results camera looks at the podium.
    EXPECT_TRUE(inPicture(finish, s->finishUI->stairRootTrans->Find("1")->position()));
    // Pointing away from the player's table keeps the results picture to the podium.
    EXPECT_FALSE(inPicture(finish, Table(0)->transform()->position()));
}

TEST_F(MatchSceneContentTest, CharactersHudAndResultsHaveTheirStatesLabelsAndPlaces) {
    GameScene* s = Scene();
    for (auto& a : s->roleAnimatorList)
        EXPECT_THAT(StatesOf(a.Get()), ::testing::IsSupersetOf({"Idle", "Right1", "Right2", "Victory", "Fail"}));
    EXPECT_THAT(StatesOf(s->inGameUI->GetComponent<Animator>()), ::testing::Contains("GameUI@StartGame"));
    FinishUI* ui = s->finishUI.Get();
    // The results screen looks its places up by the child names "1" to "3", so a renamed child
    // would break the lookup.
    for (Transform* parent : {ui->rankTitleTrans.Get(), ui->stairRootTrans.Get(), ui->rankLayerTrans.Get()})
        for (const char* n : {"1", "2", "3"}) EXPECT_NE(parent->Find(n), nullptr) << parent->GetName() << "/" << n;
    // Titles start hidden because the results switch on the one for the player's place; one left
    // on in the scene would show beside it.
    for (Transform* title : ui->rankTitleTrans->children()) EXPECT_FALSE(title->gameObject()->activeSelf());
    EXPECT_FALSE(ui->winParGo->activeSelf());
    // The sizes are asserted, not just expected, because the loop below indexes these lists by
    // group.
    ASSERT_EQ(ui->rankStandPrefabList.size(), 3u);
    ASSERT_EQ(ui->rankInfoPrefabList.size(), 3u);
    ASSERT_EQ(ui->roleAnimatorList.size(), 3u);
    // Indexed by group: 3A7BFF for the player, FF8C1A for opponent A and 3CB44B for opponent B, as
    // fractions of 255.
    const Color colors[3] = {{0x3A / 255.0f, 0x7B / 255.0f, 1.0f}, {1.0f, 0x8C / 255.0f, 0x1A / 255.0f},
                             {0x3C / 255.0f, 0xB4 / 255.0f, 0x4B / 255.0f}};
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        GameObject* figure = ZebUtils::Instantiate(ui->rankStandPrefabList[g], nullptr);
        ASSERT_NE(figure, nullptr);
        EXPECT_THAT(StatesOf(figure->GetComponentInChildren<Animator>(true)),
                    ::testing::IsSupersetOf({"Victory", "Fail"}));
        GameObject* row = ZebUtils::Instantiate(ui->rankInfoPrefabList[g], ui->rankLayerTrans.Get());
        ASSERT_NE(row, nullptr);
        EXPECT_NE(ZebUtils::FindComponent<Text>(row, "Score"), nullptr);
        // Player blue, opponent A orange, opponent B green: HUD badge, score row and character.
        auto near = [&](Color c) {
            // The slack of 0.01 is about two and a half steps of an 8-bit channel, enough for
            // rounding but not for a different colour.
            return std::abs(c.r - colors[g].r) < 0.01f && std::abs(c.g - colors[g].g) < 0.01f &&
                   std::abs(c.b - colors[g].b) < 0.01f;
        };
        EXPECT_TRUE(near(row->GetComponent<Image>()->color()));
        // The badge is the parent of the score text, so moving the text under another object in
        // the HUD breaks this check.
        EXPECT_TRUE(near(s->inGameUI->scoreTextList[g]->transform()->parent()->GetComponent<Image>()->color()));
        EXPECT_TRUE(near(ZebUtils::FindComponent<MeshRenderer>(s->roleAnimatorList[g]->gameObject(), "Body")->color));
        // The figure and the row are made just for the checks and are given up before the next
        // group's turn.
        Object::Destroy(figure);
        Object::Destroy(row);
    }
    EXPECT_NE(FindObjectOfType<EventSystem>(), nullptr) << "the next button needs the UI event system";
    EXPECT_NE(ui->nextBtnGo->GetComponent<Image>(), nullptr);
}

// Runs the scene in two languages; its tear-down puts English back and unloads the tables, so the
// tests after it do not inherit Chinese labels.
class MatchSceneLanguageTest : public test::MatchSceneTest {
protected:
    void TearDown() override {
        MatchSceneTest::TearDown();
        Application::SetSystemLanguage("English");
        ConfigManager::Unload();
    }
    // A label that cannot be found reads "<missing>", which shows up in the failure message and
    // differs from an existing label with a wrong text.
    std::string Label(GameObject* under, const std::string& name) {
        auto* t = ZebUtils::FindComponent<Text>(under, name);
        return t ? t->text() : "<missing>";
    }
};

TEST_F(MatchSceneLanguageTest, LabelsNamedWithAnAtTakeTheirTextFromTheStringTableWhenTheyFirstShow) {
    struct Case {
        const char* language;
        const char* time;
        const char* tip;
        const char* next;
        const char* second;
        const char* you;
    };
    for (const Case& c : {Case{"English", "Time", "Drag each part into its slot!", "Next Level", "2nd", "You"},
                          Case{"Chinese", "时间", "把零件拖进对应的槽位！", "下一关", "第2名", "你"}}) {
        SCOPED_TRACE(c.language);
        World::Get().Reset();
        GameManager::ResetState();
        // The language is set and the old tables dropped before the load, because labels take
        // their text when they first show; a change after that would come too late for the HUD.
        Application::SetSystemLanguage(c.language);
        ConfigManager::Unload();
        LoadMatch();
        GameScene* s = Scene();
        EXPECT_EQ(Label(s->inGameUI->gameObject(), "@hud_time"), c.time);
        EXPECT_EQ(Label(s->inGameUI->gameObject(), "@guide_tip"), c.tip);
        EXPECT_EQ(Label(s->inGameUI->gameObject(), "@name_0"), c.you);
        ScoreDictionary dic;
        // Opponent A gets 2 and the player 1, which puts the player second. That is why the title
        // and the score row are looked up under "2" below.
        dic.Set(1, 2);
        dic.Set(0, 1);
        // The results start inactive, so they are shown here by hand, without playing a match to
        // its end.
        s->finishUI->gameObject()->SetActive(true);
        s->finishUI->InitUI(dic);
        EXPECT_EQ(Label(s->finishUI->gameObject(), "@btn_next"), c.next);
        EXPECT_EQ(Label(s->finishUI->rankTitleTrans->Find("2")->gameObject(), "@rank_2nd"), c.second);
        EXPECT_EQ(Label(s->finishUI->rankLayerTrans->Find("2")->gameObject(), "@name_0"), c.you) << "the score row";
    }
}
