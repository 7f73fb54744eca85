// The player's finger on the real match scene: pointer events through eng::Input, real ray casts and physics.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "MatchSceneSupport.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

using namespace eng;
using ::testing::ElementsAre;

// Plays the match as a player would, by feeding pointer events at screen points worked out from
// world positions. A press makes InputController look for a part of the player's own heap, moves
// carry that part on the drag plane, and a release hands it to the mould below, sends it back or
// lets it drop. SetUp listens to all three tables, so each test can tell which table reported
// what. Events take effect only in the frames run after them, and heaps must have settled before a
// part is aimed at.
class InputControllerTest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        LoadMatchAndSettle();
        input = FindObjectOfType<InputController>();
        ASSERT_NE(input, nullptr);
        for (int g = 0; g < 3; ++g)
            Table(g)->onSetDone.Add([this](bool ok, std::int32_t group) { events.emplace_back(ok, group); });
    }
    /// Plays the guide with the finger, waits for the countdown and the level's heaps; opponents stay idle.
    void GetToPlay() {
        PlayGuide();
        Seconds(3.3);
        ASSERT_EQ(Manager()->curGameState, GameState::Play);
        // The opponents would otherwise go on filling their moulds and add reports of their own to
        // the list.
        for (int g : {1, 2}) Npc(g)->SetEnableAI(false);
        // Lets the level's heaps come to rest, so that a part's screen position still holds when
        // it is pressed.
        Seconds(1.8);
        // Drops what the tables reported during the guide, so a test sees only its own reports.
        events.clear();
    }
    Animator* HandAnimator() const { return input->handTrans->gameObject()->GetComponentInChildren<Animator>(true); }
    // False for a part without an Outline child as well as for one whose outline is switched off.
    static bool OutlineShown(MouldPart* p) {
        Transform* o = p->transform()->Find("Outline");
        return o && o->gameObject()->activeSelf();
    }
    static bool Kinematic(MouldPart* p) { return p->GetComponent<Rigidbody>()->isKinematic(); }
    static bool Listed(const std::vector<Ref<MouldPart>>& list, MouldPart* p) {
        return std::any_of(list.begin(), list.end(), [p](const Ref<MouldPart>& r) { return r == p; });
    }
    /// Presses on a part and holds there for a few frames.
    void PressOn(MouldPart* p, int frames = 3) {
        const Vector2 at = ScreenOf(CentreOf(p));
        // The pointer is moved to the spot before the press, so the press does not start from
        // where the last gesture ended.
        Input::FeedPointerMove(at);
        Input::FeedPointerDown(0, at);
        Frames(frames);
    }
    void Release(Vector2 at, int frames = 1) {
        // Ends the move and the press at the same point, which is the one that decides what lies
        // under the finger.
        Input::FeedPointerMove(at);
        Input::FeedPointerUp(0, at);
        Frames(frames);
    }

    InputController* input = nullptr;
    // Reports in order of arrival: whether a mould was completed (true) or a part was refused
    // (false), and the group of the table.
    std::vector<std::pair<bool, std::int32_t>> events;
};

TEST_F(InputControllerTest, ACorrectPartLetGoOverTheOwnMouldGoesInAndShowsItsOutlineOnlyWhileHeld) {
    // The guide is still on here: picking up does not have to wait for GameState::Play.
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(OutlineShown(p));
    // Read before the press, since the controller has to remember the place where the part lay and
    // not the lifted one.
    const Vector3 start = p->transform()->position();
    PressOn(p);
    ASSERT_EQ(input->_curTouchPart.Get(), p);
    EXPECT_TRUE(OutlineShown(p));
    EXPECT_TRUE(Kinematic(p));
    EXPECT_TRUE(HandAnimator()->IsInState("Catch"));
    EXPECT_EQ(input->_partTouchStartPos, start);
    // Held parts float on the drag plane, the depth of the InputController object.
    Camera* cam = Camera::main();
    // The part needs a moment to come up to the plane. Depth is then compared through z of the
    // screen point, which is the distance in front of the camera.
    Seconds(0.4);
    EXPECT_NEAR(cam->WorldToScreenPoint(p->transform()->position()).z,
                cam->WorldToScreenPoint(input->transform()->position()).z, 0.02f);
    const Vector2 mould = ScreenOf(Mould(0)->transform()->position());
    for (int i = 1; i <= 10; ++i) {
        // Each step covers i/10 of the way still left from where the part is now, so the pointer
        // closes in faster and faster and stands exactly on the mould at i = 10.
        Input::FeedPointerMove(ScreenOf(CentreOf(p)) + (mould - ScreenOf(CentreOf(p))) * (i / 10.0f));
        Frames(1);
        EXPECT_TRUE(OutlineShown(p));
    }
    Release(mould);
    EXPECT_TRUE(p->isSet);
    EXPECT_FALSE(OutlineShown(p));
    EXPECT_FALSE(input->_curTouchPart);
    EXPECT_TRUE(HandAnimator()->IsInState("Idle"));
    EXPECT_FALSE(Listed(Pool(0)->list_correct_part, p)) << "the heap lets go of a part the mould took";
    // The part has changed owner: it is in the mould's list and no longer in the heap's.
    EXPECT_TRUE(Listed(Mould(0)->list_part, p));
    // A correct part that does not complete the mould is not reported by its table.
    EXPECT_TRUE(events.empty());
}

