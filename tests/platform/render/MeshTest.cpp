// Generated primitives and the OBJ reader: shapes, winding, outline plane normals, bad files.
#include <gtest/gtest.h>
#include "SourceDirs.h"

#include <cmath>
#include <filesystem>

#include "TestWorld.h"
#include "platform/render/Mesh.h"
#include "platform/render/detail/Gpu.h"  // internal: which meshes are lit per vertex

using namespace eng;

namespace {

// Signed volume by the divergence theorem: positive when every face winds with its outward side first.
float SignedVolume(const MeshData& m) {
    double v = 0;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vector3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        v += Vector3::Dot(a, Vector3::Cross(b, c)) / 6.0;
    }
    return static_cast<float>(v);
}

}  // namespace

TEST(Primitives, SizesAndVolumesMatchTheirDescription) {
    struct Case {
        const char* name;
        Vector3 min, max;
        float volume;  // of the closed shape (0 for open ones)
        float tolerance;
    };
    const float pi = kPi;
    const Case cases[] = {
        {"box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f, 1e-4f},
        {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 4.0f / 3 * pi * 0.125f, 0.02f},
        {"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, pi * 0.25f * 2, 0.02f},
        {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, pi * 0.25f + 4.0f / 3 * pi * 0.125f, 0.03f},
        {"cone", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, pi * 0.25f / 3, 0.01f},
        {"wedge", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0.5f, 1e-4f},
        {"torus", {-0.5f, -0.15f, -0.5f}, {0.5f, 0.15f, 0.5f}, 2 * pi * pi * 0.35f * 0.15f * 0.15f, 0.01f},
    };
    for (const Case& c : cases) {
        auto m = Meshes::MakePrimitive(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_TRUE(Meshes::IsPrimitive(c.name));
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(m->boundsMin[a], c.min[a], 1e-4) << c.name << " axis " << a;
            EXPECT_NEAR(m->boundsMax[a], c.max[a], 1e-4) << c.name << " axis " << a;
        }
        // Positive volume: faces wind clockwise seen from outside (cross(b - a, c - a) outward).
        EXPECT_NEAR(SignedVolume(*m), c.volume, c.tolerance) << c.name;
        EXPECT_EQ(m->planeNormals.size(), m->positions.size()) << c.name;
    }
    for (const char* flat : {"plane", "quad"}) {
        auto m = Meshes::MakePrimitive(flat);
        ASSERT_NE(m, nullptr);
        Vector3 n = Vector3::Cross(m->positions[m->indices[1]] - m->positions[m->indices[0]],
                                   m->positions[m->indices[2]] - m->positions[m->indices[0]]);
        Vector3 expected = std::string(flat) == "plane" ? Vector3{0, 1, 0} : Vector3{0, 0, -1};
        EXPECT_GT(Vector3::Dot(n, expected), 0) << flat << " faces its documented way";
    }
    EXPECT_EQ(Meshes::MakePrimitive("teapot"), nullptr);
}

TEST(Primitives, BoxCornersKnowTheThreeFacesMeetingThere) {
    auto m = Meshes::MakePrimitive("box");
    for (std::size_t i = 0; i < m->positions.size(); ++i) {
        const auto& pn = m->planeNormals[i];
        // Three mutually perpendicular axes, the vertex's own face first.
        EXPECT_EQ(pn[0], m->normals[i]);
        EXPECT_NEAR(Vector3::Dot(pn[0], pn[1]), 0, 1e-5);
        EXPECT_NEAR(Vector3::Dot(pn[0], pn[2]), 0, 1e-5);
        EXPECT_NEAR(Vector3::Dot(pn[1], pn[2]), 0, 1e-5);
        // Each points out of the corner.
        for (const Vector3& n : pn) EXPECT_GT(Vector3::Dot(n, m->positions[i]), 0);
    }
    // A sphere's vertices see only their own (smooth) normal.
    auto s = Meshes::MakePrimitive("sphere");
    const auto& pn = s->planeNormals[s->positions.size() / 2];
    EXPECT_GT(Vector3::Dot(pn[0], pn[1]), 0.99f);
}

// Faceted meshes are lit once per vertex (render::IsFaceted); a round one taken for faceted would look
// cut into facets, a faceted one missed only costs time.
TEST(Primitives, OnlyShapesWithOneNormalPerTriangleAreFaceted) {
    const std::pair<const char*, bool> cases[] = {
        {"box", true},       {"wedge", true},   {"plane", true}, {"quad", true},  {"sphere", false},
        {"capsule", false},  {"cylinder", false}, {"cone", false}, {"torus", false},
    };
    for (const auto& [name, faceted] : cases) EXPECT_EQ(render::IsFaceted(*Meshes::MakePrimitive(name)), faceted) << name;
    // One corner's normal bent by the least step is enough to be round.
    auto box = Meshes::MakePrimitive("box");
    box->normals[box->indices[4]].x = std::nextafter(box->normals[box->indices[4]].x, 1.0f);
    EXPECT_FALSE(render::IsFaceted(*box));
    // Indices past the vertices (a malformed mesh) are never taken for faceted.
    MeshData broken = *Meshes::MakePrimitive("quad");
    broken.indices.push_back(static_cast<std::uint32_t>(broken.positions.size()));
    broken.indices.push_back(0);
    broken.indices.push_back(1);
    EXPECT_FALSE(render::IsFaceted(broken));
}

// Round primitives drawn small use coarser copies; each must still be the same closed, outward-facing,
// smooth shape inside the full one's bounds, reaching its circle at the segments' corners.
TEST(Primitives, CoarserRoundCopiesAreTheSameShapeWithFewerTriangles) {
    struct Case {
        const char* name;
        float volume;  // of the true round shape
    };
    const float pi = kPi;
    const Case cases[] = {
        {"sphere", 4.0f / 3 * pi * 0.125f},
        {"capsule", pi * 0.25f + 4.0f / 3 * pi * 0.125f},
        {"cylinder", pi * 0.25f * 2},
        {"cone", pi * 0.25f / 3},
    };
    Meshes::Clear();
    for (const Case& c : cases) {
        const auto full = Meshes::Get(c.name);
        ASSERT_NE(full, nullptr) << c.name;
        const int segments = Meshes::RoundSegments(c.name);
        ASSERT_GT(segments, 16) << c.name;
        EXPECT_EQ(Meshes::RoundAtSegments(c.name, segments), full) << c.name << ": all segments is the full mesh";
        EXPECT_EQ(Meshes::RoundAtSegments(c.name, segments + 8), full) << c.name;
        int lastTriangles = full->triangleCount();
        for (int n : {24, 16, 12, 8, 6}) {
            if (n >= segments) continue;
            const auto m = Meshes::RoundAtSegments(c.name, n);
            ASSERT_NE(m, nullptr) << c.name << " " << n;
            EXPECT_EQ(Meshes::RoundAtSegments(c.name, n), m) << "cached";
            EXPECT_LT(m->triangleCount(), lastTriangles) << c.name << " " << n;
            lastTriangles = m->triangleCount();
            // The polygon's corners lie on the circle: a cross-section falls short by at most cos(pi / n).
            const float shortfall = 0.5f * (1 - std::cos(pi / n));
            for (int a = 0; a < 3; ++a) {
                EXPECT_GE(m->boundsMin[a], full->boundsMin[a] - 1e-5f) << c.name << " " << n << " axis " << a;
                EXPECT_LE(m->boundsMax[a], full->boundsMax[a] + 1e-5f) << c.name << " " << n << " axis " << a;
                EXPECT_LE(m->boundsMax[a] - m->boundsMin[a], full->boundsMax[a] - full->boundsMin[a] + 1e-5f);
                EXPECT_GE(m->boundsMax[a] - m->boundsMin[a], full->boundsMax[a] - full->boundsMin[a] - 2 * shortfall - 1e-5f)
                    << c.name << " " << n << " axis " << a;
            }
            // Closed and outward: the volume is positive and inside the true shape's, by no more than the
            // n-gon's lost area (1 - sin(2 pi / n) n / (2 pi)) once in each round direction.
            const float lost = 1 - std::sin(2 * pi / n) * n / (2 * pi);
            const float v = SignedVolume(*m);
            EXPECT_LT(v, c.volume) << c.name << " " << n;
            EXPECT_GT(v, c.volume * (1 - 2 * lost) - 1e-4f) << c.name << " " << n;
            EXPECT_EQ(m->planeNormals.size(), m->positions.size()) << c.name << " " << n;
            EXPECT_FALSE(render::IsFaceted(*m)) << c.name << " " << n << " stays smooth (lit per pixel)";
            for (const Vector3& nrm : m->normals) EXPECT_NEAR(nrm.Magnitude(), 1, 1e-4f) << c.name << " " << n;
        }
    }
    Meshes::Clear();
}

TEST(Primitives, OnlyTheGeneratedRoundPrimitivesHaveCoarserCopies) {
    Meshes::Clear();
    for (const char* name : {"box", "wedge", "plane", "quad", "torus", "Models/Duck"}) {
        Meshes::Get("box");
        EXPECT_EQ(Meshes::RoundSegments(name), 0) << name;
        EXPECT_EQ(Meshes::RoundAtSegments(name, 8), nullptr) << name;
    }
    EXPECT_EQ(Meshes::RoundAtSegments("sphere", 8), nullptr) << "before the full mesh is asked for";
    ASSERT_NE(Meshes::Get("sphere"), nullptr);
    EXPECT_NE(Meshes::RoundAtSegments("sphere", 8), nullptr);
    // A mesh added under a primitive's name is drawn as it is, at every size.
    Meshes::Add("sphere", Meshes::MakePrimitive("box"));
    EXPECT_EQ(Meshes::RoundAtSegments("sphere", 8), nullptr) << "replaced by Add";
    EXPECT_EQ(Meshes::RoundAtSegments("sphere", 24), nullptr);
    Meshes::Clear();
    ASSERT_NE(Meshes::Get("sphere"), nullptr);
    EXPECT_NE(Meshes::RoundAtSegments("sphere", 8), nullptr) << "generated again after Clear";
    EXPECT_EQ(Meshes::RoundAtSegments("sphere", 2), nullptr) << "too few segments for a shape";
    Meshes::Clear();
}

TEST(Primitives, SegmentsFollowTheSizeOnScreen) {
    struct Case {
        const char* mesh;
        float aroundPixels, alongPixels;
        int expected;
    };
    // n segments fall short of the circle by r (1 - cos(pi / n)); a quarter pixel is allowed:
    // 6 up to 1.87 px, 8 up to 3.28, 12 up to 7.34, 16 up to 13.0, 24 up to 29.2. The sphere's and
    // capsule's rings (4, 6, 8, 12, 16 of them) step pi / rings along a meridian as long as the larger of the two.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"sphere", 0, 0, 6},         {"sphere", 1.8f, 1.8f, 6},     {"sphere", 1.9f, 1.9f, 8},
        {"sphere", 3.2f, 3.2f, 8},   {"sphere", 3.4f, 3.4f, 12},    {"sphere", 7.3f, 7.3f, 12},
        {"sphere", 7.4f, 7.4f, 16},  {"sphere", 13.0f, 13.0f, 16},  {"sphere", 13.1f, 13.1f, 24},
        {"sphere", 500, 500, 24},    {"sphere", nan, nan, 24},      {"sphere", 0, INFINITY, 24},
        // Stretched along the axis: the rings ask for more (4 rings up to 3.28 px, 6 up to 7.34, 8 up to 13.0).
        {"capsule", 1.5f, 1.5f, 6},  {"capsule", 1.5f, 3.2f, 6},    {"capsule", 1.5f, 3.5f, 8},
        {"capsule", 1.5f, 7.6f, 12}, {"capsule", 3, 40, 24},        {"sphere", 1.5f, 14, 16},
        // Cylinders and cones are straight along the axis: only the cross-section counts.
        {"cylinder", 1.5f, 300, 6},  {"cylinder", 13.1f, 1, 24},    {"cylinder", 29, 0, 24},
        {"cylinder", 29.5f, 0, 32},  {"cone", 5, 100, 12},          {"cone", nan, 0, 32},
        {"box", 1, 1, 0},            {"torus", 1, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Meshes::SegmentsToDraw(c.mesh, c.aroundPixels, c.alongPixels), c.expected)
            << c.mesh << " " << c.aroundPixels << " px around, " << c.alongPixels << " px along";
}

TEST(ObjReader, ReadsFacesInEveryCornerFormMirroredToOurSpace) {
    const std::string obj =
        "# a unit square and a triangle\n"
        "o Thing\nmtllib thing.mtl\n"
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
        "vn 0 0 1\nvt 0 0\n"
        "usemtl red\ns off\n"
        "f 1//1 2//1 3//1 4//1\n"
        "f -4/1/1 -3/1/1 -2/1/1\r\n"
        "f 1 2 3\n";
    MeshData m;
    std::string why;
    ASSERT_TRUE(Meshes::ParseObj(obj, m, &why)) << why;
    EXPECT_EQ(m.triangleCount(), 4);
    EXPECT_FLOAT_EQ(m.boundsMin.x, -1.0f) << "x is mirrored";
    EXPECT_FLOAT_EQ(m.boundsMax.x, 0.0f);
    // The file's counter-clockwise faces (normal +z) keep facing +z after the mirror.
    for (int t = 0; t < m.triangleCount(); ++t) {
        Vector3 a = m.positions[m.indices[t * 3]], b = m.positions[m.indices[t * 3 + 1]], c = m.positions[m.indices[t * 3 + 2]];
        EXPECT_GT(Vector3::Cross(b - a, c - a).z, 0) << "triangle " << t;
        EXPECT_GT(m.normals[m.indices[t * 3]].z, 0.99f) << "triangle " << t;
    }
}

TEST(ObjReader, BadFilesNameTheLine) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "line 3"},
        {"v 0 0\n", "line 1"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", "line 4"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1/1/1 2 3\n", "line 4"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 x\n", "line 4"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//4 2//4 3//4\n", "line 4"},
        {"v 0 0 0\nv nan 0 0\n", "line 2"},
        {"# nothing\n", "no faces"},
    };
    for (const Case& c : cases) {
        MeshData m;
        std::string why;
        EXPECT_FALSE(Meshes::ParseObj(c.text, m, &why)) << c.text;
        EXPECT_NE(why.find(c.where), std::string::npos) << c.text << " -> " << why;
    }
}

class MeshCache : public test::WorldTest {};

TEST_F(MeshCache, ModelFilesLoadByResourcePathAndFailuresWarnOnce) {
    const std::string root = dataDir + "/assets";
    std::filesystem::create_directories(root + "/Resources/Models");
    ASSERT_TRUE(WriteFileAtomic(root + "/Resources/Models/Tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    ASSERT_TRUE(WriteFileAtomic(root + "/Resources/Models/Bad.obj", "v 0 0 0\nf 1 1 7\n"));
    Paths::SetAssetsDir(root);
    Meshes::Clear();
    auto tri = Meshes::Get("Models/Tri");
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->triangleCount(), 1);
    EXPECT_EQ(Meshes::Get("Models/Tri"), tri) << "cached";
    LogCapture log;
    EXPECT_EQ(Meshes::Get("Models/Bad"), nullptr);
    EXPECT_EQ(Meshes::Get("Models/Missing"), nullptr);
    EXPECT_EQ(Meshes::Get("Models/Bad"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2) << "one warning per name";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Bad.obj: line 2"));
    EXPECT_NE(Meshes::Get("box"), nullptr);
    Meshes::Clear();
    Paths::SetAssetsDir(MR_SOURCE_ASSETS_DIR);
}
