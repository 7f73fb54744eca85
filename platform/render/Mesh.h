// Triangle meshes on the CPU: the generated primitives and model files (OBJ), cached by name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace eng {

/// Indexed triangles in an object's local space (metres, y up, +z forward). Front faces wind clockwise
/// as seen from outside, so cross(b - a, c - a) points outward.
struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    /// Per vertex, the (up to three) distinct face normals meeting at its position; an outline shell
    /// moves each of those planes outward by the same distance (see MeshRenderer::inflate).
    std::vector<std::array<Vector3, 3>> planeNormals;
    std::vector<std::uint32_t> indices;
    Vector3 boundsMin, boundsMax;

    int vertexCount() const { return static_cast<int>(positions.size()); }
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    Vector3 boundsCenter() const { return (boundsMin + boundsMax) * 0.5f; }
    /// Fills bounds and planeNormals from positions and normals.
    void Finish();
};

/// The meshes a MeshRenderer's "mesh" names. Primitives (all centred on the origin):
///   "box"      cube of side 1
///   "sphere"   diameter 1
///   "cylinder" diameter 1, height 2 along y (caps at y = +-1)
///   "capsule"  diameter 1, height 2 along y, caps included
///   "cone"     base of diameter 1 at y = -0.5, apex at y = +0.5
///   "wedge"    a ramp in the unit cube: full height along the face z = +0.5, sloping down to the
///              edge at y = -0.5, z = -0.5 (the slope faces -z and up), constant along x
///   "plane"    10 x 10 on the XZ plane, facing +y
///   "quad"     1 x 1 on the XY plane, facing -z (towards a camera looking along +z)
///   "torus"    ring of radius 0.35 round the y axis, tube radius 0.15
/// Anything else is a model resource path ("Models/Duck" -> assets/Resources/Models/Duck.obj).
class Meshes {
public:
    /// The mesh for `name`, or nullptr (one warning per name) when it is unknown or its file is malformed.
    static std::shared_ptr<const MeshData> Get(const std::string& name);
    /// A newly generated primitive, or nullptr when `name` is none.
    static std::shared_ptr<MeshData> MakePrimitive(const std::string& name);
    static bool IsPrimitive(const std::string& name);
    /// Parses Wavefront OBJ text (v, vn, f with any of v, v/t, v//n, v/t/n, negative indices; polygons
    /// are fanned; other statements are ignored). Right-handed files are mirrored in x to our left-handed
    /// space. Faces without normals get flat ones. False with "line N: reason" in `error` on bad input.
    static bool ParseObj(const std::string& text, MeshData& out, std::string* error = nullptr);
    /// Registers an in-memory mesh under a name (tests, generated content); replaces a cached one.
    static void Add(const std::string& name, std::shared_ptr<MeshData> mesh);
    /// Forgets cached model files and added meshes (primitives are regenerated on demand).
    static void Clear();

    /// Segments around the round primitives ("sphere", "capsule": 24; "cylinder", "cone": 32), 0 for others.
    static int RoundSegments(const std::string& name);
    /// How many segments the round primitive `name` needs on screen (its outline within a quarter of a
    /// pixel of the true shape), at most RoundSegments(name): `aroundPixels` is the radius of its round
    /// cross-section there, `alongPixels` half its length along its axis (y), which stretches the
    /// sphere's and capsule's rings of latitude.
    static int SegmentsToDraw(const std::string& name, float aroundPixels, float alongPixels);
    /// The round primitive `name` with `segments` around, for drawing it small (picking, bounds and
    /// outlines keep the full mesh Get gives); cached. The full mesh when `segments` is not fewer; nullptr
    /// when `name` is no round primitive or Get would not give the generated one (Add replaced it).
    static std::shared_ptr<const MeshData> RoundAtSegments(const std::string& name, int segments);
};

}  // namespace eng
