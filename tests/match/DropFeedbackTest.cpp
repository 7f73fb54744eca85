// What the player sees after a drop, on the real match scene: the wrong part's red flash and the mould's
// shake (fly-back times unchanged), the missed drop's ring, and the hand waiting beside the mould.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "MatchSceneSupport.h"
#include "ScreenBoxes.h"
#include "match/DropFeedback.h"
#include "platform/anim/Animator.h"
#include "platform/physics/Rigidbody.h"
#include "toolkit/BrindleUtils.h"

using namespace eng;

namespace {
// Takes in hidden meshes too, but leaves out back-face shells, because an outline keeps its own
// colour during a flash. The list follows the order of the mesh search, so two results can be
// compared entry by entry while the hierarchy stays the same.
std::vector<Color> ColoursOf(GameObject* go) {
    std::vector<Color> out;
    for (MeshRenderer* r : go->GetComponentsInChildren<MeshRenderer>(true))
        if (!r->backFaces) out.push_back(r->color);
    return out;
}
// Degrees between a rotation and the identity.
float AngleFromRest(const Quaternion& q) {
    // The absolute value is needed because q and -q are the same rotation, and the cap at 1
    // because rounding can push w slightly over it, where acos gives NaN. A turn of 30 degrees has
    // w = cos(15°) = 0.966, and twice its arc cosine gives the 30 back.
    const float w = std::min(1.0f, std::abs(q.w));
    return 2.0f * std::acos(w) * kRad2Deg;
}
}  // namespace

