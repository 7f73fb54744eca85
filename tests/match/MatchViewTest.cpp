// The match view at phone-shaped and desktop-shaped window sizes: the real scene's parts, moulds and tables
// projected through the real match camera once the countdown runs.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "Contrast.h"
#include "MatchSceneSupport.h"
#include "match/PartTemplate.h"
#include "match/InGameUI.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/RectTransform.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

namespace {

/// A screen rectangle in pixels (origin bottom-left); empty until something is added.
struct ScreenBox {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool behind = false;  // a point lay behind the camera
    void Add(Vector3 s) {
        behind |= s.z <= 0;
        x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
    }
    bool Empty() const { return x1 < x0; }
    float Longer() const { return std::max(x1 - x0, y1 - y0); }
    float Width() const { return x1 - x0; }
    bool Inside(float w, float h) const { return !behind && x0 >= 0 && y0 >= 0 && x1 <= w && y1 <= h; }
    bool Overlaps(const ScreenBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

/// Every mesh vertex of the visible renderers under `root` through `cam` (outline shells and hint ghosts,
/// which are hidden or see-through, are left out; `skip` leaves out more).
ScreenBox Project(Camera* cam, Transform* root, const std::function<bool(Transform*)>& skip = {}) {
    ScreenBox box;
    std::function<void(Transform*)> walk = [&](Transform* t) {
        if (!t->gameObject()->activeSelf() || t->GetName() == "Outline" || t->GetName() == "HintLayer") return;
        if (skip && skip(t)) return;
        if (auto* mr = t->GetComponent<MeshRenderer>(); mr && mr->enabled())
            if (auto mesh = Meshes::Get(mr->mesh))
                for (const Vector3& v : mesh->positions) box.Add(cam->WorldToScreenPoint(t->TransformPoint(v)));
        for (int i = 0; i < t->childCount(); ++i) walk(t->GetChild(i));
    };
    walk(root);
    return box;
}

ScreenBox UiBox(Transform* t) {
    ScreenBox box;
    if (auto* rt = dynamic_cast<RectTransform*>(t))
        for (const Vector3& c : rt->GetWorldCorners()) box.Add(Vector3(c.x, c.y, 1));
    return box;
}

float Median(std::vector<float> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0f : v[v.size() / 2];
}

struct ViewSize {
    int w, h;
};

void PrintTo(const ViewSize& s, std::ostream* os) { *os << s.w << "x" << s.h; }

}  // namespace

/// The match once the countdown runs and the level's heaps have come to rest, at level `level`.
class MatchViewFixture : public test::MatchSceneTest {
protected:
    void Start(ViewSize size, int level) {
        MatchSceneTest::SetUp();
        Screen::SetSize(size.w, size.h);
        LoadMatchAndSettle();
        Manager()->curLevel = level;  // read when the countdown starts
        PlayGuide();
        // The countdown starts 3 s after the guide; the level's heaps then slide in and come to rest.
        Seconds(GameScene::kCountdownDelay + 4.0);
        ASSERT_EQ(Manager()->curGameState, GameState::Play);
        cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        ASSERT_EQ(cam, Scene()->gameCameraGo->GetComponent<Camera>());
    }
    void SetUp() override {}  // Start() sets the match up with its own size and level
    /// Longer screen side of every loose part of table `g`, as a share of the screen width.
    std::vector<float> PartSizes(int g) {
        std::vector<float> out;
        for (auto* list : {&Pool(g)->list_correct_part, &Pool(g)->list_other_part})
            for (auto& p : *list)
                if (p && !p->isSet) out.push_back(Project(cam, p->transform()).Longer() / Screen::width());
        return out;
    }
    ScreenBox TableTop(int g) { return Project(cam, Table(g)->transform()->Find("Top")); }
    /// Every loose part of the player's heap is in the picture: whole on wider windows; on a phone-shaped
    /// one, where the longest parts are half the picture wide, with its middle (where a finger takes it).
    void ExpectPartsInside() {
        const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
        for (auto* list : {&Pool(0)->list_correct_part, &Pool(0)->list_other_part})
            for (auto& p : *list) {
                if (!p || p->isSet) continue;
                const ScreenBox s = Project(cam, p->transform());
                const float cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
                const bool inside = h > w ? !s.behind && cx > 0 && cx < w && cy > 0 && cy < h : s.Inside(w, h);
                EXPECT_TRUE(inside) << p->prefabPath << " at [" << s.x0 << ", " << s.y0 << " .. " << s.x1 << ", "
                                    << s.y1 << "]";
            }
    }
    /// The mould's model: its tray and placed parts.
    ScreenBox MouldBox(int g) { return Project(cam, Mould(g)->transform()); }

