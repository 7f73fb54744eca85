// The real match scene laid out at every screen shape: the HUD, the results and the 3D views they frame
// stay on screen and apart, while the window is resized too, and odd sizes keep a sane layout.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "MatchSceneSupport.h"
#include "ScreenBoxes.h"
#include "match/FinishUI.h"
#include "match/InGameUI.h"
#include "match/SettingsPanel.h"
#include "platform/core/Log.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "toolkit/BrindleUtils.h"
#include "toolkit/ScreenShape.h"

using namespace eng;
using test::Box;
using test::Overlap;
using test::ProjectedMeshes;
using test::RectOf;

namespace {

// Drives the loaded match scene through guide, play and results, and turns what is shown into
// named pixel boxes. RectOf measures UI objects and ProjectedMeshes measures 3D ones through a
// camera; both give screen pixels, so ExpectLaidOut can compare them directly. The fixture holds
// the box collectors and the Check helpers, and the tests choose the sizes. Guide checks come
// before ShowResults, because that call ends the guide and then the match. ScreenShapes'
// arithmetic is tested apart, without a scene.
struct Size {
    int w, h;
};
// The first four are 9:16 and 16:9, each at two scales, so a layout that fits only at one pixel
// density fails at the other.
const Size kShapes[] = {{540, 960}, {1080, 1920}, {960, 540}, {1920, 1080}, {800, 800}};

// Also names the parameterised tests, where gtest takes only letters, digits and underscores:
// {540, 960} gives "540x960".
std::string SizeName(const Size& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

}  // namespace

class ScreenLayoutTest : public test::MatchSceneTest {
protected:
    // The size is set through a static call and would carry over into the next test, so it goes
    // back to portrait here.
    void TearDown() override {
        Screen::SetSize(540, 960);
        MatchSceneTest::TearDown();
    }

    GameObject* Find(GameObject* root, const char* name) const {
        return root ? BrindleUtils::FindGameObjectByNameInAllChildren(root, name) : nullptr;
    }
    GameObject* Hud() const { return Scene()->inGameUI->gameObject(); }
    GameObject* Results() const { return Scene()->finishUI->gameObject(); }

    /// Sets the screen and lets the layout follow, as a window's resize does.
    void Resize(int w, int h) {
        Screen::SetSize(w, h);
        Frames(2);
        // Brings the canvases' rects up to date, since the checks read world corners straight
        // after this.
        Canvas::ForceUpdateCanvases();
    }

    // Without the guide this gives exactly six boxes, and the match test relies on that count to
    // tell HUD boxes from 3D ones. The tip goes last, so the first six keep their places.
    std::vector<Box> HudBoxes(bool guide) const {
        std::vector<Box> out;
        for (const char* n : {"LevelBadge", "TimeBadge", "Score0", "Score1", "Score2", "SettingsBtn"})
            out.push_back(RectOf(n, Find(Hud(), n)));
        if (guide) out.push_back(RectOf("GuideTip", Find(Hud(), "GuideTip")));
        return out;
    }
    // Measures the first child of each rank's row, not the row itself. A rank whose title is
    // inactive or whose row is empty adds no box.
    std::vector<Box> ResultBoxes() const {
        std::vector<Box> out;
        FinishUI* ui = Scene()->finishUI.Get();
        out.push_back(RectOf("results title", Find(Results(), "@results_title")));
        for (int rank = 1; rank <= 3; ++rank) {
            Transform* title = ui->rankTitleTrans->Find(std::to_string(rank));
            if (title && title->gameObject()->activeSelf()) out.push_back(RectOf("rank title", title->gameObject()));
            Transform* row = ui->rankLayerTrans->Find(std::to_string(rank));
            if (row && row->childCount() > 0)
                out.push_back(RectOf("score row " + std::to_string(rank), row->GetChild(0)->gameObject()));
        }
        out.push_back(RectOf("next button", Find(Results(), "NextBtn")));
        out.push_back(RectOf("settings button", Find(Results(), "SettingsBtn")));
        return out;
    }
    /// The guide area on the player's table through the guide's camera: the mould and the heap's parts.
    Box GuideArea() const {
        std::vector<Transform*> roots{Mould(0)->transform()};
        for (auto& p : Pool(0)->list_correct_part)
            if (p) roots.push_back(p->transform());
        for (auto& p : Pool(0)->list_other_part)
            if (p) roots.push_back(p->transform());
        Camera* cam = Camera::main();
        // A box without area fails the size test in ExpectLaidOut, so a lost camera is reported
        // under this name.
        if (!cam) return {"no main camera", 0, 0, 0, 0};
        return ProjectedMeshes("guide area", *cam, roots);
    }
    Box Podium(Camera& cam) const {
        return ProjectedMeshes("podium and figures", cam, {Scene()->finishUI->stairRootTrans.Get()});
    }