// Plays on the real match scene at a fixed portrait size. Drops go through the pointer input, so a
// part's world position is first turned into screen pixels and then dragged. Index 0 is the
// player's table, mould and pool throughout.
class DropFeedbackTest : public test::MatchSceneTest {
protected:
    void SetUp() override {
        MatchSceneTest::SetUp();
        Screen::SetSize(540, 960);
        LoadMatchAndSettle();
    }
    // Plays the guide through and waits until the match itself runs. The opponents at tables 1 and
    // 2 are then switched off, so that from there on the test's own input makes the moves, and the
    // last wait lets the scene settle. A failed ASSERT in here ends only this helper, not the
    // calling test.
    void GetToPlay() {
        PlayGuide();
        Seconds(3.3);
        ASSERT_EQ(Manager()->curGameState, GameState::Play);
        for (int g : {1, 2}) Npc(g)->SetEnableAI(false);
        Seconds(1.8);
    }
    /// Presses on `p`, drags it to `to` in `steps` frames and lets go there.
    void DragTo(MouldPart* p, Vector2 to, int steps = 10) {
        const Vector2 from = ScreenOf(CentreOf(p));
        Input::FeedPointerMove(from);
        Input::FeedPointerDown(0, from);
        // The press gets frames of its own before the pointer moves, so that picking up and
        // dragging do not fall into one frame.
        Frames(3);
        for (int i = 1; i <= steps; ++i) {
            // Moves in equal shares of the way: with 10 steps the first frame covers a tenth and
            // the tenth arrives at `to`. The casts matter, since an integer i / steps would stay 0
            // until the last step.
            Input::FeedPointerMove(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            Frames(1);
        }
        Input::FeedPointerMove(to);
        Input::FeedPointerUp(0, to);
        // Exactly one frame runs after the release, so callers see the drop's first effects, such
        // as the full red of a flash or a new ring, before they fade.
        Frames(1);
    }
    Transform* Hand() const { return Table(0)->handTrans.Get(); }
    /// The screen rectangles of the player's mould's empty slots (their hint ghosts).
    std::vector<test::Box> EmptySlots() const {
        std::vector<test::Box> out;
        Camera* cam = Camera::main();
        // Without a camera or a hint layer the list is empty, which looks the same as a mould with
        // no free slot. Callers that loop over the result must check that it holds something.
        if (!cam || !Mould(0)->_hintLayerTrans) return out;
        for (Transform* hint : Mould(0)->_hintLayerTrans->children())
            if (hint->gameObject()->activeInHierarchy())
                out.push_back(test::ProjectedMeshes("slot " + hint->GetName(), *cam, {hint}));
        return out;
    }
    // Checks three things at the current screen size: the hand is within 1 cm of its rest, its
    // projected box lies wholly on the screen, and that box overlaps none of the empty slots. The
    // hand must have had time to glide home before the call.
    void ExpectHandAtRestBesideTheSlots(const std::string& what) {
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        EXPECT_LT(Vector3::Distance(Hand()->position(), Table(0)->HandRestPosition()), 0.01f) << what;
        const test::Box hand = test::ProjectedMeshes("hand", *cam, {Hand()});
        const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
        EXPECT_TRUE(hand.x0 >= 0 && hand.y0 >= 0 && hand.x1 <= w && hand.y1 <= h)
            << what << ": " << hand << " is not wholly on the " << w << " x " << h << " screen";
        const auto slots = EmptySlots();
        // An empty list would let the loop below pass without comparing anything.
        EXPECT_FALSE(slots.empty()) << what;
        for (const auto& s : slots) EXPECT_FALSE(test::Overlap(hand, s)) << what << ": " << hand << " covers " << s;
    }
};

// The idle hand's rest is kept between frames while the table and the mould stand still: it follows the
// mould moved, the table turned and a new offset at once, and the hand glides there and stays.
TEST_F(DropFeedbackTest, TheIdleHandsRestFollowsTheMouldTheTableAndTheOffset) {
    GetToPlay();
    TableController* table = Table(0);
    Transform* mould = Mould(0)->transform();
    Transform* tt = table->transform();
    // Works the rest out independently of the table's own code: the mould's position plus the
    // offset along the table's axes. It reads everything afresh at each call, so it holds whether
    // or not a turn of the table carries the mould along. With an unturned table and the offset
    // (0.9, 0.6, 0.1), the rest is the mould's position plus just that.
    auto expected = [&] {
        const Vector3 o = table->handRestOffset;
        return mould->position() + tt->right() * o.x + tt->up() * o.y + tt->forward() * o.z;
    };
    // The first check runs before any frame does, so a rest still kept from before the change is
    // caught at once. The hand then has 0.8 s to glide there, and a further 0.2 s must not move it
    // by more than 1e-5.
    auto settlesAtRest = [&](const char* what) {
        EXPECT_LT(Vector3::Distance(table->HandRestPosition(), expected()), 1e-5f) << what;
        Seconds(0.8);
        EXPECT_LT(Vector3::Distance(table->HandRestPosition(), expected()), 1e-5f) << what;
        EXPECT_LT(Vector3::Distance(Hand()->position(), expected()), 1e-3f) << what;
        const Vector3 at = Hand()->position();
        Seconds(0.2);
        EXPECT_LT(Vector3::Distance(Hand()->position(), at), 1e-5f) << what << ": the resting hand drifts";
    };
    // The changes add up: each one starts from the scene as the previous step left it, with the
    // hand already settled.
    settlesAtRest("at the start");
    mould->SetPosition(mould->position() + Vector3(0.4f, 0.0f, 0.25f));
    settlesAtRest("the mould moved");
    tt->SetRotation(Quaternion::Euler(0, 12, 0) * tt->rotation());
    settlesAtRest("the table turned");
    table->handRestOffset = Vector3(0.9f, 0.6f, 0.1f);
    settlesAtRest("a new offset");
}

// Once the idle hand has snapped onto its rest it is left alone until the hand, its parents or the rest
// change: whatever disturbs it, large or far below the snap distance, it ends on the very pose a snap onto the
// rest writes (setting the rest again changes nothing, bit for bit) and stays there.
TEST_F(DropFeedbackTest, TheIdleHandEndsOnTheExactPoseItsSnapWritesAfterAnyDisturbance) {
    GetToPlay();
    TableController* table = Table(0);
    Transform* mould = Mould(0)->transform();
    Transform* tt = table->transform();
    struct Case {
        const char* what;
        std::function<void()> disturb;
    };
    // The cases run in this order on one scene and nothing is put back between them. The first
    // disturbs nothing and serves as the baseline; the nudges of 3e-5 and 2e-5 are small enough to
    // slip by a check that only looks at distance.
    const std::vector<Case> cases = {
        {"at the start", [] {}},
        {"the hand nudged 5 cm", [&] { Hand()->SetPosition(Hand()->position() + Vector3(0.05f, 0.0f, 0.0f)); }},
        {"the hand nudged by less than the snap distance",
         [&] { Hand()->SetPosition(Hand()->position() + Vector3(0.0f, 3e-5f, 0.0f)); }},
        {"the hand set to where it already is", [&] { Hand()->SetLocalPosition(Hand()->localPosition()); }},
        {"the mould moved a hair", [&] { mould->SetPosition(mould->position() + Vector3(2e-5f, 0.0f, 0.0f)); }},
        {"the mould moved 20 cm", [&] { mould->SetPosition(mould->position() + Vector3(0.0f, 0.0f, 0.2f)); }},
        {"the table moved with hand and mould", [&] { tt->SetPosition(tt->position() + Vector3(0.0f, 0.0f, 0.1f)); }},
        {"the table turned", [&] { tt->SetRotation(Quaternion::Euler(0, 7, 0) * tt->rotation()); }},
    };
    // Compares the raw bytes, so a difference in the last bit of a float counts, which a distance
    // with a tolerance would let pass.
    auto sameBits = [](Vector3 a, Vector3 b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const Case& c : cases) {
        c.disturb();
        Seconds(0.8);
        const Vector3 rest = table->HandRestPosition();
        EXPECT_LT(Vector3::Distance(Hand()->position(), rest), 1e-4f) << c.what;
        // The local position is what gets compared, since that is what a write to the hand
        // changes. Taken after the glide, it must survive both the quiet 0.3 s and the repeated
        // write below.
        const Vector3 local = Hand()->localPosition();
        Seconds(0.3);
        EXPECT_TRUE(sameBits(Hand()->localPosition(), local)) << c.what << ": the resting hand was moved again";
        // Writes the rest once more by hand. Had the glide stopped a little short of it, even
        // within the 1e-4 allowed above, this write would change the bits.
        Hand()->SetPosition(rest);
        EXPECT_TRUE(sameBits(Hand()->localPosition(), local)) << c.what << ": the hand rests off its snap's pose";
    }
}

TEST_F(DropFeedbackTest, AWrongPartFlashesRedAsItFliesBackInTheSameTimeAndTheMouldShakesPlainly) {
    GetToPlay();
    MouldPart* p = PickablePart(Pool(0), false);
    ASSERT_NE(p, nullptr);
    // The colours, the position and the model's rotation are all noted before the drag, because
    // the drop changes each of them.
    const std::vector<Color> own = ColoursOf(p->gameObject());
    const Vector3 start = p->transform()->position();
    // The shake turns the object that carries the mould's animator, so the rotation is measured
    // there and not on the mould's root.
    Transform* model = Mould(0)->_mouldAnimator->transform();
    const Quaternion rest = model->localRotation();
    DragTo(p, ScreenOf(Mould(0)->transform()->position()));
    ASSERT_FALSE(p->isSet);

    // Red at once, for every visible mesh of the part.
    for (const Color& c : ColoursOf(p->gameObject())) {
        EXPECT_GT(c.r, 0.8f);
        EXPECT_LT(c.g, 0.45f);
    }
    // Keeps the widest turn seen over the frames, since a shake swings back through its rest and a
    // single sample could read close to 0. Multiplying by the inverse of the rest leaves just the
    // turn away from it, which is 0 degrees at rest.
    float widest = 0.0f;
    for (int f = 0; f < 12; ++f) {  // the fly-back's 0.2 s
        widest = std::max(widest, AngleFromRest(Quaternion::Inverse(rest) * model->localRotation()));
        Frames(1);
    }
    EXPECT_LT(Vector3::Distance(p->transform()->position(), start), 0.05f) << "back in 0.2 s, as before";
    // Once it has landed, the part must be back in the hands of physics.
    EXPECT_FALSE(p->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_GT(ColoursOf(p->gameObject()).front().r - own.front().r, 0.05f) << "still reddish where it lands";
    EXPECT_GT(widest, 8.0f) << "the shake turns the mould visibly";

    // Long enough for both the flash and the shake to run out, so what follows must match the
    // values noted before the drag.
    Seconds(0.5);
    EXPECT_EQ(ColoursOf(p->gameObject()), own) << "the part's own colours again, exactly";
    EXPECT_LT(AngleFromRest(Quaternion::Inverse(rest) * model->localRotation()), 0.01f) << "the mould at rest again";
}

TEST_F(DropFeedbackTest, AFlashDuringAFlashEndsOnTheTrueColoursAndAShakeDuringAShakeOnTheRestingRotation) {
    GameObject* go = GameObject::Create("Flashy");
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->color = Color(0.2f, 0.6f, 0.3f, 1.0f);
    GameObject* shell = GameObject::Create("Outline", go->transform());
    auto* outline = shell->AddComponent<MeshRenderer>();
    // Marks this mesh as an outline shell, which the flash has to pass over.
    outline->backFaces = true;
    outline->color = Color(1, 1, 0, 1);
    DropFeedback::FlashWrong(go);
    Frames(5);
    // Starts while the mesh is still tinted. If the second flash took the colour it finds for the
    // mesh's own, the end would be reddish instead of (0.2, 0.6, 0.3). No frame runs before the
    // next check, so the tint has to be set by the call itself.
    DropFeedback::FlashWrong(go);
    EXPECT_EQ(mr->color.r, DropFeedback::kWrongTint.r) << "a second flash starts from red again";
    EXPECT_EQ(outline->color, Color(1, 1, 0, 1)) << "outline shells are left alone";
    Seconds(DropFeedback::kFlashTime + 0.1);
    EXPECT_EQ(mr->color, Color(0.2f, 0.6f, 0.3f, 1.0f));

    // A rest other than the identity, so that a shake which ended on no rotation at all would be
    // 30 degrees off and fail.
    const Quaternion rest = Quaternion::Euler(0, 30, 0);
    go->transform()->SetLocalRotation(rest);
    DropFeedback::Shake(go->transform());
    Frames(4);
    // Begins from a pose the first shake has already turned; the end must still be the 30 degrees
    // set above, not that pose.
    DropFeedback::Shake(go->transform());
    Seconds(DropFeedback::kShakeTime + 0.1);
    EXPECT_LT(AngleFromRest(Quaternion::Inverse(rest) * go->transform()->localRotation()), 0.01f);
}

TEST_F(DropFeedbackTest, AMissedDropLeavesABriefRingOnTheTableWhereItWasLetGo) {
    // A correct part, so that the drop counts as a miss and not as a wrong part refused by the
    // mould.
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    // Far from the mould's forgiving drop area: the front corner of the table.
    const Vector2 aside = ScreenOf(Vector3(-1.3f, 0.0f, -1.2f));
    DragTo(p, aside, 20);
    ASSERT_FALSE(p->isSet);
    const Vector3 letGo = p->transform()->position();
    GameObject* ring = nullptr;
    for (MeshRenderer* r : FindObjectsOfType<MeshRenderer>())
        if (r->gameObject()->GetName() == "MissRing") ring = r->gameObject();
    ASSERT_NE(ring, nullptr) << "a ring where the part was let go";
    const Vector3 at = ring->transform()->position();
    // Only x and z are compared, as the ring lies on the table while the part was let go above it.
    EXPECT_LT(std::abs(at.x - letGo.x) + std::abs(at.z - letGo.z), 0.05f);
    EXPECT_TRUE(at.y > -0.2f && at.y < 0.05f) << "on the table (top at 0), under the part, not at " << at.y;
    // The ring removes itself, so its end is asked of a Ref; the plain pointer must not be used
    // after the wait.
    Ref<GameObject> ref(ring);
    Seconds(DropFeedback::kRingTime + 0.1);
    EXPECT_FALSE(ref.Alive()) << "gone once faded";
}

TEST_F(DropFeedbackTest, TheHandWaitsBesideTheMouldNeverOverAnEmptySlotAndWhollyOnScreen) {
    Seconds(0.5);
    ExpectHandAtRestBesideTheSlots("guide, before any move");
    MouldPart* p = PickablePart(Pool(0), true);
    ASSERT_NE(p, nullptr);
    DragPartToMould(p, 0);
    Seconds(0.6);
    ExpectHandAtRestBesideTheSlots("guide, after a drop");

    GetToPlay();
    MouldPart* q = PickablePart(Pool(0), true);
    ASSERT_NE(q, nullptr);
    DragPartToMould(q, 0);
    Seconds(0.6);
    ExpectHandAtRestBesideTheSlots("match, after a drop");

    // At the other shapes the same holds.
    for (const auto& [w, h] : {std::pair{960, 540}, std::pair{800, 800}}) {
        Screen::SetSize(w, h);
        Frames(3);
        ExpectHandAtRestBesideTheSlots(std::to_string(w) + "x" + std::to_string(h));
    }
    Screen::SetSize(540, 960);
}
