// Primitive generation, the OBJ reader and the mesh cache.
#include "platform/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/core/Settings.h"

namespace eng {
namespace {

// Collects vertices and triangles; every triangle is turned to face the way its vertex normals point,
// so the generators below need not care about winding.
struct Builder {
    // The mesh being built. The generators add triangles through Tri, while ParseObj appends to
    // m.indices directly because its winding comes from the file and not from the normals.
    MeshData m;
    std::uint32_t V(Vector3 p, Vector3 n) {
        m.positions.push_back(p);
        // Normals are made unit length here, so callers may pass any non-zero length, such as the
        // wedge's {0, 1, -1}. Finish compares normals by dot product and relies on it.
        m.normals.push_back(n.Normalized());
        return static_cast<std::uint32_t>(m.positions.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        const Vector3 pa = m.positions[a], pb = m.positions[b], pc = m.positions[c];
        const Vector3 cr = Vector3::Cross(pb - pa, pc - pa);
        if (cr.SqrMagnitude() < 1e-14f) return;  // degenerate (sphere poles)
        // The three normals are summed, so a smooth-shaded triangle is judged by its average
        // direction. Swapping two corners reverses the cross product, which must point outward for
        // a front face.
        if (Vector3::Dot(cr, m.normals[a] + m.normals[b] + m.normals[c]) < 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // A flat polygon face (vertices in order around it) with one normal.
    void Face(std::initializer_list<Vector3> pts, Vector3 n) {
        std::vector<std::uint32_t> ids;
        for (Vector3 p : pts) ids.push_back(V(p, n));
        // A fan from the first point: four points give (0, 1, 2) and (0, 2, 3), so the outline
        // must be convex. Each face adds its own vertices, which keeps edges between faces sharp.
        for (std::size_t i = 1; i + 1 < ids.size(); ++i) Tri(ids[0], ids[i], ids[i + 1]);
    }
    std::shared_ptr<MeshData> Done() {
        // Moves the arrays out, so a Builder is finished once and then dropped. Finish must run
        // last, as bounds and plane normals depend on all the vertices.
        auto out = std::make_shared<MeshData>(std::move(m));
        out->Finish();
        return out;
    }
};

constexpr int kSegments = 32;
// Round shapes are small on screen: fewer segments keep software vertex work down.
constexpr int kRoundSegments = 24;

std::shared_ptr<MeshData> Box() {
    Builder b;
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {-1.0f, 1.0f}) {
            // Only one component of each vector is set; the other two must start at zero. For axis
            // 0 the normal lies along x, u along y and v along z. Six faces of four vertices make
            // 24.
            Vector3 n, u, v;
            n[axis] = s;
            u[(axis + 1) % 3] = h;
            v[(axis + 2) % 3] = h;
            Vector3 c = n * h;
            b.Face({c - u - v, c + u - v, c + u + v, c - u + v}, n);
        }
    return b.Done();
}

// Rings of latitude from the south pole up, `segments` around; `offset(lat)` lifts each ring (the capsule's cylinder).
template <typename Offset>
std::shared_ptr<MeshData> LatLong(int rings, int segments, Offset offset, bool capsule) {
    Builder b;
    const float r = 0.5f;
    std::vector<std::vector<std::uint32_t>> ids;
    auto ring = [&](float lat, float yOff) {
        std::vector<std::uint32_t> row;
        // The column at j == segments repeats the first one a full turn later, so the quad loop
        // below needs no wrap-around: 24 segments give 25 vertices per ring.
        for (int j = 0; j <= segments; ++j) {
            float lon = 2 * kPi * j / segments;
            Vector3 n{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
            row.push_back(b.V(n * r + Vector3{0, yOff, 0}, n));
        }
        ids.push_back(row);
    };
    if (!capsule) {
        for (int i = 0; i <= rings; ++i) ring(-kPi / 2 + kPi * i / rings, offset(0));
    } else {
        const int half = rings / 2;
        // Both halves include the equator, once at y = -0.5 and once at y = +0.5. The quads
        // joining those two rings form the straight wall, and the poles end up at y = -1 and +1.
        for (int i = 0; i <= half; ++i) ring(-kPi / 2 + (kPi / 2) * i / half, -0.5f);
        for (int i = 0; i <= half; ++i) ring((kPi / 2) * i / half, 0.5f);
    }
    // At a pole a whole ring shrinks to one point, so one triangle of each quad there has no area
    // and Tri drops it. The full sphere keeps 16 * 24 * 2 - 48 = 720 triangles.
    for (std::size_t i = 0; i + 1 < ids.size(); ++i)
        for (int j = 0; j < segments; ++j) b.Quad(ids[i][j], ids[i][j + 1], ids[i + 1][j + 1], ids[i + 1][j]);
    return b.Done();
}

std::shared_ptr<MeshData> Cylinder(int segments) {
    Builder b;
    const float r = 0.5f;
    std::vector<std::uint32_t> lo, hi;
    for (int j = 0; j <= segments; ++j) {
        float a = 2 * kPi * j / segments;
        Vector3 n{std::cos(a), 0, std::sin(a)};
        // The wall's vertices carry horizontal normals. The caps below add their own rim vertices
        // with vertical normals, because sharing them would shade the sharp edge as if it were
        // rounded.
        lo.push_back(b.V(Vector3{n.x * r, -1, n.z * r}, n));
        hi.push_back(b.V(Vector3{n.x * r, 1, n.z * r}, n));
    }
    for (int j = 0; j < segments; ++j) b.Quad(lo[j], lo[j + 1], hi[j + 1], hi[j]);
    for (float y : {-1.0f, 1.0f}) {
        Vector3 n{0, y, 0};
        std::uint32_t c = b.V({0, y, 0}, n);
        std::vector<std::uint32_t> rim;
        for (int j = 0; j <= segments; ++j) {
            float a = 2 * kPi * j / segments;
            rim.push_back(b.V({std::cos(a) * r, y, std::sin(a) * r}, n));
        }
        for (int j = 0; j < segments; ++j) b.Tri(c, rim[j], rim[j + 1]);
    }
    return b.Done();
}

std::shared_ptr<MeshData> Cone(int segments) {
    Builder b;
    const float r = 0.5f;
    for (int j = 0; j < segments; ++j) {
        float a0 = 2 * kPi * j / segments, a1 = 2 * kPi * (j + 1) / segments, am = (a0 + a1) * 0.5f;
        // The side runs from the rim to the apex along (-0.5 cos a, 1, -0.5 sin a). Its dot
        // product with (cos a, 0.5, sin a) is -0.5 + 0.5 = 0, so this normal is square to the
        // slope.
        auto n = [&](float a) { return Vector3{std::cos(a), r, std::sin(a)}; };
        std::uint32_t p0 = b.V({std::cos(a0) * r, -0.5f, std::sin(a0) * r}, n(a0));
        std::uint32_t p1 = b.V({std::cos(a1) * r, -0.5f, std::sin(a1) * r}, n(a1));
        // No single normal suits the apex, so each segment gets its own apex vertex, with the
        // normal of the angle halfway between its two rim points.
        std::uint32_t top = b.V({0, 0.5f, 0}, n(am));
        b.Tri(p0, p1, top);
    }
    Vector3 down{0, -1, 0};
    std::uint32_t c = b.V({0, -0.5f, 0}, down);
    std::vector<std::uint32_t> rim;
    for (int j = 0; j <= segments; ++j) {
        float a = 2 * kPi * j / segments;
        rim.push_back(b.V({std::cos(a) * r, -0.5f, std::sin(a) * r}, down));
    }
    for (int j = 0; j < segments; ++j) b.Tri(c, rim[j], rim[j + 1]);
    return b.Done();
}

// The sphere's and capsule's rings of latitude for `segments` around: about two thirds of them (16 for the
// full 24), an even count so the capsule's halves match.
int RingsFor(int segments) { return 2 * ((segments + 2) / 3); }

// A round primitive with `segments` around.
std::shared_ptr<MeshData> RoundPrimitive(const std::string& name, int segments) {
    // Integer division sets the steps: 6, 8, 12, 16 and 24 segments give 4, 6, 8, 12 and 16 rings.
    // SegmentsToDraw uses the same function, so its error estimate matches the mesh built here.
    const int rings = RingsFor(segments);
    if (name == "sphere") return LatLong(rings, segments, [](float) { return 0.0f; }, false);
    if (name == "capsule") return LatLong(rings, segments, [](float) { return 0.0f; }, true);
    if (name == "cylinder") return Cylinder(segments);
    if (name == "cone") return Cone(segments);
    return nullptr;
}

std::shared_ptr<MeshData> Wedge() {
    Builder b;
    const float h = 0.5f;
    b.Face({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {0, -1, 0});         // bottom
    b.Face({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, {0, 0, 1});              // tall face
    b.Face({{-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}}, Vector3{0, 1, -1});    // slope
    b.Face({{-h, -h, -h}, {-h, -h, h}, {-h, h, h}}, {-1, 0, 0});
    b.Face({{h, -h, -h}, {h, -h, h}, {h, h, h}}, {1, 0, 0});
    return b.Done();
}

std::shared_ptr<MeshData> Plane() {
    Builder b;
    b.Face({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 1, 0});
    return b.Done();
}

std::shared_ptr<MeshData> QuadMesh() {
    Builder b;
    b.Face({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}}, {0, 0, -1});
    return b.Done();
}

std::shared_ptr<MeshData> Torus() {
    Builder b;
    // The outer edge lies at 0.35 + 0.15 = 0.5 from the axis, which gives the torus the same
    // overall diameter of 1 as the other round shapes.
    const float R = 0.35f, r = 0.15f;
    const int tube = 16;
    std::vector<std::vector<std::uint32_t>> ids;
    for (int i = 0; i <= kSegments; ++i) {
        float u = 2 * kPi * i / kSegments;
        std::vector<std::uint32_t> row;
        for (int j = 0; j <= tube; ++j) {
            float v = 2 * kPi * j / tube;
            Vector3 n{std::cos(v) * std::cos(u), std::sin(v), std::cos(v) * std::sin(u)};
            Vector3 p{(R + r * std::cos(v)) * std::cos(u), r * std::sin(v), (R + r * std::cos(v)) * std::sin(u)};
            row.push_back(b.V(p, n));
        }
        ids.push_back(row);
    }
    // Both directions have a repeated last row or column, so i + 1 and j + 1 stay in range: 33 *
    // 17 vertices, 32 * 16 quads.
    for (int i = 0; i < kSegments; ++i)
        for (int j = 0; j < tube; ++j) b.Quad(ids[i][j], ids[i + 1][j], ids[i + 1][j + 1], ids[i][j + 1]);
    return b.Done();
}

struct Cache {
    std::map<std::string, std::shared_ptr<const MeshData>> meshes;  // null entries: failed, warned once
    // Names whose cached mesh is the generated primitive (not one put there by Meshes::Add), and the
    // coarser copies of the round ones made for drawing.
    std::map<std::string, const MeshData*> generated;
    // Keyed by name and segment count. Add leaves entries here, but RoundAtSegments checks
    // `generated` before looking, so they are not handed out for a replaced mesh.
    std::map<std::pair<std::string, int>, std::shared_ptr<const MeshData>> coarser;
};
Cache& C() {
    static Cache c;
    return c;
}

// Parses one index of a face corner ("7", "-1"); 0 means absent.
bool ParseIndex(const std::string& s, std::size_t count, long& out) {
    // An absent index is accepted here because normals are optional; ParseObj itself refuses a
    // corner without a position.
    if (s.empty()) {
        out = 0;
        return true;
    }
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Text left after the number ("7x") is refused, and so is a written 0, since indices in the
    // file start at 1.
    if (*end != '\0' || v == 0) return false;
    // Negative indices count back from the newest entry: with 8 read so far, -1 becomes 8 and -8
    // becomes 1, while -9 becomes 0 and fails the range check below.
    if (v < 0) v = static_cast<long>(count) + v + 1;
    if (v < 1 || v > static_cast<long>(count)) return false;
    out = v;
    return true;
}

}  // namespace

void MeshData::Finish() {
    if (positions.empty()) {
        // Without vertices the bounds collapse to the origin, since there is no first position to
        // start them from.
        boundsMin = boundsMax = Vector3{};
        planeNormals.clear();
        return;
    }
    boundsMin = boundsMax = positions[0];
    for (Vector3 p : positions)
        for (int a = 0; a < 3; ++a) {
            boundsMin[a] = std::min(boundsMin[a], p[a]);
            boundsMax[a] = std::max(boundsMax[a], p[a]);
        }
    // Group vertices by position and gather the distinct normals of each group.
    struct Key {
        long x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        // Unsigned: far-out positions give keys whose products would overflow a signed long.
        std::size_t operator()(const Key& k) const {
            return std::size_t(static_cast<unsigned long>(k.x) * 73856093UL ^ static_cast<unsigned long>(k.y) * 19349663UL ^
                               static_cast<unsigned long>(k.z) * 83492791UL);
        }
    };
    auto key = [](Vector3 p) {
        // Rounds to a grid of 0.00001 units, so 0.5 becomes 50000. Vertices split for their
        // normals, or repeated at a seam with a tiny rounding difference, then normally fall into
        // one group.
        return Key{std::lround(p.x * 1e5f), std::lround(p.y * 1e5f), std::lround(p.z * 1e5f)};
    };
    std::unordered_map<Key, std::vector<Vector3>, KeyHash> groups;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        auto& g = groups[key(positions[i])];
        // Every position needs a normal at the same index, already of unit length.
        Vector3 n = normals[i];
        bool seen = false;
        // A dot product above 0.999 means less than about 2.6 degrees apart; such normals count as
        // one plane, which keeps the groups short.
        for (Vector3 o : g) seen = seen || Vector3::Dot(o, n) > 0.999f;
        if (!seen) g.push_back(n);
    }
    planeNormals.resize(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& g = groups[key(positions[i])];
        // Starting all three from the vertex's own normal means a point in the middle of a flat
        // area stores that normal three times, so there are no empty slots to handle.
        Vector3 n1 = normals[i], n2 = n1, n3 = n1;
        float best = 0.999f;
        for (Vector3 o : g)
            if (float d = Vector3::Dot(o, n1); d < best) best = d, n2 = o;
        // The third: the one farthest out of the plane spanned by the first two.
        Vector3 axis = Vector3::Cross(n1, n2);
        // Equal or opposite normals span no plane and have a cross product near zero, which cannot
        // be normalized; n3 then stays n1.
        if (axis.SqrMagnitude() > 1e-8f) {
            axis = axis.Normalized();
            // A third normal must lean at least 0.05 (about 3 degrees) out of the plane of the
            // first two. The absolute value lets it lie on either side.
            float far = 0.05f;
            for (Vector3 o : g)
                if (float d = std::fabs(Vector3::Dot(o, axis)); d > far) far = d, n3 = o;
        }
        planeNormals[i] = {n1, n2, n3};
    }
}

bool Meshes::IsPrimitive(const std::string& name) {
    // Keep this list in step with MakePrimitive, which Get asks directly without consulting it.
    static const char* kNames[] = {"box", "sphere", "cylinder", "capsule", "cone", "wedge", "plane", "quad", "torus"};
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Builds a new mesh on each call, so the caller may change it freely; Get is the cached way in.
std::shared_ptr<MeshData> Meshes::MakePrimitive(const std::string& name) {
    if (name == "box") return Box();
    if (name == "sphere" || name == "capsule") return RoundPrimitive(name, kRoundSegments);
    if (name == "cylinder" || name == "cone") return RoundPrimitive(name, kSegments);
    if (name == "wedge") return Wedge();
    if (name == "plane") return Plane();
    if (name == "quad") return QuadMesh();
    if (name == "torus") return Torus();
    return nullptr;
}

// Reads line by line and stops at the first error. `out` is assigned only after the whole text has
// passed, so a failed parse leaves it untouched.
bool Meshes::ParseObj(const std::string& text, MeshData& out, std::string* error) {
    auto fail = [&](int line, const std::string& why) {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    constexpr std::size_t kMaxVertices = 4'000'000;
    std::vector<Vector3> pos, nrm;
    // Maps a (position, normal) pair to its output vertex, so faces share a vertex only when both
    // match. A cube with 8 positions and 6 normals comes out with 24 vertices.
    std::map<std::pair<long, long>, std::uint32_t> corners;
    Builder b;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline leaves the carriage return of Windows line endings in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream ls(line);
        std::string tag;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "v" || tag == "vn") {
            float x, y, z;
            if (!(ls >> x >> y >> z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return fail(lineNo, "expected three numbers after '" + tag + "'");
            // Mirror x: the file's right-handed space becomes our left-handed one.
            (tag == "v" ? pos : nrm).push_back(Vector3{-x, y, z});
            if (pos.size() > kMaxVertices || nrm.size() > kMaxVertices) return fail(lineNo, "too many vertices");
        } else if (tag == "f") {
            struct Corner { long v, n; };
            std::vector<Corner> face;
            std::string tok;
            while (ls >> tok) {
                std::string parts[3];
                int k = 0;
                for (char ch : tok) {
                    if (ch == '/') {
                        // "3//5" splits into "3", "" and "5"; a third slash is an error. The
                        // middle part, the texture index, is kept but not checked.
                        if (++k > 2) return fail(lineNo, "bad face corner '" + tok + "'");
                    } else {
                        parts[k] += ch;
                    }
                }
                Corner c{};
                // The counts are those read so far, so a face can refer only to v and vn lines
                // above it.
                if (parts[0].empty() || !ParseIndex(parts[0], pos.size(), c.v) || !ParseIndex(parts[2], nrm.size(), c.n))
                    return fail(lineNo, "face index out of range in '" + tok + "'");
                face.push_back(c);
            }
            if (face.size() < 3) return fail(lineNo, "a face needs at least three corners");
            bool allNormals = true;
            // One corner without a normal makes the whole face flat, even if the others have one.
            for (auto& c : face) allNormals = allNormals && c.n > 0;
            std::vector<std::uint32_t> ids;
            if (allNormals) {
                for (auto& c : face) {
                    auto [it, fresh] = corners.try_emplace({c.v, c.n}, 0);
                    if (fresh) it->second = b.V(pos[c.v - 1], nrm[c.n - 1]);
                    ids.push_back(it->second);
                }
            } else {
                // Flat normal of the (mirrored) polygon: its winding is reversed by the mirror.
                Vector3 n = Vector3::Cross(pos[face[2].v - 1] - pos[face[0].v - 1], pos[face[1].v - 1] - pos[face[0].v - 1]);
                // Flat faces get new vertices that are not entered in `corners`, so neighbouring
                // faces keep separate normals and stay faceted.
                for (auto& c : face) ids.push_back(b.V(pos[c.v - 1], n));
            }
            // Fan; the mirror turned the file's counter-clockwise faces clockwise-inward, so swap.
            for (std::size_t i = 1; i + 1 < ids.size(); ++i) {
                const Vector3 pa = b.m.positions[ids[0]], pb = b.m.positions[ids[i + 1]], pc = b.m.positions[ids[i]];
                // Skips triangles with practically no area. The limit is far lower than in Tri, so
                // very small model details survive. A face 1 2 3 4 yields (1, 3, 2) and (1, 4, 3).
                if (Vector3::Cross(pb - pa, pc - pa).SqrMagnitude() < 1e-20f) continue;
                b.m.indices.insert(b.m.indices.end(), {ids[0], ids[i + 1], ids[i]});
            }
        }
        // o, g, s, vt, usemtl, mtllib and the rest do not change the shape.
    }
    // Also reached when all triangles were skipped as degenerate. The line reported is the last
    // one read, or 0 for empty text.
    if (b.m.indices.empty()) return fail(lineNo, "no faces");
    out = std::move(b.m);
    out.Finish();
    return true;
}

// Looks in the cache, then among the primitives, then for a model file, so a primitive's name wins
// over a file of the same name.
std::shared_ptr<const MeshData> Meshes::Get(const std::string& name) {
    auto& cache = C().meshes;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<const MeshData> mesh = MakePrimitive(name);
    if (mesh) C().generated[name] = mesh.get();
    if (!mesh) {
        std::string file = Resources::FindFile(name, {".obj"});
        std::string text, why;
        auto data = std::make_shared<MeshData>();
        if (file.empty()) {
            Log::Warning("Render: no mesh \"" + name + "\" (neither a primitive nor a model file); not drawn");
        } else if (!ReadFile(file, text)) {
            Log::Warning("Render: " + file + " cannot be read; mesh \"" + name + "\" not drawn");
        } else if (!ParseObj(text, *data, &why)) {
            Log::Warning("Render: " + file + ": " + why + "; mesh \"" + name + "\" not drawn");
        } else {
            mesh = data;
        }
    }
    // Failures are stored as null too, so the file is not searched for and warned about again
    // until Add or Clear changes the entry.
    cache[name] = mesh;
    return mesh;
}

void Meshes::Add(const std::string& name, std::shared_ptr<MeshData> mesh) {
    // Matching counts are taken to mean the mesh is finished. After moving points without changing
    // their number, call Finish before adding it, or the old bounds and plane normals stay.
    if (mesh && mesh->planeNormals.size() != mesh->positions.size()) mesh->Finish();
    // Without this mark RoundAtSegments returns nullptr, so a replaced "sphere" is not drawn as
    // the generated one when small.
    C().generated.erase(name);
    C().meshes[name] = std::move(mesh);
}

void Meshes::Clear() {
    // Meshes still held through a shared pointer elsewhere live on; only the cache lets go of
    // them.
    C().meshes.clear();
    C().generated.clear();
    C().coarser.clear();
}

int Meshes::RoundSegments(const std::string& name) {
    if (name == "sphere" || name == "capsule") return kRoundSegments;
    if (name == "cylinder" || name == "cone") return kSegments;
    return 0;
}

int Meshes::SegmentsToDraw(const std::string& name, float aroundPixels, float alongPixels) {
    // A curve cut into steps of angle a falls short of it by r (1 - cos(a / 2)) at most; the fewest
    // segments keeping that under a quarter of a pixel, never more than the full mesh has. Around the
    // axis the steps are 2 pi / n on the cross-section's radius; the sphere's and capsule's rings step
    // pi / rings along a meridian, whose radius the length along the axis may stretch.
    constexpr float kMaxShortfall = 0.25f;
    const int full = RoundSegments(name);
    const bool rings = name == "sphere" || name == "capsule";
    const float meridian = std::max(aroundPixels, alongPixels);
    // Tries the coarsest first. A cylinder of radius 2 pixels misses by 2 * (1 - cos 30°) = 0.27
    // with 6 segments, which is too much, and by 0.15 with 8, so it gets 8.
    for (int n : {6, 8, 12, 16, 24}) {
        if (n >= full) break;
        const bool around = aroundPixels * (1.0f - std::cos(kPi / static_cast<float>(n))) <= kMaxShortfall;
        // A sphere 2 pixels in radius but stretched to 40 along its axis would pass the first test
        // at 8. Here 16 segments (12 rings) still miss by 0.34, so it gets the full 24.
        const bool along = !rings || meridian * (1.0f - std::cos(kPi / (2.0f * RingsFor(n)))) <= kMaxShortfall;
        if (around && along) return n;
    }
    return full;
}

std::shared_ptr<const MeshData> Meshes::RoundAtSegments(const std::string& name, int segments) {
    auto& cache = C();
    const int full = RoundSegments(name);
    if (full == 0 || segments <= 2) return nullptr;
    const auto it = cache.meshes.find(name);
    const auto gen = cache.generated.find(name);
    // Get must have been called for the name first, since it fills both maps. The pointer is only
    // compared, to confirm that the cached mesh is still the generated one.
    if (it == cache.meshes.end() || gen == cache.generated.end() || it->second.get() != gen->second) return nullptr;
    if (segments >= full) return it->second;
    // Built on first use for each name and count, then shared by later calls until Clear.
    auto& slot = cache.coarser[{name, segments}];
    if (!slot) slot = RoundPrimitive(name, segments);
    return slot;
}

}  // namespace eng
