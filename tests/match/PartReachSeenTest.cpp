// Whether the camera sees a point is kept per camera pose and settings: every change of either, and every
// other point or margin, must get the projection's own answer, on the first ask and on the ones after.
#include <gtest/gtest.h>

#include <functional>

#include "TestWorld.h"
#include "match/PartReach.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"

using namespace eng;

namespace {
// Compares PartReach::Seen with an answer worked out afresh from the camera's viewport projection.
// One camera, hung under a parent object, goes through a list of changes, and after each one a
// fixed set of points is asked about at three margins, twice per pair. The margin trims every side
// of the picture, so 0.3 accepts viewport x and y from 0.3 to 0.7, and depth must lie beyond the
// near plane.
bool Projected(const Camera* cam, Vector3 p, float margin) {
    const Vector3 v = cam->WorldToViewportPoint(p);
    return v.z > cam->nearClipPlane && v.x >= margin && v.x <= 1.0f - margin && v.y >= margin && v.y <= 1.0f - margin;
}
class SeenTest : public test::WorldTest {
protected:
    void TearDown() override {
        // The screen size is static state, so the 1920 x 1080 step would otherwise carry over into
        // later tests.
        Screen::SetSize(540, 960);
        WorldTest::TearDown();
    }
};
}  // namespace

TEST_F(SeenTest, FollowsTheCamerasPoseAndSettings) {
    Screen::SetSize(540, 960);
    GameObject* parent = GameObject::Create("Rig");
    GameObject* go = GameObject::Create("Eye", parent->transform());
    Camera* cam = go->AddComponent<Camera>();
    const Vector3 points[] = {{0, 0, 5}, {1.2f, 0, 5}, {0, 2.5f, 5}, {0.3f, -0.2f, 1}, {0, 0, 0.2f}, {3, 0, 4}};
    struct Step { const char* name; std::function<void()> change; };
    // Changes add up: each step runs on the pose and settings the earlier ones left, so their
    // order matters.
    const Step steps[] = {
        {"as made", [] {}},
        {"moved", [&] { go->transform()->SetPosition(Vector3(0.8f, 0, 0)); }},
        {"turned", [&] { go->transform()->SetRotation(Quaternion::Euler(0, 12, 0)); }},
        {"its parent moved", [&] { parent->transform()->SetPosition(Vector3(0, 1.5f, 0)); }},
        {"narrower", [&] { cam->fieldOfView = 20.0f; }},
        {"wider screen", [&] { Screen::SetSize(1920, 1080); }},
        {"far near plane", [&] { cam->nearClipPlane = 4.5f; }},
        {"orthographic", [&] { cam->nearClipPlane = 0.3f; cam->isOrthographic = true; }},
        {"smaller ortho size", [&] { cam->orthoSize = 1.0f; }},
        {"back to perspective", [&] { cam->isOrthographic = false; }},
    };
    int flips = 0;
    bool last[6][3] = {};
    for (const Step& s : steps) {
        s.change();
        int i = 0;
        for (const Vector3& p : points) {
            int m = 0;
            for (float margin : {0.0f, 0.1f, 0.3f}) {
                SCOPED_TRACE(std::string(s.name) + ", point " + std::to_string(i) + ", margin " + std::to_string(margin));
                const bool want = Projected(cam, p, margin);
                EXPECT_EQ(PartReach::Seen(cam, p, margin), want);
                EXPECT_EQ(PartReach::Seen(cam, p, margin), want) << "asked again";
                // The first step has no earlier answers, only the false values in last, so
                // counting it would take every visible point for a flip.
                if (&s != &steps[0] && want != last[i][m]) ++flips;
                last[i][m] = want;
                ++m;
            }
            ++i;
        }
    }
    // Guards against a hollow pass: if answers hardly changed, a stale one would still match.
    EXPECT_GT(flips, 10) << "the changes should move points in and out of the picture";
}