TEST_F(InputControllerTest, APartLetGoOverAMouldThatDoesNotTakeItFliesBackAndThatMouldShakes) {
    GetToPlay();
    struct Case {
        const char* name;
        bool correct;
        int mould;
    };
    // The part comes from the player's own heap in each case. The last two show that a part
    // correct for the own mould is still refused by the others.
    for (const Case& c : {Case{"wrong part over the own mould", false, 0},
                          Case{"correct part over opponent A's mould", true, 1},
                          Case{"correct part over opponent B's mould", true, 2}}) {
        SCOPED_TRACE(c.name);
        events.clear();
        MouldPart* p = PickablePart(Pool(0), c.correct);
        ASSERT_NE(p, nullptr);
        const Vector3 start = p->transform()->position();
        PressOn(p);
        ASSERT_EQ(input->_curTouchPart.Get(), p);
        const Vector2 over = ScreenOf(Mould(c.mould)->transform()->position());
        for (int i = 1; i <= 8; ++i) {
            Input::FeedPointerMove(ScreenOf(CentreOf(p)) + (over - ScreenOf(CentreOf(p))) * (i / 8.0f));
            Frames(1);
        }
        Release(over, 2);
        // Exactly one report is allowed, from the table whose mould was hit and not from the
        // player's own.
        EXPECT_THAT(events, ElementsAre(std::make_pair(false, c.mould))) << "that mould's table reports the shake";
        EXPECT_TRUE(Mould(c.mould)->_mouldAnimator->IsInState("BlockWrong"));
        EXPECT_FALSE(p->isSet);
        EXPECT_FALSE(OutlineShown(p));
        // While it flies back the part must stay kinematic, or gravity would pull it off its way.
        EXPECT_TRUE(Kinematic(p)) << "flying back";
        Seconds(0.2);
        EXPECT_LT(Vector3::Distance(p->transform()->position(), start), 0.05f) << "back where it was picked up";
        EXPECT_FALSE(Kinematic(p)) << "then it drops under physics";
        EXPECT_TRUE(Listed(c.correct ? Pool(0)->list_correct_part : Pool(0)->list_other_part, p));
        // Lets the dropped part settle before the next case picks one from the same heap.
        Seconds(0.8);
    }
}

TEST_F(InputControllerTest, APartLetGoOverEmptyTableDropsThereAndStaysInTheHeap) {
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    PressOn(p);
    ASSERT_EQ(input->_curTouchPart.Get(), p);
    // A world point on the player's side, away from the moulds, turned into the screen point to
    // aim for.
    const Vector2 aside = ScreenOf(Vector3(1.6f, 0.0f, 0.6f));
    for (int i = 1; i <= 20; ++i) {
        Input::FeedPointerMove(ScreenOf(CentreOf(p)) + (aside - ScreenOf(CentreOf(p))) * (i / 20.0f));
        Frames(1);
    }
    // Taken before the release, as the part starts to fall in the frame that follows.
    const Vector3 letGo = p->transform()->position();
    Release(aside);
    EXPECT_FALSE(Kinematic(p));
    EXPECT_FALSE(p->isSet);
    EXPECT_TRUE(Listed(Pool(0)->list_correct_part, p));
    EXPECT_TRUE(events.empty()) << "no mould was hit, nothing shakes";
    Seconds(1.0);
    const Vector3 now = p->transform()->position();
    EXPECT_LT(now.y, letGo.y - 0.3f) << "it fell";
    // The sum of both sideways distances leaves room for a bounce or a roll on the heap, but not
    // for a flight back.
    EXPECT_LT(std::abs(now.x - letGo.x) + std::abs(now.z - letGo.z), 0.6f) << "straight down, where it was let go";
}