    Camera* cam = nullptr;
};

class MatchViewTest : public MatchViewFixture, public ::testing::WithParamInterface<ViewSize> {
protected:
    void SetUp() override { Start(GetParam(), 1); }
};

TEST_P(MatchViewTest, AllThreeTablesAndThePlayersPartsAreInsideThePicture) {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    const bool portrait = h > w;
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE("table " + std::to_string(g));
        // A phone-shaped picture frames the player's side close: its table may reach past the edges.
        if (g > 0 || !portrait) {
            EXPECT_TRUE(TableTop(g).Inside(w, h));
        }
        EXPECT_TRUE(MouldBox(g).Inside(w, h));
    }
    ExpectPartsInside();
}

TEST_P(MatchViewTest, PartsAndMouldsAreLargeEnoughForAFingerAndFreeOfTheHud) {
    const ViewSize size = GetParam();
    const bool portrait = size.h > size.w;
    const auto mine = PartSizes(0);
    ASSERT_FALSE(mine.empty());
    std::vector<float> theirs = PartSizes(1);
    const auto b = PartSizes(2);
    theirs.insert(theirs.end(), b.begin(), b.end());
    ASSERT_FALSE(theirs.empty());
    const float mould = MouldBox(0).Longer() / Screen::width();
    std::printf("view %dx%d: player's parts %zu, smallest %.1f %%, median %.1f %%; opponents' parts %zu, smallest "
                "%.1f %%, median %.1f %%; player's mould %.1f %%; opponents' tables %.1f %% and %.1f %% of the width\n",
                size.w, size.h, mine.size(), 100 * *std::min_element(mine.begin(), mine.end()), 100 * Median(mine),
                theirs.size(), 100 * *std::min_element(theirs.begin(), theirs.end()), 100 * Median(theirs),
                100 * mould, 100 * TableTop(1).Width() / Screen::width(), 100 * TableTop(2).Width() / Screen::width());
    if (!portrait) return;  // wider windows only keep everything inside the picture (the other test)
    // A finger's width (about 48 dp of a 360 dp phone) for every loose part, the mould far larger; the
    // opponents' tables large enough to follow, their heaps still parts.
    EXPECT_GE(*std::min_element(mine.begin(), mine.end()), 0.09f);
    EXPECT_GE(mould, 0.30f);
    EXPECT_GE(Median(theirs), 0.03f);
    for (int g : {1, 2}) EXPECT_GE(TableTop(g).Width() / Screen::width(), 0.20f) << "table " << g;
    // The player's side fills the lower part, the opponents' sides lie above it.
    EXPECT_LT(MouldBox(0).y1, 0.65f * Screen::height());
    for (int g : {1, 2}) EXPECT_GT(MouldBox(g).y0, MouldBox(0).y1) << "table " << g;
    // The HUD covers no mould.
    Transform* hud = Scene()->inGameUI->transform();
    for (const char* badge : {"LevelBadge", "TimeBadge", "Score0", "Score1", "Score2", "SettingsBtn"}) {
        Transform* t = hud->Find(badge);
        ASSERT_NE(t, nullptr) << badge;
        for (int g = 0; g < 3; ++g) {
            const ScreenBox u = UiBox(t), m = MouldBox(g);
            EXPECT_FALSE(u.Overlaps(m)) << badge << " [" << u.x0 << ", " << u.y0 << " .. " << u.x1 << ", " << u.y1
                                        << "] covers mould " << g << " [" << m.x0 << ", " << m.y0 << " .. " << m.x1
                                        << ", " << m.y1 << "]";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MatchViewTest,
                         ::testing::Values(ViewSize{540, 960}, ViewSize{1080, 1920}, ViewSize{960, 540},
                                           ViewSize{800, 800}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// The player's figure and the HUD, seen through the opening camera during the guide and through the match
// camera once the countdown runs: the figure stands in the picture, and no badge covers any of it (the "You"
// badge once stood over its shoulder).
class FigureViewTest : public test::MatchSceneTest, public ::testing::WithParamInterface<ViewSize> {
protected:
    void ExpectClearOfTheHud(const char* view) {
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        Transform* figure = Scene()->transform()->Find("Art3D/Roles/Role0");
        ASSERT_NE(figure, nullptr);
        const ScreenBox f = Project(cam, figure);
        ASSERT_FALSE(f.Empty());
        EXPECT_FALSE(f.behind);
        // Standing in the picture: part of it at least (a phone-shaped match view frames the table close).
        EXPECT_TRUE(f.x1 > 0 && f.x0 < Screen::width() && f.y1 > 0 && f.y0 < Screen::height()) << view;
        Transform* hud = Scene()->inGameUI->transform();
        for (const char* badge : {"LevelBadge", "TimeBadge", "Score0", "Score1", "Score2", "SettingsBtn"}) {
            Transform* t = hud->Find(badge);
            ASSERT_NE(t, nullptr) << badge;
            if (!t->gameObject()->activeInHierarchy()) continue;
            const ScreenBox u = UiBox(t);
            EXPECT_FALSE(u.Overlaps(f)) << view << ": " << badge << " [" << u.x0 << ", " << u.y0 << " .. " << u.x1
                                        << ", " << u.y1 << "] covers the figure [" << f.x0 << ", " << f.y0 << " .. "
                                        << f.x1 << ", " << f.y1 << "]";
        }
    }
};

TEST_P(FigureViewTest, ThePlayersFigureStandsClearOfTheHudInTheGuideAndTheMatch) {
    Screen::SetSize(GetParam().w, GetParam().h);
    LoadMatchAndSettle();
    ExpectClearOfTheHud("guide");
    PlayGuide();
    Seconds(GameScene::kCountdownDelay + 4.0);
    ASSERT_EQ(Manager()->curGameState, GameState::Play);
    ExpectClearOfTheHud("match");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, FigureViewTest,
                         ::testing::Values(ViewSize{540, 960}, ViewSize{1080, 1920}, ViewSize{960, 540},
                                           ViewSize{800, 800}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// Every record of the level table brings other kits (its first mould and the wrong parts of other kits): on
// a phone-shaped window each loose part of the player's heap is a finger wide and the mould large.
class MatchViewLevelTest : public MatchViewFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { Start({540, 960}, GetParam()); }
};

TEST_P(MatchViewLevelTest, EveryPlayersPartAndTheMouldAreLargeAtEveryLevel) {
    const auto mine = PartSizes(0);
    ASSERT_FALSE(mine.empty());
    const float mould = MouldBox(0).Longer() / Screen::width();
    std::printf("level %d at 540x960: player's parts %zu, smallest %.1f %%, median %.1f %%; mould %.1f %%\n",
                GetParam(), mine.size(), 100 * *std::min_element(mine.begin(), mine.end()), 100 * Median(mine),
                100 * mould);
    EXPECT_GE(*std::min_element(mine.begin(), mine.end()), 0.09f);
    EXPECT_GE(mould, 0.30f);
    ExpectPartsInside();
}

INSTANTIATE_TEST_SUITE_P(LevelRecords, MatchViewLevelTest, ::testing::Range(1, 13),
                         [](const auto& info) { return "level" + std::to_string(info.param); });

// The colours as loaded, read back from the match scene and the kit models: every mould against the surface it
// stands on (the level moulds on the table top, the guide on the heap strip), every part colour against the
// heap strip it lies on, at 3:1 or more; the ghosts of the player's empty slots are large enough to see.
class MatchViewContrastTest : public MatchViewFixture {
protected:
    void SetUp() override { Start({540, 960}, 1); }
    static Color SurfaceOf(TableController* table, const char* path) {
        Transform* t = table->transform()->Find(path);
        return t ? test::FirstColour(t->gameObject(), "Mesh") : Color::Clear();
    }
};

TEST_F(MatchViewContrastTest, MouldsAndPartsReadAgainstWhatTheyLieOnAndTheHintsShow) {
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE("table " + std::to_string(g));
        const Color top = SurfaceOf(Table(g), "Top"), strip = SurfaceOf(Table(g), "Belt");
        ASSERT_GT(top.a, 0.0f);
        ASSERT_GT(strip.a, 0.0f);
        // The level mould on this table as it is drawn now.
        const Color tray = test::FirstColour(Mould(g)->gameObject(), "Plate");
        ASSERT_GT(tray.a, 0.0f);
        EXPECT_GE(test::Contrast(tray, top), 3.0f) << "the mould against its table top";
        // Every kit's tray and parts, against the surfaces of this table.
        int kits = 0;
        for (const auto& rec : PartTemplate::Lis()) {
            const std::string kit = rec->key;
            GameObject* model = ZebUtils::Instantiate("Entities/Prefabs/" + kit, nullptr);
            ASSERT_NE(model, nullptr) << kit;
            ++kits;
            const Color kitTray = test::FirstColour(model, "Plate");
            const bool guide = kit == Manager()->firstGuideMouldTemp->mouldPrefab;
            EXPECT_GE(test::Contrast(kitTray, guide ? strip : top), 3.0f) << kit << "'s tray";
            Object::Destroy(model);
            for (int n = 1; n <= rec->totalNum; ++n) {
                GameObject* part = ZebUtils::Instantiate("Entities/Prefabs/" + kit + "/" + std::to_string(n), nullptr);
                ASSERT_NE(part, nullptr) << kit << "/" << n;
                int meshes = 0;
                for (Transform* c : part->transform()->children())
                    if (auto* mr = c->gameObject()->GetComponent<MeshRenderer>()) {
                        ++meshes;
                        EXPECT_GE(test::Contrast(mr->color, strip), 3.0f)
                            << kit << "/" << n << " " << c->GetName() << " on the heap strip";
                    }
                EXPECT_GT(meshes, 0) << kit << "/" << n;
                Object::Destroy(part);
            }
        }
        EXPECT_GE(kits, 2);
    }
    Frames(1);
    // The player's empty slots: each ghost over its hollow reads against the tray, and is drawn large.
    GameObject* hints = ZebUtils::FindGameObjectByNameInAllChildren(Mould(0)->gameObject(), "HintLayer");
    ASSERT_NE(hints, nullptr);
    const Color tray = test::FirstColour(Mould(0)->gameObject(), "Plate");
    const Color hollow = test::FirstColour(Mould(0)->gameObject(), "Hollow");
    int shown = 0;
    for (int i = 0; i < hints->transform()->childCount(); ++i) {
        Transform* slot = hints->transform()->GetChild(i);
        if (!slot->gameObject()->activeSelf()) continue;  // a part stands there
        ++shown;
        ScreenBox box;
        for (MeshRenderer* mr : slot->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
            EXPECT_GE(test::Contrast(test::Over(mr->color, hollow), tray), 3.0f) << "slot " << slot->GetName();
            if (auto mesh = Meshes::Get(mr->mesh))
                for (const Vector3& v : mesh->positions)
                    box.Add(cam->WorldToScreenPoint(mr->transform()->TransformPoint(v)));
        }
        EXPECT_GE(box.Longer() / Screen::width(), 0.06f) << "slot " << slot->GetName() << " is hard to see";
    }
    EXPECT_GT(shown, 0) << "the player's mould has empty slots";
}
