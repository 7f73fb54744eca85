// Camera conversions, main-camera choice and culling masks, headless.
#include "TestWorld.h"
#include "platform/render/Camera.h"

using namespace eng;

// Checks that world points, screen points and rays convert into one another consistently, and that
// main-camera choice and layer masks follow the cameras' state. The tests build tagged cameras
// through MakeCamera, and those that convert points first fix the screen at 540 by 960.
class CameraMath : public test::WorldTest {
protected:
    Camera* MakeCamera(bool ortho) {
        auto* go = GameObject::Create("Cam");
        go->SetTag("MainCamera");
        go->transform()->SetPosition({0, 5, -6});
        go->transform()->SetRotation(Quaternion::Euler(40, 0, 0));
        auto* c = go->AddComponent<Camera>();
        c->isOrthographic = ortho;
        c->orthoSize = 4;
        return c;
    }
};

TEST_F(CameraMath, ScreenWorldAndRaysAgreeForBothProjections) {
    Screen::SetSize(540, 960);
    for (bool ortho : {false, true}) {
        Camera* c = MakeCamera(ortho);
        Vector3 world{0.7f, 0.2f, 1.3f};
        Vector3 s = c->WorldToScreenPoint(world);
        // s.z carries the depth that turns a pixel back into a single world point; the ray below
        // is given z 0, so it must find its line from x and y alone.
        Vector3 back = c->ScreenToWorldPoint(s);
        EXPECT_NEAR(Vector3::Distance(world, back), 0, 1e-3) << "ortho=" << ortho;
        Ray r = c->ScreenPointToRay(Vector3{s.x, s.y, 0});
        // The ray passes through the world point.
        Vector3 toP = world - r.origin;
        // The projection is a true distance only for a direction of unit length; the point rebuilt
        // from it equals the world point only if the ray's line runs through it.
        float along = Vector3::Dot(toP, r.direction);
        EXPECT_NEAR(Vector3::Distance(r.origin + r.direction * along, world), 0, 1e-3) << "ortho=" << ortho;
        // The centre of the screen looks along forward.
        Ray mid = c->ScreenPointToRay(Vector3{270, 480, 0});
        EXPECT_NEAR(Vector3::Dot(mid.direction, c->transform()->forward()), 1, 1e-4);
        Object::DestroyImmediate(c->gameObject());
    }
}

TEST_F(CameraMath, ScreenAxesFollowTheCamera) {
    Screen::SetSize(540, 960);
    Camera* c = MakeCamera(false);
    Vector3 centre = c->WorldToScreenPoint({0, 0, 2});
    Vector3 right = c->WorldToScreenPoint({1, 0, 2});
    Vector3 up = c->WorldToScreenPoint({0, 1, 2});
    EXPECT_GT(right.x, centre.x) << "+x is to the right of the picture";
    EXPECT_GT(up.y, centre.y) << "+y is up (screen origin bottom-left)";
    EXPECT_GT(centre.z, 0) << "z of a screen point is the depth in front of the camera";
}

TEST_F(CameraMath, MainCameraIsTheEnabledOneTaggedMain) {
    Camera* a = MakeCamera(false);
    Camera* b = MakeCamera(false);
    // Both cameras qualify here and the first one made is chosen; disabling a component and
    // deactivating an object each take a camera out of the choice.
    EXPECT_EQ(Camera::main(), a);
    a->SetEnabled(false);
    EXPECT_EQ(Camera::main(), b);
    b->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    a->cullingMask = LayerMask::GetMask({"Default", "MouldPart"});
    EXPECT_TRUE(a->SeesLayer(LayerMask::NameToLayer("MouldPart")));
    EXPECT_FALSE(a->SeesLayer(LayerMask::NameToLayer("UI")));
}