    /// Where the winner's confetti starts and rises (the emitter's box, 0.25 m of rise): apart from the UI, so
    /// it never shows through a translucent panel.
    Box Confetti(Camera& cam) const {
        GameObject* par = Scene()->finishUI->winParGo.Get();
        if (!par) return {"no confetti", 0, 0, 0, 0};
        // Up by half of the 0.25 m rise: a box made taller by the rise keeps its lower edge only
        // if its centre moves up half as far.
        const Vector3 at = par->transform()->position() + Vector3(0, 0.125f, 0);
        const auto v = ShapeCameraFit::ProjectedBounds(cam, at, Vector3(4.0f, 0.45f, 1.5f));
        const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
        // The projected bounds are fractions of the screen, scaled here to pixels like the other
        // boxes: 0.25 across a 540 wide screen is 135.
        return {"confetti emitter", v[0] * w, v[1] * h, v[2] * w, v[3] * h};
    }

    /// Every box lies on the screen and no two overlap.
    void ExpectLaidOut(const std::vector<Box>& boxes, const std::string& what) {
        const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
        if (std::getenv("MR_LAYOUT_DUMP"))
            for (const Box& b : boxes) std::cout << what << ": " << b << "\n";
        for (const Box& b : boxes) {
            // Half a pixel of slack absorbs rounding: an x0 of -0.4 passes and -0.6 fails. The
            // strict size test also rejects RectOf's zero box for a missing object and the
            // inverted infinite box that ProjectedMeshes gives when it finds no mesh.
            EXPECT_TRUE(b.x0 >= -0.5f && b.y0 >= -0.5f && b.x1 <= w + 0.5f && b.y1 <= h + 0.5f && b.x1 > b.x0 &&
                        b.y1 > b.y0)
                << what << ": " << b << " is not wholly on the " << w << " x " << h << " screen";
        }
        // Overlap is symmetric, so starting at i + 1 tests each pair once and never a box against
        // itself.
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << what << ": " << boxes[i] << " overlaps " << boxes[j];
    }

    /// The settings panel opened over the current screen: its card whole on screen, its parts apart.
    void CheckSettings(const std::string& what) {
        SettingsPanel* panel = SettingsPanel::Open();
        ASSERT_NE(panel, nullptr);
        Frames(30);  // its opening effect
        Canvas::ForceUpdateCanvases();
        GameObject* root = panel->gameObject();
        // The card is checked in a call of its own because the parts lie on it and would count as
        // overlapping it.
        ExpectLaidOut({RectOf("settings card", Find(root, "Card"))}, what + ", settings");
        std::vector<Box> parts;
        for (const char* n : {"@settings_title", "MusicBtnRow", "SoundBtnRow", "VibrationBtnRow", "LanguageBtnRow",
                              "RestartBtn", "CloseBtn"})
            parts.push_back(RectOf(n, Find(root, n)));
        ExpectLaidOut(parts, what + ", settings");
        // An open panel holds game time at zero, so it has to close before the caller can run the
        // match on.
        panel->Close();
        Frames(30);
    }