TEST_F(InputControllerTest, TouchesThatFindNoPartOfTheOwnHeapHoldNothingButTheHandStillOpens) {
    GetToPlay();
    // After the guide the level's mould already holds parts; the null stands for the case that it
    // holds none and is caught by the assert below.
    MouldPart* placed = Mould(0)->list_part.empty() ? nullptr : Mould(0)->list_part.front().Get();
    MouldPart* theirs = PickablePart(Pool(1), true);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(theirs, nullptr);
    struct Case {
        const char* name;
        // A function and not a fixed point, so the position is worked out when the case runs,
        // after the earlier cases have taken their frames.
        std::function<Vector2()> where;
    };
    for (const Case& c : {Case{"a part already in the mould", [&] { return ScreenOf(CentreOf(placed)); }},
                          Case{"a part of opponent A's heap", [&] { return ScreenOf(CentreOf(theirs)); }},
                          Case{"empty floor between the opponents' tables",
                               [&] { return Vector2(Screen::width() * 0.5f, Screen::height() * 0.55f); }}}) {
        SCOPED_TRACE(c.name);
        // Forces the closed hand, since nothing was picked up to close it. Without this, Idle at
        // the end would prove nothing.
        HandAnimator()->Play("Catch");
        Frames(1);
        const Vector2 at = c.where();
        Input::FeedPointerMove(at);
        Input::FeedPointerDown(0, at);
        Frames(3);
        EXPECT_FALSE(input->_curTouchPart);
        Release(at, 2);
        EXPECT_TRUE(HandAnimator()->IsInState("Idle")) << "a release plays Idle even with nothing held";
    }
    EXPECT_TRUE(placed->isSet);
    EXPECT_TRUE(events.empty());
}

TEST_F(InputControllerTest, NoPickUpOnceTheMatchHasEndedButAHeldPartCanStillBeLetGo) {
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    Manager()->curGameState = GameState::End;
    PressOn(p);
    EXPECT_FALSE(input->_curTouchPart) << "a pointer-down in End picks nothing up";
    // Lifts the finger again so that the second half starts with a new press and not with one
    // still held.
    Release(ScreenOf(CentreOf(p)), 2);

    Manager()->curGameState = GameState::Play;
    PressOn(p);
    ASSERT_EQ(input->_curTouchPart.Get(), p);
    // The state changes while the part is already in the hand: the end of the match blocks the
    // press, not the release.
    Manager()->curGameState = GameState::End;
    const Vector2 mould = ScreenOf(Mould(0)->transform()->position());
    for (int i = 1; i <= 8; ++i) {
        Input::FeedPointerMove(ScreenOf(CentreOf(p)) + (mould - ScreenOf(CentreOf(p))) * (i / 8.0f));
        Frames(1);
    }
    Release(mould);
    EXPECT_TRUE(p->isSet) << "a correct part held when the match ended is still added";
}

TEST_F(InputControllerTest, AHeldPartThatIsDestroyedCountsAsNothingHeld) {
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    PressOn(p);
    ASSERT_EQ(input->_curTouchPart.Get(), p);
    HandAnimator()->Play("Catch");
    // Gone at once and not at the end of the frame, so the next move already meets a held
    // reference whose part no longer exists.
    Object::DestroyImmediate(p->gameObject());
    // Moving on with the finger down runs the dragging code once more without its part; the
    // release then has to open the hand as usual.
    Input::FeedPointerMove(Vector2(200, 300));
    Frames(2);
    Release(Vector2(200, 300), 2);
    EXPECT_FALSE(input->_curTouchPart);
    EXPECT_TRUE(HandAnimator()->IsInState("Idle"));
    EXPECT_TRUE(events.empty());
}

