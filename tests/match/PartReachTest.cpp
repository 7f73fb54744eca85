// Loose parts stay where the player can take them, on the real match scene at every window shape: the
// guide's scatter, parts brought back from out of view, covered parts uncovered, lost parts replaced, and
// a camera that does not see its table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MatchSceneSupport.h"
#include "match/LevelTemplate.h"
#include "match/PartReach.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/input/InputScript.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/tween/Tween.h"

using namespace eng;

namespace {

struct Shape {
    int width, height;
};
const Shape kShapes[] = {{540, 960}, {1080, 1920}, {960, 540}, {1920, 1080}, {800, 800}};

std::string ShapeName(const Shape& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

class PartReachTest : public test::MatchSceneTest {
protected:
    void TearDown() override {
        MatchSceneTest::TearDown();
        Screen::SetSize(540, 960);
    }
    /// Lays the part still at a pool-local point of its table's heap (on the heap's plane).
    static void LayAt(PartPoolController* pool, MouldPart* part, Vector3 local) {
        part->transform()->SetPosition(pool->transform()->TransformPoint(local + Vector3(0, 0, 0.15f)));
        part->transform()->SetLocalRotation(Quaternion::Identity());
        if (auto* rb = part->GetComponent<Rigidbody>()) {
            rb->SetVelocity(Vector3::Zero());
            rb->SetAngularVelocity(Vector3::Zero());
        }
    }
    /// The first pool-local point along the heap's line, outward from its middle on the side of `sign`,
    /// that lies on the table's strip but out of the camera's view; false when the camera sees it all.
    static bool UnseenStripPoint(PartPoolController* pool, Camera* cam, float sign, Vector3& out) {
        for (float x = 0.0f; x <= 10.0f; x += 0.05f) {
            const Vector3 local(sign * x, 0, 0);
            const Vector3 world = pool->transform()->TransformPoint(local);
            if (!PartReach::DropSafe(*pool, world, 0.3f)) return false;  // the strip ends inside the view
            if (!PartReach::Seen(cam, world, 0.0f)) {
                out = local + Vector3(sign * 0.3f, 0, 0);  // well outside, where a person cannot reach
                return PartReach::DropSafe(*pool, pool->transform()->TransformPoint(out), 0.2f);
            }
        }
        return false;
    }
    static bool Still(MouldPart* part) {
        auto* rb = part->GetComponent<Rigidbody>();
        return rb && !rb->isKinematic() && rb->velocity().Magnitude() < 0.3f;
    }
    static bool Listed(PartPoolController* pool, MouldPart* part) {
        for (auto* list : {&pool->list_correct_part, &pool->list_other_part})
            for (auto& r : *list)
                if (r.Get() == part) return true;
        return false;
    }
    /// Plays the guide and runs until the match's heaps have arrived.
    void ToMatch() {
        PlayGuide();
        for (int i = 0; i < 600 && Manager()->curGameState != GameState::Play; ++i) Frames(1);
        ASSERT_EQ(Manager()->curGameState, GameState::Play);
        Seconds(2.5);
    }
};

// ------------------------------------------------------------------------------------------------ scatter

class ScatterShapeTest : public PartReachTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(ScatterShapeTest, GuidePartsSpawnApartInsideTheVisibleTable) {
    Screen::SetSize(GetParam().width, GetParam().height);
    LoadMatch();
    PartPoolController* pool = Pool(0);
    Camera* cam = PartReach::CameraFor(*pool);
    ASSERT_EQ(cam, Camera::main()) << "the guide is seen through the opening camera";
    ASSERT_EQ(cam->gameObject()->GetName(), "StartCamera");
    std::vector<Vector3> spawn;
    for (auto& r : pool->list_correct_part) spawn.push_back(r->transform()->localPosition());
    ASSERT_EQ(spawn.size(), 3u);
    for (std::size_t i = 0; i < spawn.size(); ++i) {
        // Where the part will lie once the heap has slid in (the heap's local frame is the pool's).
        const Vector3 rest = pool->transform()->TransformPoint(Vector3(spawn[i].x, spawn[i].y, 0));
        EXPECT_TRUE(PartReach::Seen(cam, rest)) << "part " << i << " spawns out of the picture";
        EXPECT_TRUE(PartReach::DropSafe(*pool, rest)) << "part " << i << " spawns off the table";
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(Vector2(spawn[i].x - spawn[j].x, spawn[i].y - spawn[j].y).Magnitude(), 0.5f)
                << "parts " << j << " and " << i << " spawn on top of each other";
    }
    Seconds(2.0);
    for (auto& r : pool->list_correct_part) {
        EXPECT_TRUE(PartReach::Reachable(*pool, cam, PartReach::CentreOf(r.Get()))) << r->GetName();
        EXPECT_TRUE(Pickable(r.Get())) << r->GetName() << " is not found by a touch at its centre";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScatterShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return ShapeName(info.param); });

// ------------------------------------------------------------------------------------------------ return

struct ReturnCase {
    Shape shape;
    bool match;  // false: the guide under the opening camera; true: the match camera, every table
};

class ReturnTest : public PartReachTest, public ::testing::WithParamInterface<ReturnCase> {};

// A part of the heap lies still beside the picture, as the guide's last part did at x = -2.69 m: it is
// lifted back onto the heap within a few seconds and can be picked there.
TEST_P(ReturnTest, APartLyingOutOfViewComesBackWithinAFewSeconds) {
    const ReturnCase& c = GetParam();
    Screen::SetSize(c.shape.width, c.shape.height);
    LoadMatchAndSettle();
    if (c.match) ToMatch();
    int tried = 0;
    for (int g = 0; g < (c.match ? 3 : 1); ++g) {
        PartPoolController* pool = Pool(g);
        Camera* cam = PartReach::CameraFor(*pool);
        ASSERT_EQ(cam, Camera::main()) << "table " << g << ": the rule follows the active camera";
        for (float sign : {-1.0f, 1.0f}) {
            Vector3 out;
            if (!UnseenStripPoint(pool, cam, sign, out)) continue;  // this end of the strip is all in view
            ASSERT_FALSE(pool->list_correct_part.empty());
            Ref<MouldPart> part = pool->list_correct_part.front();
            LayAt(pool, part.Get(), out);
            Frames(1);
            ASSERT_FALSE(PartReach::Reachable(*pool, cam, PartReach::CentreOf(part.Get())))
                << "table " << g << ": the part was not laid out of reach";
            bool back = false;
            for (int f = 0; f < 4 * 60 && !back; ++f) {
                Frames(1);
                back = part && Still(part.Get()) &&
                       PartReach::Reachable(*pool, cam, PartReach::CentreOf(part.Get()));
            }
            ++tried;
            ASSERT_TRUE(part) << "table " << g << ": the part was lost instead of brought back";
            EXPECT_TRUE(back) << "table " << g << " side " << sign << ": still out of reach after 4 s";
            EXPECT_TRUE(Listed(pool, part.Get()));
            if (g == 0) {
                Seconds(0.5);
                EXPECT_TRUE(Pickable(part.Get())) << "a touch finds the returned part";
            }
        }
    }
    // Every shape leaves some strip out of the picture (the strips are 20 m long).
    EXPECT_GT(tried, 0);
}

std::vector<ReturnCase> ReturnCases() {
    std::vector<ReturnCase> out;
    for (bool match : {false, true})
        for (const Shape& s : kShapes) out.push_back({s, match});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReturnTest, ::testing::ValuesIn(ReturnCases()), [](const auto& info) {
    return std::string(info.param.match ? "Match" : "Guide") + ShapeName(info.param.shape);
});

// A part that leaves the picture again soon after it was brought back (a disc set down near the edge rolls
// off) is set down in the middle of the heap the second time, not on the same edge point for ever.
TEST_F(PartReachTest, APartOutOfViewAgainSoonAfterItsReturnComesBackToTheHeapsMiddle) {
    LoadMatchAndSettle();
    PartPoolController* pool = Pool(0);
    Camera* cam = PartReach::CameraFor(*pool);
    Vector3 out;
    ASSERT_TRUE(UnseenStripPoint(pool, cam, -1.0f, out));
    const std::vector<Vector3> rest = PartReach::RestPoints(*pool, cam);
    ASSERT_FALSE(rest.empty());
    Vector3 middle = Vector3::Zero();
    for (const Vector3& p : rest) middle += p;
    middle = middle / static_cast<float>(rest.size());
    Ref<MouldPart> part = pool->list_correct_part.front();
    // Where the part lies once it has been brought back and come to rest, in the pool's frame.
    auto returnFrom = [&](Vector3 at) {
        LayAt(pool, part.Get(), at);
        Frames(1);
        bool back = false;
        for (int f = 0; f < 4 * 60 && !back; ++f) {
            Frames(1);
            back = part && Still(part.Get()) && PartReach::Reachable(*pool, cam, PartReach::CentreOf(part.Get()));
        }
        EXPECT_TRUE(back) << "still out of reach after 4 s";
        return part ? pool->transform()->InverseTransformPoint(PartReach::CentreOf(part.Get())) : Vector3::Zero();
    };
    auto offMiddle = [&](Vector3 p) { return Vector2(p.x - middle.x, p.y - middle.y).Magnitude(); };
    const Vector3 first = returnFrom(out);
    ASSERT_TRUE(part);
    const Vector3 second = returnFrom(out);
    ASSERT_TRUE(part);
    EXPECT_LT(offMiddle(second), offMiddle(first) - 0.3f)
        << "first back at x " << first.x << ", second at x " << second.x << ", the heap's middle at x " << middle.x;
    // Long after, a part out of reach is brought to the nearest point again.
    Seconds(7.0);
    const Vector3 third = returnFrom(out);
    EXPECT_NEAR(third.x, first.x, 0.3f);
}

// The exact spot of the locked guide: its last needed part at rest at x = -2.69 m on the strip.
TEST_F(PartReachTest, TheGuidesLastPartAtMinus2Point69ComesBackAndTheGuideCompletes) {
    LoadMatchAndSettle();
    PartPoolController* pool = Pool(0);
    while (pool->list_correct_part.size() > 1) {
        Mould(0)->AddOnePart(pool->list_correct_part.front().Get());
        Seconds(0.5);
    }
    Ref<MouldPart> last = pool->list_correct_part.front();
    LayAt(pool, last.Get(), Vector3(-2.69f, 0, 0));
    Frames(1);
    Camera* cam = Camera::main();
    ASSERT_FALSE(PartReach::Seen(cam, PartReach::CentreOf(last.Get())))
        << "the spot must be out of the opening camera's picture at 540 x 960";
    Seconds(3.0);
    ASSERT_TRUE(last);
    EXPECT_TRUE(PartReach::Reachable(*pool, cam, PartReach::CentreOf(last.Get())));
    bool guideDone = false;
    Table(0)->onGuideSetDone.Add([&] { guideDone = true; });
    DragPartToMould(last.Get(), 0);
    Seconds(1.0);
    EXPECT_TRUE(guideDone) << "the player finished the guide with the returned part";
}

// A part held by the player or carried by an opponent's hand is never taken away by the return.
TEST_F(PartReachTest, APartBeingMovedIsLeftAlone) {
    LoadMatchAndSettle();
    PartPoolController* pool = Pool(0);
    Ref<MouldPart> part = pool->list_correct_part.front();
    auto* rb = part->GetComponent<Rigidbody>();
    rb->SetIsKinematic(true);  // as the hand holds it
    LayAt(pool, part.Get(), Vector3(-6.0f, 0, 0));
    const Vector3 at = part->transform()->position();
    Seconds(3.0);
    EXPECT_LT((part->transform()->position() - at).Magnitude(), 1e-4f);
}

// DropSafe answers from the table's colliders (upright boxes from their shape, a ray against one collider
// near an edge or a limit) and remembers its answers: they must be the world's rays' answers at every moment,
// over a grid across the strip's and the table's edges and at the heights parts lie at, on every table, as
// surfaces move a little or far, tilt (no longer an upright box), switch off, come back, leave the table's
// tree, and as the pool itself moves.
class DropSafeRaysTest : public PartReachTest, public ::testing::WithParamInterface<int> {};

TEST_P(DropSafeRaysTest, DropSafeAnswersAsTheWorldsRaysDoWhileTheTableChanges) {
    LoadMatchAndSettle();
    PartPoolController* pool = Pool(GetParam());
    Transform* table = pool->transform()->parent();
    ASSERT_NE(table, nullptr);
    std::vector<Collider*> surfaces;
    for (Collider* c : table->GetComponentsInChildren<Collider>())
        if (c->gameObject()->layer() == LayerMask::NameToLayer("Table") && !c->isTrigger()) surfaces.push_back(c);
    ASSERT_GE(surfaces.size(), 2u);
    // `across`: how far across the heap's line the grid reaches. Past 1.2 m some probes fall a centimetre or
    // two beside the strip's edges; there the world's own answer changes once a box has been moved (Bullet keeps
    // widened broadphase bounds for it and its ray then reports hits beside the box), so the edges are compared
    // on the untouched table only.
    auto agree = [&](const char* when, float across = 1.2f) {
        int safe = 0, mismatches = 0;
        for (int round = 0; round < 2; ++round)  // the second round comes from the memo
            for (float x = -3.0f; x <= 3.0f; x += 0.5f)
                for (float y = -across - 0.013f; y <= across; y += 0.1f)
                    for (float z : {0.0f, 0.12f, 0.4f})
                        for (float margin : {PartReach::kEdgeMargin, 2.0f * PartReach::kEdgeMargin}) {
                            const Vector3 p = pool->transform()->TransformPoint(Vector3(x, y, z));
                            const bool memo = PartReach::DropSafe(*pool, p, margin);
                            const bool rays = PartReach::SurfacesBelow(*pool, p, margin);
                            if (memo != rays && ++mismatches <= 5)
                                ADD_FAILURE() << when << ": at (" << x << ", " << y << ", " << z << ") margin "
                                              << margin << " DropSafe says " << memo << ", the rays " << rays;
                            safe += memo && round == 0;
                        }
        return safe;
    };
    agree("settled, out to the strip's edges", 2.0f);
    const int before = agree("settled");
    EXPECT_GT(before, 100);
    for (Collider* surface : surfaces) {
        SCOPED_TRACE(surface->transform()->GetPath());
        Transform* moved = surface->transform();
        const Vector3 home = moved->position();
        const Quaternion turn = moved->rotation();
        moved->SetPosition(home + Vector3(0, 50, 0));
        agree("lifted away");
        moved->SetPosition(home + Vector3(0.004f, 0.02f, -0.004f));
        agree("nudged by millimetres");
        moved->SetPosition(home);
        moved->SetRotation(Quaternion::Euler(0, 0, 4) * turn);
        agree("tilted");
        moved->SetRotation(turn);
        EXPECT_EQ(agree("back"), before);
        Transform* parent = moved->parent();
        moved->SetParent(nullptr, true);
        agree("taken out of the table");
        moved->SetParent(parent, true);
        EXPECT_EQ(agree("put back"), before);
    }
    for (Collider* c : surfaces) c->SetEnabled(false);
    EXPECT_EQ(agree("every surface switched off"), 0);
    for (Collider* c : surfaces) c->SetEnabled(true);
    EXPECT_EQ(agree("switched on again"), before);
    pool->transform()->SetPosition(pool->transform()->position() + Vector3(0, 0.3f, 0));
    agree("the pool raised");
}

INSTANTIATE_TEST_SUITE_P(Tables, DropSafeRaysTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Table" + std::to_string(info.param); });

// ------------------------------------------------------------------------------------------------ cover

// The only needed part lies under wrong ones as the camera sees it: after a few seconds the parts over it
// are nudged aside (a small visible hop), and a touch finds it again. On the guide and on an opponent's heap.
TEST_F(PartReachTest, ACoveredLastPartIsUncoveredByASmallSpread) {
    LoadMatchAndSettle();
    for (int g : {0, 1}) {
        if (g == 1) {
            ToMatch();
            for (int n : {1, 2}) Npc(n)->SetEnableAI(false);  // the test moves this heap's parts itself
        }
        PartPoolController* pool = Pool(g);
        Camera* cam = PartReach::CameraFor(*pool);
        while (pool->list_correct_part.size() > 1) {
            Mould(g)->AddOnePart(pool->list_correct_part.front().Get());
            Seconds(0.5);
        }
        Seconds(1.0);
        Ref<MouldPart> last = pool->list_correct_part.front();
        LayAt(pool, last.Get(), Vector3(0.2f, 0, 0));
        Seconds(1.0);
        // Wrong parts laid on top of it, a little toward the camera, settle there and hide it.
        const Vector3 centre = PartReach::CentreOf(last.Get());
        const Vector3 up = pool->transform()->TransformDirection(Vector3(0, 0, 1));
        Vector3 toCam = cam->transform()->position() - centre;
        toCam = (toCam - up * Vector3::Dot(toCam, up)).Normalized();
        std::vector<Ref<MouldPart>> covers;
        const char* wide[] = {"duck/1", "fish/1", "robot/1"};
        for (int i = 0; i < 3; ++i) {
            MouldPart* w = pool->AddOnePart(std::string("Entities/Prefabs/") + wide[i], false);
            ASSERT_NE(w, nullptr);
            w->transform()->SetLocalRotation(Quaternion::Identity());
            const Vector3 offset = w->transform()->position() - PartReach::CentreOf(w);  // origin is the slot's
            w->transform()->SetPosition(centre + up * (0.15f + 0.15f * static_cast<float>(i)) + toCam * 0.05f + offset);
            covers.emplace_back(w);
        }
        Seconds(1.5);
        ASSERT_TRUE(last);
        ASSERT_TRUE(PartReach::Covered(cam, last.Get())) << "table " << g << ": the fixture does not cover the part";
        if (g == 0) {
            EXPECT_FALSE(Pickable(last.Get()));
        }
        std::vector<Vector3> before;
        for (auto& w : covers) before.push_back(w ? w->transform()->position() : Vector3());
        bool uncovered = false;
        for (int f = 0; f < 8 * 60 && !uncovered; ++f) {
            Frames(1);
            uncovered = last && !PartReach::Covered(cam, last.Get());
        }
        EXPECT_TRUE(uncovered) << "table " << g << ": the last part is still covered after 8 s";
        float moved = 0;
        for (std::size_t i = 0; i < covers.size(); ++i)
            if (covers[i]) moved = std::max(moved, (covers[i]->transform()->position() - before[i]).Magnitude());
        EXPECT_GT(moved, 0.1f) << "the covering parts moved visibly";
        EXPECT_LT(moved, 2.5f) << "a nudge, not a throw";
        if (g == 0) {
            Seconds(1.0);
            EXPECT_TRUE(Pickable(last.Get()));
        }
    }
}

// ------------------------------------------------------------------------------------------------ lost parts

// How far a heap reaches toward its mould, checked on every mould of the twelve level records on every table:
// a settled heap is never pulled about, a part lying still just past the reach (on the near edge of the
// mould's tray, where it reads as placed) goes back onto the heap, and one lying just inside it stays.
// On the opponents' tables the tray begins well inside 1.9 m of the heap's line, where a fixed distance let
// parts lie on the tray for good.
class HeapReachTest : public PartReachTest, public ::testing::WithParamInterface<int> {
protected:
    static std::vector<std::string> LevelMoulds() {
        std::set<std::string> keys;
        for (const auto& level : LevelTemplate::Lis()) {
            std::size_t start = 0;
            const std::string& list = level->mouldPrefab;
            while (start <= list.size()) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                keys.insert(list.substr(start, comma - start));
                start = comma + 1;
            }
        }
        return {keys.begin(), keys.end()};
    }
    /// True when the part was lifted (a return makes it kinematic) at some frame of the next `seconds`.
    bool LiftedWithin(MouldPart* part, double seconds) {
        Ref<MouldPart> ref(part);
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            Frames(1);
            if (!ref) return false;
            if (ref->GetComponent<Rigidbody>()->isKinematic()) return true;
        }
        return false;
    }
};

TEST_P(HeapReachTest, EveryLevelMouldSettlesInsideTheReachAndAPartPastItGoesBack) {
    const int g = GetParam();
    LoadMatchAndSettle();
    ToMatch();
    for (int n : {1, 2}) Npc(n)->SetEnableAI(false);  // the test moves the heaps' parts itself
    const std::vector<std::string> keys = LevelMoulds();
    ASSERT_GE(keys.size(), 12u);
    PartPoolController* pool = Pool(g);
    Transform* pt = pool->transform();
    for (const std::string& key : keys) {
        SCOPED_TRACE("table " + std::to_string(g) + ", mould " + key);
        auto level = std::make_shared<LevelTemplate>(*LevelTemplate::Lis().front());
        level->mouldPrefab = key;
        Manager()->curLevelTem = level;
        Table(g)->mouldRefreshTimes = 0;
        Table(g)->RefreshTable();
        Seconds(3.0);
        float side = 0, reach = 0;
        ASSERT_TRUE(pool->HeapReachAcross(side, reach));
        EXPECT_EQ(side, pt->InverseTransformPoint(Mould(g)->transform()->position()).y < 0 ? -1.0f : 1.0f);
        EXPECT_GT(reach, 1.0f) << "the heap's own scatter lies within 0.2 m of its line";
        std::vector<Ref<MouldPart>> heap = pool->list_correct_part;
        heap.insert(heap.end(), pool->list_other_part.begin(), pool->list_other_part.end());
        for (auto& r : heap)
            EXPECT_LT(side * pt->InverseTransformPoint(PartReach::CentreOf(r.Get())).y, reach) << r->GetName();
        bool pulled = false;
        for (int f = 0; f < 120; ++f) {
            Frames(1);
            for (auto& r : heap) pulled |= r && r->GetComponent<Rigidbody>()->isKinematic();
        }
        EXPECT_FALSE(pulled) << "a part of the settled heap was lifted";

        ASSERT_FALSE(pool->list_correct_part.empty());
        Ref<MouldPart> part = pool->list_correct_part.front();
        // Its visible centre laid there (its origin is its slot's), still and free.
        auto layAcross = [&](float y) {
            Tweens::KillTarget(part->transform());
            part->GetComponent<Rigidbody>()->SetIsKinematic(false);
            LayAt(pool, part.Get(), Vector3(0, side * y, 0));
            const Vector3 want = pt->TransformPoint(Vector3(0, side * y, 0.15f));
            part->transform()->SetPosition(part->transform()->position() + want - PartReach::CentreOf(part.Get()));
        };
        // Just inside: on the strip between the heap and the tray, it stays where it is.
        layAcross(reach - 0.2f);
        EXPECT_FALSE(LiftedWithin(part.Get(), 2.0)) << "lifted from " << reach - 0.2f << " m across";
        ASSERT_TRUE(part);
        // Just past: on the tray's near edge (or the table beside it), it goes back onto the heap.
        layAcross(reach + 0.15f);
        Frames(2);
        ASSERT_GT(side * pt->InverseTransformPoint(PartReach::CentreOf(part.Get())).y, reach);
        bool back = false;
        for (int f = 0; f < 4 * 60 && !back && part; ++f) {
            Frames(1);
            back = Still(part.Get()) && side * pt->InverseTransformPoint(PartReach::CentreOf(part.Get())).y < reach;
        }
        EXPECT_TRUE(back) << "still " << reach + 0.15f << " m across after 4 s";
        EXPECT_TRUE(part && Listed(pool, part.Get()));
        if (g != 0) {
            EXPECT_LT(reach + 0.15f, 1.9f) << "a fixed 1.9 m is past the opponents' trays";
        }
    }
}

// A part past the reach that shakes in place (wedged against the tray's lip, its speed flicking past the rest
// speed while it goes nowhere) is brought back as one lying still there is; one really moving is left alone.
TEST_P(HeapReachTest, APartShakingInPlacePastTheReachGoesBack) {
    const int g = GetParam();
    LoadMatchAndSettle();
    ToMatch();
    for (int n : {1, 2}) Npc(n)->SetEnableAI(false);
    PartPoolController* pool = Pool(g);
    Transform* pt = pool->transform();
    float side = 0, reach = 0;
    ASSERT_TRUE(pool->HeapReachAcross(side, reach));
    struct Case {
        const char* name;
        float speed;  // m/s along the heap's line, reversed every frame (shaking) or held (sliding away)
        bool shake;
        bool lifted;
    };
    for (const Case& c : {Case{"shaking", 0.6f, true, true}, Case{"sliding", 0.6f, false, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(pool->list_correct_part.empty());
        Ref<MouldPart> part = pool->list_correct_part.front();
        Rigidbody* rb = part->GetComponent<Rigidbody>();
        Tweens::KillTarget(part->transform());
        rb->SetIsKinematic(false);
        LayAt(pool, part.Get(), Vector3(0, side * (reach + 0.15f), 0));
        Frames(2);
        const Vector3 along = pt->TransformDirection(Vector3(1, 0, 0));
        bool lifted = false;
        for (int f = 0; f < 3 * 60 && !lifted && part; ++f) {
            if (!rb->isKinematic()) rb->SetVelocity(along * (c.shake && f % 2 ? -c.speed : c.speed));
            Frames(1);
            lifted = part && rb->isKinematic();
        }
        ASSERT_TRUE(part);
        EXPECT_EQ(lifted, c.lifted) << "table " << g;
        Seconds(2.0);  // the return's flight, then a rest before the next case
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, HeapReachTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Table" + std::to_string(info.param); });

// The heap's reach across is kept between checks while nothing it reads moved: it follows the mould moved
// off and back and nearer, the strip lifted away and back, and the pool moved.
TEST_P(HeapReachTest, TheReachAcrossFollowsTheMouldTheStripAndThePool) {
    LoadMatchAndSettle();
    ToMatch();
    const int g = GetParam();
    PartPoolController* pool = Pool(g);
    Transform* pt = pool->transform();
    Transform* mould = Mould(g)->transform();
    float side = 0, reach = 0;
    ASSERT_TRUE(pool->HeapReachAcross(side, reach));
    const float reach0 = reach, side0 = side;
    const Vector3 home = mould->position();
    const Vector3 across = pt->TransformDirection(Vector3(0, side0, 0));
    auto now = [&] {
        float s = 0, r = 0;
        EXPECT_TRUE(pool->HeapReachAcross(s, r));
        EXPECT_EQ(s, side0);
        return r;
    };
    EXPECT_EQ(now(), reach0) << "asked again with nothing moved";
    mould->SetPosition(home + across * 10.0f);
    const float strip = now();
    EXPECT_GE(strip, reach0) << "without the tray near, only the strip's edge limits the reach";
    mould->SetPosition(home);
    EXPECT_EQ(now(), reach0);
    if (reach0 < strip - 1e-3f) {  // the tray is the nearer limit: it comes nearer with the mould...
        mould->SetPosition(home - across * 0.2f);
        EXPECT_NEAR(now(), std::min(strip, reach0 - 0.2f), 1e-3f);
        mould->SetPosition(home);
        // ...and with its own size, and goes with it
        auto* tray = Mould(g)->_mouldAnimator->GetComponent<BoxCollider>();
        ASSERT_NE(tray, nullptr);
        const Vector3 size = tray->size();
        tray->SetSize(size + Vector3(0.3f, 0.0f, 0.3f));
        EXPECT_LT(now(), reach0 - 0.1f) << "a wider tray reaches nearer the heap";
        tray->SetSize(size);
        EXPECT_EQ(now(), reach0);
        tray->SetEnabled(false);
        EXPECT_EQ(now(), strip) << "without its tray only the strip limits the reach";
        tray->SetEnabled(true);
    }
    EXPECT_EQ(now(), reach0);
    // Every surface under the heap's middle lifted away: no strip, no reach.
    Transform* table = pt->parent();
    std::vector<std::pair<Transform*, Vector3>> lifted;
    for (Collider* c : table->GetComponentsInChildren<Collider>())
        if (c->gameObject()->layer() == LayerMask::NameToLayer("Table")) {
            lifted.emplace_back(c->transform(), c->transform()->position());
            c->transform()->SetPosition(c->transform()->position() + Vector3(0, 30, 0));
        }
    float s = 0, r = 0;
    EXPECT_FALSE(pool->HeapReachAcross(s, r)) << "a reach without a strip under the heap";
    for (auto& [t, at] : lifted) t->SetPosition(at);
    EXPECT_EQ(now(), reach0);
    // The pool moved across toward the mould by 0.1 m: the same edges lie 0.1 m nearer in its own frame.
    pt->SetPosition(pt->position() + across * 0.1f);
    EXPECT_NEAR(now(), reach0 - 0.1f, 2e-3f);
}

// A needed part that fell past every floor and the kill volume (far below its heap) counts as lost: a fresh
// copy arrives on the heap.
TEST_F(PartReachTest, APartFallingFarBelowItsHeapIsReplaced) {
    LoadMatchAndSettle();
    ToMatch();
    PartPoolController* pool = Pool(0);
    const std::size_t needed = pool->list_correct_part.size();
    Ref<MouldPart> lost = pool->list_correct_part.front();
    const std::string name = lost->GetName();
    lost->transform()->SetPosition(pool->transform()->TransformPoint(Vector3(0, 0, -25.0f)));
    for (int f = 0; f < 60 && lost; ++f) Frames(1);
    ASSERT_FALSE(lost) << "the part falling far below was not taken";
    Frames(2);
    ASSERT_EQ(pool->list_correct_part.size(), needed) << "the lost part was not replaced";
    bool copied = false;
    for (auto& r : pool->list_correct_part) copied |= r && r->GetName() == name;
    EXPECT_TRUE(copied) << "no copy of " << name;
}


// A needed part that drops or is flung off any edge of its table or strip is taken by a kill volume within
// two metres under the floor below it (the terrace or the hall; the floors themselves let parts through), and
// a fresh copy is on the heap at once and comes to rest there. Flung far toward the cameras is how the
// novice's missed drops left the terrace; flung across the hall is how opponents' parts were seen to go.
struct FallCase {
    const char* name;
    Vector3 from;      // table-local, on the table top or its strip (see Launch)
    Vector3 velocity;  // table-local
};

class FallOffEdgeTest : public PartReachTest, public ::testing::WithParamInterface<int> {
protected:
    /// A floor block of the scene: its top and its extent across.
    struct Floor {
        float top;
        Bounds area;
        bool Under(Vector3 p) const {
            return top <= p.y && Bounds{{area.center.x, p.y, area.center.z}, area.extents}.Contains(p);
        }
    };
    Floor FloorOf(const char* path) const {
        Transform* t = Scene()->transform()->Find(path);
        EXPECT_NE(t, nullptr) << path;
        if (!t) return {};
        const Vector3 half = t->lossyScale() * 0.5f;  // blocks are unit boxes scaled to their size
        return {t->position().y + half.y, Bounds{t->position(), half}};
    }
    /// World bounds of the table's own top ("Top") and of its strip ("Belt"), as the colliders have them.
    static Bounds SurfaceBounds(TableController* table, const char* child) {
        Bounds out;
        bool first = true;
        Transform* t = table->transform()->Find(child);
        if (!t) return out;
        for (auto* c : t->GetComponentsInChildren<BoxCollider>(true)) {
            if (c->isTrigger()) continue;
            if (first) {
                out = c->bounds();
            } else {
                out.Encapsulate(c->bounds().min());
                out.Encapsulate(c->bounds().max());
            }
            first = false;
        }
        return out;
    }
};

TEST_P(FallOffEdgeTest, APartOffAnyEdgeIsTakenJustUnderTheFloorAndReplaced) {
    const int g = GetParam();
    LoadMatchAndSettle();
    ToMatch();
    for (int n : {1, 2}) Npc(n)->SetEnableAI(false);  // nobody takes the test's parts
    TableController* table = Table(g);
    PartPoolController* pool = Pool(g);
    Transform* tt = table->transform();
    const Floor terrace = FloorOf("Art3D/World/Floor"), hall = FloorOf("Art3D/Podium/Ground");
    // Table-local extents of the top and the strip (the tables turn by quarter turns, so boxes stay boxes).
    auto local = [&](const Bounds& b) {
        const Vector3 a = tt->InverseTransformPoint(b.min()), c = tt->InverseTransformPoint(b.max());
        return Bounds::FromMinMax({std::min(a.x, c.x), 0, std::min(a.z, c.z)}, {std::max(a.x, c.x), 0, std::max(a.z, c.z)});
    };
    const Bounds top = local(SurfaceBounds(table, "Top")), strip = local(SurfaceBounds(table, "Belt"));
    ASSERT_GT(top.extents.x, 1.0f);
    ASSERT_GT(strip.extents.x, 5.0f);
    // Along the strip toward the hall's far end (+z in the world): the opponents' strips reach under the
    // terrace at their other end.
    const float far = Vector3::Dot(tt->TransformDirection(Vector3::Right()), Vector3::Forward()) < -0.5f ? -1.0f : 1.0f;
    const float zs = strip.center.z, up = 0.25f;
    std::vector<FallCase> cases = {
        {"rolled off the table's back", {0, up, top.max().z - 0.05f}, {0, 0, 3.0f}},
        {"rolled off the strip's front", {0, up, strip.min().z + 0.05f}, {0, 0, -3.0f}},
        {"off the strip's left end", {strip.min().x + 0.05f, up, zs}, {-3.0f, 0, 0}},
        {"off the strip's right end", {strip.max().x - 0.05f, up, zs}, {3.0f, 0, 0}},
        {"off the table's side behind the strip", {top.max().x - 0.05f, up, top.max().z - 0.3f}, {3.0f, 0, 0}},
        {"flung far to the front", {0, 1.0f, top.center.z}, {3.0f, 6.0f, -12.0f}},
        {"flung far past the strip's end", {far > 0 ? strip.max().x - 1.0f : strip.min().x + 1.0f, 1.0f, zs},
         {far * 12.0f, 5.0f, 0}},
    };
    // Over the back of the player's table and the terrace's edge, down into the hall (the opponents' tables
    // stand back to back: their backs are covered by the roll above).
    if (g == 0) cases.push_back({"flung high over the back", {0, 1.0f, top.center.z}, {0, 4.0f, 4.0f}});
    for (const FallCase& c : cases) {
        SCOPED_TRACE(std::string("table ") + std::to_string(g) + ": " + c.name);
        const std::size_t needed = pool->list_correct_part.size();
        ASSERT_GT(needed, 0u);
        Ref<MouldPart> part = pool->list_correct_part.front();
        const std::string name = part->GetName();
        const Vector3 offset = part->transform()->position() - PartReach::CentreOf(part.Get());
        part->transform()->SetPosition(tt->TransformPoint(c.from) + Vector3::Up() * 0.1f + offset);
        part->transform()->SetRotation(Quaternion::Identity());
        auto* rb = part->GetComponent<Rigidbody>();
        ASSERT_NE(rb, nullptr);
        rb->SetVelocity(tt->TransformDirection(c.velocity));
        rb->SetAngularVelocity(Vector3::Zero());
        float lowest = 1e9f;
        Vector3 last;
        const Vector3 start = tt->TransformPoint(c.from);
        int frames = 0;
        for (; frames < 4 * 60 && part; ++frames) {
            last = PartReach::CentreOf(part.Get());
            lowest = std::min(lowest, last.y);
            Frames(1);
        }
        ASSERT_FALSE(part) << "still there after 4 s, at (" << last.x << ", " << last.y << ", " << last.z << ")";
        // The floor it passed: the highest one under the point where it was taken and below where it left.
        const Vector3 at(last.x, start.y, last.z);
        EXPECT_TRUE(terrace.Under(at) || hall.Under(at)) << "taken beside every floor";
        const Floor& below = terrace.Under(at) ? terrace : hall;
        EXPECT_GE(lowest, below.top - 2.0f) << "fell to " << lowest << " under the floor at " << below.top << ", at ("
                                            << last.x << ", " << last.z << ")";
        Frames(2);
        ASSERT_EQ(pool->list_correct_part.size(), needed) << "the lost part was not replaced";
        Ref<MouldPart> copy;
        for (auto& r : pool->list_correct_part)
            if (r && r->GetName() == name) copy = r;
        ASSERT_TRUE(copy) << "no copy of " << name;
        bool rests = false;
        for (int f = 0; f < 3 * 60 && copy && !rests; ++f) {
            Frames(1);
            rests = Still(copy.Get()) && PartReach::Reachable(*pool, PartReach::CameraFor(*pool), PartReach::CentreOf(copy.Get()));
        }
        EXPECT_TRUE(rests) << "the copy of " << name << " does not come to rest on the heap";
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, FallOffEdgeTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) { return "Table" + std::to_string(info.param); });

// Mid-match, a loose correct part of the player's table and one of an opponent's are pushed into the kill
// volume: each comes back as a fresh copy on its heap, and the player's mould can still be filled.
TEST_F(PartReachTest, APartPushedIntoTheKillAreaMidMatchIsReplacedAndTheMouldFills) {
    LoadMatchAndSettle();
    ToMatch();
    for (int g : {1, 2}) Npc(g)->SetEnableAI(false);
    for (int g : {0, 1}) {
        PartPoolController* pool = Pool(g);
        const std::size_t needed = pool->list_correct_part.size();
        ASSERT_GT(needed, 0u);
        Ref<MouldPart> lost = pool->list_correct_part.front();
        const std::string name = lost->GetName();
        // Past the table's front edge and its heap strip (the table's own -z), from where it falls into the kill
        // volume.
        const Vector3 front = pool->transform()->parent()->TransformDirection(Vector3(0, 0, -1));
        lost->transform()->SetPosition(pool->transform()->position() + front * 2.8f + Vector3::Up() * 0.3f);
        for (int f = 0; f < 3 * 60 && lost; ++f) Frames(1);
        ASSERT_FALSE(lost) << "table " << g << ": the kill volume did not take the part";
        Frames(2);
        ASSERT_EQ(pool->list_correct_part.size(), needed) << "table " << g << ": the lost part was not replaced";
        bool copied = false;
        for (auto& r : pool->list_correct_part) copied |= r && r->GetName() == name;
        EXPECT_TRUE(copied) << "table " << g << ": no copy of " << name;
    }
    Seconds(2.0);
    int score = 0;
    Table(0)->onSetDone.Add([&](bool ok, std::int32_t) { score += ok; });
    for (int i = 0; i < 40 && score == 0; ++i) {
        MouldPart* p = PickablePart(Pool(0), true);
        if (!p) {
            Seconds(0.5);
            continue;
        }
        DragPartToMould(p, 0);
        Seconds(0.6);
    }
    EXPECT_EQ(score, 1) << "the player's mould was completed with the replacement";
}

// The whole match from a committed input script (tests/match/data/drop_off_edge.json): its first sweep over
// the guide's heap drags every part it catches off the bottom edge of the screen, where they fall off the
// table; the lost parts come back as fresh copies, the later sweeps fill the guide with them, and the match
// is played to its end.
TEST_F(PartReachTest, AScriptThatDropsTheGuidesPartsOffTheEdgeStillFillsTheGuide) {
    LoadMatch();
    InputScriptPlayer player;
    ASSERT_TRUE(player.Load(std::string(MR_MATCH_DATA) + "/drop_off_edge.json"));
    std::set<std::uint64_t> known;  // the guide's own loose parts and the pre-placed ones
    auto lost = std::make_shared<int>(0);
    for (auto& r : Pool(0)->list_correct_part) {
        known.insert(r->GetInstanceID());
        r->onDestroyed.Add([lost](MouldPart*) { ++*lost; });
    }
    for (auto& r : Mould(0)->list_part) known.insert(r->GetInstanceID());
    bool guideDone = false, filledWithCopies = false;
    Table(0)->onGuideSetDone.Add([&] {
        guideDone = true;
        for (auto& r : Mould(0)->list_part) filledWithCopies |= r && !known.count(r->GetInstanceID());
    });
    player.Start();
    const std::int64_t frames = player.Script().LastFrame() + 600;
    for (std::int64_t f = 0; f < frames && !guideDone; ++f) Frames(1);
    ASSERT_TRUE(guideDone) << "the guide was not filled; lost parts: " << *lost;
    EXPECT_GE(*lost, 1) << "the script dropped no part off the table";
    EXPECT_TRUE(filledWithCopies) << "the guide was filled without a replacement";
    for (int f = 0; f < 200 * 60 && Manager()->curGameState != GameState::End; ++f) Frames(1);
    EXPECT_EQ(Manager()->curGameState, GameState::End) << "the match did not run to its end";
    EXPECT_NE(MatchTranscript::Text().find("countdown: time up"), std::string::npos);
}

// ------------------------------------------------------------------------------------------------ bad input

// The opening camera looks away from the player's table: one warning names both, parts are scattered
// as before, none is pulled around, and the game runs on.
TEST_F(PartReachTest, ACameraThatDoesNotSeeItsTableIsReportedAndTheGameRunsOn) {
    LoadMatch();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    cam->transform()->SetRotation(Quaternion::Euler(-80, 0, 0));  // up into the sky
    LogCapture log;
    Table(0)->RefreshGuideTable();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "camera \"StartCamera\" does not see the heap of table \"Table0\""));
    Table(0)->RefreshGuideTable();
    int warnings = 0;
    for (const std::string& m : log.Messages(LogLevel::Warning)) warnings += m.find("does not see") != std::string::npos;
    EXPECT_EQ(warnings, 1) << "said once, not at every heap";
    Seconds(3.0);
    ASSERT_EQ(Pool(0)->list_correct_part.size(), 3u);
    for (auto& r : Pool(0)->list_correct_part) {
        ASSERT_TRUE(r);
        const Vector3 local = Pool(0)->transform()->InverseTransformPoint(r->transform()->position());
        EXPECT_LE(std::abs(local.x), 2.0f) << "left on the heap";
    }
}

}  // namespace