    // Puts the tip and the 3D guide area into one set with the HUD, so a tip that covers the mould
    // or the parts fails. Callers run it before OnGuideSetDone.
    void CheckGuide(const std::string& what) {
        auto boxes = HudBoxes(true);
        boxes.push_back(GuideArea());
        ExpectLaidOut(boxes, what + ", guide");
    }
    void CheckResults(const std::string& what) {
        Camera* cam = Scene()->finishCameraGo->GetComponent<Camera>();
        ASSERT_NE(cam, nullptr);
        // The winner jumps with raised arms: look at the figures over a whole jump.
        for (int i = 0; i < 5; ++i) {
            auto boxes = ResultBoxes();
            const std::string at = what + ", results at +" + std::to_string(i * 10) + " frames";
            // Compared with the UI boxes only, before the podium joins them: confetti may pass
            // over the figures and beyond the screen's edge.
            const Box confetti = Confetti(*cam);
            for (const Box& b : boxes) EXPECT_FALSE(Overlap(confetti, b)) << at << ": " << confetti << " under " << b;
            boxes.push_back(Podium(*cam));
            ExpectLaidOut(boxes, at);
            // Five samples ten frames apart, at +0 to +40; the podium box is projected anew for
            // each.
            Frames(10);
        }
        // The floor's far edge is level: the camera neither rolls nor looks sideways.
        EXPECT_NEAR(cam->transform()->right().y, 0.0f, 1e-4f) << what;
    }
    void ShowResults() {
        GameScene* s = Scene();
        // Three different scores leave no tie, and they are entered in another order than their
        // ranking.
        s->scoreDic.Set(2, 3);
        s->scoreDic.Set(0, 5);
        s->scoreDic.Set(1, 4);
        // The match ends through its own countdown: start it and let the clock run out.
        s->OnGuideSetDone();
        Seconds(3.5);
        ASSERT_NE(Manager()->curLevelTem, nullptr);
        // Waits for the level's own time plus a margin, so a level of 60 would wait 61.5 seconds
        // and a changed level time needs no edit here.
        Seconds(static_cast<double>(Manager()->curLevelTem->time) + 1.5);
        ASSERT_TRUE(Results()->activeInHierarchy()) << "the results are shown";
    }
};

// Takes the size through WithParamInterface because the fixture already derives from a test class;
// the TEST_F tests on the base need no parameter.
class ScreenLayoutAtSize : public ScreenLayoutTest, public ::testing::WithParamInterface<Size> {};

TEST_P(ScreenLayoutAtSize, GuideMatchAndResultsStayOnScreenAndApart) {
    const Size sz = GetParam();
    // Set before the load, so the scene is first laid out at this size; the live resize test
    // covers a change afterwards.
    Screen::SetSize(sz.w, sz.h);
    LoadMatchAndSettle();
    const std::string what = SizeName(sz);
    CheckGuide(what);
    CheckSettings(what);

    Scene()->OnGuideSetDone();
    Seconds(3.6);
    ASSERT_EQ(Manager()->curGameState, GameState::Play);
    // The match view: the HUD keeps off the three tables and the opponents' characters.
    std::vector<Box> match = HudBoxes(false);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    for (int g = 0; g < 3; ++g) {
        match.push_back(ProjectedMeshes("table " + std::to_string(g), *cam, {Table(g)->transform()->Find("Top")}));
        if (g > 0)
            match.push_back(ProjectedMeshes("character " + std::to_string(g), *cam,
                                            {Scene()->roleAnimatorList[static_cast<std::size_t>(g)]->transform()}));
    }
    if (std::getenv("MR_LAYOUT_DUMP"))
        for (const Box& b : match) std::cout << what << ", match: " << b << "\n";
    // Indices 0 to 5 are the HUD, and from 6 on come three tables and two characters, which makes
    // 30 pairs. The 3D boxes are not compared with each other, as a character may stand behind its
    // table. A name added to HudBoxes must raise the 6 in both loops.
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 6; j < match.size(); ++j)
            EXPECT_FALSE(Overlap(match[i], match[j])) << what << ", match: " << match[i] << " covers " << match[j];

    ShowResults();
    CheckResults(what);
}

// gtest requires unique test names, so no size may appear twice in kShapes.
INSTANTIATE_TEST_SUITE_P(Shapes, ScreenLayoutAtSize, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Size>& i) { return SizeName(i.param); });