namespace {
/// The right-most and the lowest screen point of a set of world points, seen through the main camera.
Vector2 RightMost(const std::vector<Vector3>& world) {
    // Starts far off the screen so that the first point replaces it. An empty set returns this
    // start value.
    Vector2 best(-1e9f, 0);
    for (const Vector3& w : world) {
        const Vector3 s = Camera::main()->WorldToScreenPoint(w);
        if (s.x > best.x) best = Vector2(s.x, s.y);
    }
    return best;
}
Vector2 Lowest(const std::vector<Vector3>& world) {
    // Screen y grows upward, so the lowest point has the smallest y and the search starts from a
    // huge one.
    Vector2 best(0, 1e9f);
    for (const Vector3& w : world) {
        const Vector3 s = Camera::main()->WorldToScreenPoint(w);
        if (s.y < best.y) best = Vector2(s.x, s.y);
    }
    return best;
}

// Collects the vertices of a part and its children in world space. An inactive child or the
// Outline ends its whole branch, so the points describe the visible part and not its slightly
// separate highlight.
std::vector<Vector3> MeshPoints(Transform* t) {
    std::vector<Vector3> out;
    if (!t->gameObject()->activeSelf() || t->GetName() == "Outline") return out;
    if (auto* mr = t->GetComponent<MeshRenderer>())
        if (auto mesh = Meshes::Get(mr->mesh))
            for (const Vector3& v : mesh->positions) out.push_back(t->TransformPoint(v));
    for (int i = 0; i < t->childCount(); ++i) {
        auto more = MeshPoints(t->GetChild(i));
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Only colliders on the CheckArea layer count as the area for letting go. Each gives the eight
// corners of its axis-aligned box, whose projections enclose the collider on the screen.
std::vector<Vector3> DropAreaCorners(MouldController* m) {
    std::vector<Vector3> out;
    const int layer = LayerMask::NameToLayer("CheckArea");
    for (Collider* c : m->GetComponentsInChildren<Collider>())
        if (c->gameObject()->layer() == layer) {
            const Bounds b = c->bounds();
            for (float x : {b.min().x, b.max().x})
                for (float y : {b.min().y, b.max().y})
                    for (float z : {b.min().z, b.max().z}) out.emplace_back(x, y, z);
        }
    return out;
}
}  // namespace

// A fingertip lands beside what it means: within 5 % of the screen width of a part's outline it still takes
// the part, and a release that close to a mould's drop area still counts as over the mould.
TEST_F(InputControllerTest, APressOrAReleaseJustBesideAPartOrAMouldStillCounts) {
    GetToPlay();
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    // Only this part lies loose on the own heap, so the nearest part is known.
    for (auto* list : {&Pool(0)->list_correct_part, &Pool(0)->list_other_part})
        for (auto& q : *list)
            if (q && q.Get() != p) q->gameObject()->SetActive(false);
    const float w = static_cast<float>(Screen::width());
    struct Case {
        const char* name;
        float beside;  // share of the screen width right of the outline
        bool picks;
    };
    // The two cases lie on either side of the 5 % limit: on a screen 1000 pixels wide, 30 pixels
    // off still picks the part and 90 do not.
    for (const Case& c : {Case{"a near miss", 0.03f, true}, Case{"well beside", 0.09f, false}}) {
        SCOPED_TRACE(c.name);
        // Below the part on the screen: toward the player, away from every mould.
        const Vector2 at = Lowest(MeshPoints(p->transform())) - Vector2(0, c.beside * w);
        Input::FeedPointerMove(at);
        Input::FeedPointerDown(0, at);
        Frames(3);
        EXPECT_EQ(input->_curTouchPart.Get(), c.picks ? p : nullptr);
        // The finger is lifted in both cases, and the 40 frames let a part that was picked up come
        // to rest before the next press.
        Release(at, 40);  // dropped where it is: it falls back onto the heap
    }

    struct Drop {
        const char* name;
        float beside;
        bool goesIn;
    };
    // The miss has to come first: once the part has gone in it is set and could not be picked up
    // for a second try.
    for (const Drop& d : {Drop{"beyond the slop", 0.09f, false}, Drop{"a near miss", 0.03f, true}}) {
        SCOPED_TRACE(d.name);
        ASSERT_FALSE(p->isSet);
        // The part has been dropped before, so it is checked again that it lies free for the
        // finger.
        ASSERT_TRUE(Pickable(p));
        PressOn(p);
        ASSERT_EQ(input->_curTouchPart.Get(), p);
        // Measured from the right edge of the drop area, so the distance beside it does not depend
        // on how large the mould looks on the screen.
        const Vector2 to = RightMost(DropAreaCorners(Mould(0))) + Vector2(d.beside * w, 0);
        // The start is fixed here, so the twelve moves are even steps along a straight line that
        // ends at the target.
        const Vector2 from = ScreenOf(CentreOf(p));
        for (int i = 1; i <= 12; ++i) {
            Input::FeedPointerMove(from + (to - from) * (i / 12.0f));
            Frames(1);
        }
        Release(to, 30);
        EXPECT_EQ(p->isSet, d.goesIn);
        if (!d.goesIn) {
            EXPECT_FALSE(Kinematic(p)) << "let go over nothing: it drops";
            // Gives the part time to land, or the next case could not aim at it.
            Seconds(1.5);
        }
    }
}

// Depth at a glance: while a part is held, a dark disc lies on the surface right under it with a post up to
// the part; both go with the release.
TEST_F(InputControllerTest, AHeldPartCastsADiscAndADropLineOntoTheTable) {
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    // Held for 20 frames so that the part has risen and the disc and post have followed it.
    PressOn(p, 20);
    ASSERT_EQ(input->_curTouchPart.Get(), p);
    GameObject* shadow = GameObject::Find("HeldShadow");
    GameObject* line = GameObject::Find("DropLine");
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(line, nullptr);
    const Vector3 c = CentreOf(p);
    const Vector3 at = shadow->transform()->position();
    EXPECT_LT(std::abs(at.x - c.x) + std::abs(at.z - c.z), 0.01f) << "straight under the part";
    EXPECT_NEAR(at.y, Table(0)->transform()->position().y, 0.05f) << "on the table top";
    EXPECT_GT(c.y - at.y, 0.05f) << "the part is held above it";
    const float bottom = p->GetComponent<Collider>()->bounds().min().y;
    const Transform* post = line->transform();
    // The post reaches as far above and below its centre as its y scale. With a disc at 0.1 and
    // the part's underside at 0.5, its centre would be at 0.3 and its scale 0.2.
    EXPECT_NEAR(post->position().y + post->localScale().y, bottom, 0.02f) << "the post reaches the part";
    EXPECT_NEAR(post->position().y - post->localScale().y, at.y, 0.02f) << "from the disc";
    // Two frames, so that the objects removed on the release are really gone when they are looked
    // up by name.
    Release(ScreenOf(c), 2);
    EXPECT_EQ(GameObject::Find("HeldShadow"), nullptr);
    EXPECT_EQ(GameObject::Find("DropLine"), nullptr);
}

// The drag plane's depth is kept while the camera and the controller stand still; moving or turning either
// (or a parent of the camera) must give the depth the projection gives now.
TEST_F(InputControllerTest, TheDragPlaneFollowsTheCameraAndTheController) {
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    // The reference answer, worked out anew on each call: the controller's depth in front of the
    // camera, then the screen point taken back into the world at that depth.
    auto direct = [&](Vector3 screen) {
        const float depth = cam->WorldToScreenPoint(input->transform()->position()).z;
        return cam->ScreenToWorldPoint(Vector3(screen.x, screen.y, depth));
    };
    GameObject* rig = GameObject::Create("Rig");
    struct Step { const char* name; std::function<void()> change; };
    // The steps build on each other, each starting from the pose the last one left. The first
    // changes nothing and only gets a depth stored that the others must then make invalid.
    const Step steps[] = {
        {"as loaded", [] {}},
        {"camera moved back", [&] { cam->transform()->SetPosition(cam->transform()->position() + Vector3(0, 0.3f, -0.7f)); }},
        {"camera turned", [&] { cam->transform()->SetRotation(cam->transform()->rotation() * Quaternion::Euler(6, -4, 0)); }},
        {"controller moved", [&] { input->transform()->SetPosition(input->transform()->position() + Vector3(0.2f, 0.5f, 1.1f)); }},
        {"camera's parent moved", [&] {
             // The parent is set with the world pose kept, so the camera moves only because the
             // rig does. Watching the camera's local values alone would miss it.
             cam->transform()->SetParent(rig->transform(), true);
             rig->transform()->SetPosition(Vector3(0.4f, -0.6f, 0.9f));
         }},
    };
    float lastDepth = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change();
        // Two points under one pose: the depth is shared, but x and y must still come from the
        // point asked for.
        for (Vector3 screen : {Vector3(100, 200, 0), Vector3(300, 700, 0)}) {
            const Vector3 want = direct(screen);
            const Vector3 got = input->DragPoint(screen);
            EXPECT_EQ(got, want);
            // The second call finds nothing moved and may use the kept depth; the answer must be
            // exactly the same.
            EXPECT_EQ(input->DragPoint(screen), want) << "asked again";
        }
        const float depth = cam->WorldToScreenPoint(input->transform()->position()).z;
        // Compares addresses to leave out the first step, which has no earlier depth to differ
        // from.
        if (&s != &steps[0]) {
            // Guards the test itself: a step that left the depth as it was would pass even with a
            // stale plane.
            EXPECT_NE(depth, lastDepth) << "each change should move the plane";
        }
        lastDepth = depth;
    }
}
