// Hull colliders of the same points at the same scale share one built hull. Whatever the sharing, each
// collider must look to physics exactly as it would built alone: the same bounds, ray hits and fall, to the
// bit, after its twin is rescaled, reshaped, disabled or destroyed.
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include "PhysicsTestSupport.h"

namespace test {
namespace {

using namespace eng;

const std::vector<Vector3> kPyramid{{-0.3f, 0, -0.3f}, {0.3f, 0, -0.3f}, {0.3f, 0, 0.3f}, {-0.3f, 0, 0.3f}, {0, 0.5f, 0}};
const std::vector<Vector3> kWedge{{-0.4f, 0, -0.2f}, {0.4f, 0, -0.2f}, {0.4f, 0, 0.2f}, {-0.4f, 0, 0.2f},
                                  {-0.4f, 0.3f, 0.2f}, {0.4f, 0.3f, 0.2f}};

struct Part {
    Vector3 position;
    Vector3 scale{1, 1, 1};
    const std::vector<Vector3>* points = &kPyramid;
    enum Kind { Static, Kinematic, Dynamic } kind = Static;
};

GameObject* Build(const char* name, const Part& part) {
    auto* go = GameObject::Create(name);
    go->transform()->SetPosition(part.position);
    go->transform()->SetRotation(Quaternion::Euler(10, 25, 5));
    go->transform()->SetLocalScale(part.scale);
    go->AddComponent<MeshCollider>()->SetPoints(*part.points);
    if (part.kind != Part::Static) go->AddComponent<Rigidbody>()->SetIsKinematic(part.kind == Part::Kinematic);
    return go;
}

void PushBits(std::vector<std::uint32_t>& out, float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    out.push_back(b);
}

void PushBits(std::vector<std::uint32_t>& out, Vector3 v) {
    for (float f : {v.x, v.y, v.z}) PushBits(out, f);
}

// What physics makes of one hull collider now: its bounds, a ray cast down at it, and its object's pose.
std::vector<std::uint32_t> Look(GameObject* go) {
    std::vector<std::uint32_t> out;
    auto* hull = go->GetComponent<MeshCollider>();
    const Bounds b = hull->bounds();
    PushBits(out, b.min());
    PushBits(out, b.max());
    RaycastHit hit;
    const Vector3 at = go->transform()->position();
    out.push_back(hull->Raycast(Ray{at + Vector3(0.05f, 3, 0.02f), Vector3::Down()}, hit, 10.0f) ? 1u : 0u);
    PushBits(out, hit.point);
    PushBits(out, hit.normal);
    PushBits(out, go->transform()->position());
    const Quaternion q = go->transform()->rotation();
    for (float f : {q.x, q.y, q.z, q.w}) PushBits(out, f);
    return out;
}

// Two hulls; after the first frames something is done to the first, and the second (and the first, if it
// is still there) must look as each would alone with its fields as they are then.
struct SharingCase {
    const char* name;
    Part first, second;
    enum Act { Nothing, Reshape, Rescale, Disable, Destroy } act = Nothing;
};

void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.name; }

class ShapeSharingTest : public PhysicsTest, public ::testing::WithParamInterface<SharingCase> {
protected:
    static constexpr int kBefore = 5, kAfter = 40;
    // Far apart on a wide ground, so neither part touches the other.
    GameObject* WideGround() { return StaticBox("Ground", {0, 0, 0}, {30, 1, 30}); }
    // The looks of one part built alone in a fresh world, frame by frame.
    std::vector<std::vector<std::uint32_t>> Alone(const Part& part, int frames) {
        World::Get().Reset();
        WideGround();
        GameObject* go = Build("Alone", part);
        std::vector<std::vector<std::uint32_t>> looks;
        for (int f = 0; f < frames; ++f) {
            Frames(1);
            looks.push_back(Look(go));
        }
        return looks;
    }
};

TEST_P(ShapeSharingTest, EachHullLooksAsItWouldAlone) {
    const SharingCase& c = GetParam();
    WideGround();
    GameObject* first = Build("First", c.first);
    GameObject* second = Build("Second", c.second);
    Frames(kBefore);
    Part firstNow = c.first;
    bool firstStays = true;
    switch (c.act) {
        case SharingCase::Nothing: break;
        case SharingCase::Reshape:
            first->GetComponent<MeshCollider>()->SetPoints(kWedge);
            firstNow.points = &kWedge;
            break;
        case SharingCase::Rescale:
            first->transform()->SetLocalScale({1.5f, 0.5f, 1});
            firstNow.scale = {1.5f, 0.5f, 1};
            break;
        case SharingCase::Disable:
            first->GetComponent<MeshCollider>()->SetEnabled(false);
            firstStays = false;
            break;
        case SharingCase::Destroy:
            Object::DestroyImmediate(first);
            firstStays = false;
            break;
    }
    std::vector<std::vector<std::uint32_t>> firstLooks, secondLooks;
    for (int f = 0; f < kAfter; ++f) {
        Frames(1);
        if (firstStays) firstLooks.push_back(Look(first));
        secondLooks.push_back(Look(second));
    }
    // Static and kinematic parts stand still, so a lone build of their fields at the end is the reference
    // for every frame after the change; a falling part is compared over its whole fall, so only parts whose
    // fields stay the same fall.
    const auto expectAlone = [&](const Part& part, const std::vector<std::vector<std::uint32_t>>& looks,
                                 const char* which) {
        const bool falls = part.kind == Part::Dynamic;
        const auto alone = Alone(part, falls ? kBefore + kAfter : 1);
        for (int f = 0; f < kAfter; ++f)
            ASSERT_EQ(looks[f], alone[falls ? kBefore + f : 0]) << which << " differs " << f + 1 << " frames after";
    };
    expectAlone(c.second, secondLooks, "the second hull");
    if (firstStays) expectAlone(firstNow, firstLooks, "the first hull");
}

const Part kLeft{{-4, 0.6f, 0}}, kRight{{4, 0.6f, 0}};

Part With(Part p, Part::Kind kind, Vector3 scale = {1, 1, 1}, const std::vector<Vector3>* points = &kPyramid) {
    p.kind = kind;
    p.scale = scale;
    p.points = points;
    if (kind == Part::Dynamic) p.position.y = 3;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Twins, ShapeSharingTest,
    ::testing::Values(
        SharingCase{"same mesh and scale, static", kLeft, kRight},
        SharingCase{"same mesh and scale, falling", With(kLeft, Part::Dynamic), With(kRight, Part::Dynamic)},
        SharingCase{"same mesh, other scales", With(kLeft, Part::Kinematic, {2, 1, 0.5f}),
                    With(kRight, Part::Kinematic, {1, 1.5f, 1})},
        SharingCase{"same mesh, one mirrored", With(kLeft, Part::Static, {-1, 1, 1}), kRight},
        SharingCase{"other meshes", kLeft, With(kRight, Part::Static, {1, 1, 1}, &kWedge)},
        SharingCase{"a static and a body of one mesh", kLeft, With(kRight, Part::Kinematic)},
        SharingCase{"the first reshaped after use", With(kLeft, Part::Kinematic), With(kRight, Part::Kinematic),
                    SharingCase::Reshape},
        SharingCase{"the first reshaped to the second's mesh", kLeft, With(kRight, Part::Static, {1, 1, 1}, &kWedge),
                    SharingCase::Reshape},
        SharingCase{"the first rescaled after use", kLeft, kRight, SharingCase::Rescale},
        SharingCase{"the first disabled while the second falls", With(kLeft, Part::Dynamic),
                    With(kRight, Part::Dynamic), SharingCase::Disable},
        SharingCase{"the first destroyed while the second falls", With(kLeft, Part::Dynamic),
                    With(kRight, Part::Dynamic), SharingCase::Destroy},
        SharingCase{"the first destroyed, a static twin", kLeft, kRight, SharingCase::Destroy}));

// A hull left without any collider holding it is gone; a collider made later with the same points builds
// it again and still looks like a lone build.
TEST_F(ShapeSharingTest, AHullBuiltAgainAfterItsLastHolderLeftLooksTheSame) {
    WideGround();
    GameObject* first = Build("First", With(kLeft, Part::Kinematic));
    Frames(2);
    const std::vector<std::uint32_t> before = Look(first);
    Object::DestroyImmediate(first);
    Frames(2);
    GameObject* again = Build("Again", With(kLeft, Part::Kinematic));
    Frames(2);
    EXPECT_EQ(Look(again), before);
}

}  // namespace
}  // namespace test