TEST_F(ScreenLayoutTest, ALiveResizeReLaysTheGuideAndTheResults) {
    Screen::SetSize(540, 960);
    LoadMatchAndSettle();
    // Shapes in a row, and sizes between them, as a window dragged by its corner passes through.
    const Size sizes[] = {{960, 540}, {800, 800}, {700, 900}, {1280, 1024}, {1920, 1080}, {600, 1000}, {540, 960}};
    // The list starts with a size other than the loaded one and ends on the loaded one, so each
    // step is a real change and the results open in portrait.
    for (const Size& s : sizes) {
        Resize(s.w, s.h);
        CheckGuide("resized to " + SizeName(s));
    }
    ShowResults();
    // The results stay up through this second pass, so every size here has to re-lay a screen that
    // is already shown.
    for (const Size& s : sizes) {
        Resize(s.w, s.h);
        CheckResults("resized to " + SizeName(s));
    }
}

TEST(ScreenShapes, ShapesFollowTheAspectAndOddSizesAreBroughtIntoBounds) {
    struct Case {
        float w, h;
        ScreenShape shape;
        float saneW, saneH;
    };
    // The expected sizes follow two limits: no side under 64, and the short side at least a third
    // of the long one. So 3000 x 200 becomes 3000 x 1000, and 40 x 2000 becomes 666.67 x 2000. The
    // square shape is a band, not an exact ratio: 750 / 960 = 0.78 and 1280 / 1024 = 1.25 both
    // belong to it. Zero and negative sides must give a result too.
    const Case cases[] = {
        {540, 960, ScreenShape::Portrait, 540, 960},     {1920, 1080, ScreenShape::Landscape, 1920, 1080},
        {800, 800, ScreenShape::Square, 800, 800},       {1280, 1024, ScreenShape::Square, 1280, 1024},
        {750, 960, ScreenShape::Square, 750, 960},       {10, 10, ScreenShape::Square, 64, 64},
        {3000, 200, ScreenShape::Landscape, 3000, 1000}, {40, 2000, ScreenShape::Portrait, 666.67f, 2000},
        {0, -5, ScreenShape::Square, 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        EXPECT_EQ(ScreenShapes::ShapeOf(c.w, c.h), c.shape);
        const Vector2 s = ScreenShapes::SaneSize(c.w, c.h);
        // The tolerance covers the rounded 666.67 in the table, which is about 0.003 off 2000 / 3.
        EXPECT_NEAR(s.x, c.saneW, 0.01f);
        EXPECT_NEAR(s.y, c.saneH, 0.01f);
    }
}

TEST_F(ScreenLayoutTest, ASizeOutsideTheBoundsKeepsTheGameRunningWithASaneLayoutAndAWarning) {
    std::vector<std::string> warnings;
    // Keeps only warnings with the "ScreenShape:" tag, so other log lines cannot disturb the count
    // below.
    const int sink = Log::AddSink([&](const LogEntry& e) {
        if (e.level == LogLevel::Warning && e.message.find("ScreenShape:") != std::string::npos)
            warnings.push_back(e.message);
    });
    Screen::SetSize(540, 960);
    LoadMatchAndSettle();
    const Size odd[] = {{10, 10}, {3000, 200}, {40, 2000}, {1, 1}};
    for (const Size& s : odd) {
        warnings.clear();
        Resize(s.w, s.h);
        Frames(3);
        // Five or more frames have run at this size by now, so a warning repeated each frame would
        // fail as surely as a missing one.
        EXPECT_EQ(warnings.size(), 1u) << SizeName(s) << ": one warning per odd size";
        ExpectLaidOut(HudBoxes(true), "odd size " + SizeName(s));
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        const Vector3 p = cam->transform()->position();
        // A NaN or an infinity here would mean that the extreme aspect reached the camera's
        // placement; the 3D boxes are not measured at these sizes.
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << SizeName(s);
    }
    // Back to a normal window: the normal layout, no further warning.
    warnings.clear();
    Resize(540, 960);
    EXPECT_TRUE(warnings.empty());
    // Runs the full guide check, 3D area included, to show that the odd sizes left nothing behind
    // in the layout.
    CheckGuide("back to 540x960");
    Log::RemoveSink(sink);
}
