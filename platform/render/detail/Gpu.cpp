// Shader programs, mesh and texture uploads, render targets and the quad batch.
#include "platform/render/detail/Gpu.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/render/Png.h"
#include "platform/render/RenderContext.h"
#include "platform/render/RenderTexture.h"

namespace eng::render {
namespace {

// GLSL accepts a version line only ahead of all other code, so these three strings are the first
// piece handed to Compile. The two with a define choose the #ifdef branches of kMeshVS.
const char* kVersion = "#version 330 core\n";
const char* kShellPrefix = "#version 330 core\n#define SHELL 1\n";
const char* kFlatPrefix = "#version 330 core\n#define FLAT 1\n";

// One source, three programs: SHELL adds the outline push (three more attributes and a 3x3 solve per
// vertex), which the software renderer would otherwise pay on every plain mesh as well. FLAT lights each
// vertex for meshes whose triangles each have one normal (boxes, wedges): the colour is then the same
// over a triangle, so it is handed on unvaried and the fragments only store it. The software renderer
// spends most of a frame shading the large boxes (floors, tables); per pixel they cost as much as a
// lit sphere, with the same result.
// The meshes' lighting, one copy for the lit fragment shader and the flat vertex shader: `normal` need not
// be unit length, `facing` is -1 to light the back of a face.
const char* kShading = R"(
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
vec4 Shade(vec3 normal, float facing) {
    vec3 c = uColor.rgb;
    if (uUnlit == 0) {
        vec3 n = normalize(normal) * facing;
        float diffuse = max(dot(n, -uLightDir), 0.0);
        c *= uAmbient + uLightColor * diffuse;
    }
    return vec4(c + uEmission, uColor.a);
}
)";

// Locations 0 to 4 match the five vectors per vertex that Gpu::Mesh uploads. In the shell branch,
// a box corner with normals along x, y and z at scale 1 gives e of about (1, 1, 1), so the three
// faces each move out by uInflate. Where one plane is listed three times, a is singular but for
// the 1e-3 on its diagonal, which keeps inverse() finite and gives e of about one unit along that
// normal. The cap at length 3 keeps sharp corners from shooting out as spikes.
const char* kMeshVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
#ifdef SHELL
layout(location = 2) in vec3 aN1;
layout(location = 3) in vec3 aN2;
layout(location = 4) in vec3 aN3;
uniform float uInflate;
#endif
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
#ifdef FLAT
uniform float uFacing;  // -1 while only back faces are drawn (front ones culled)
flat out vec4 vColor;
#else
out vec3 vNormal;
#endif
void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
#ifdef SHELL
    if (uInflate != 0.0) {
        // Move each face plane meeting here outward by uInflate world units: solve e . n_i = |N n_i|
        // (least squares, so fewer than three planes work too), then take e to world space.
        float s1 = length(uNormalMat * aN1), s2 = length(uNormalMat * aN2), s3 = length(uNormalMat * aN3);
        mat3 a = outerProduct(aN1, aN1) + outerProduct(aN2, aN2) + outerProduct(aN3, aN3) + mat3(1e-3);
        vec3 e = inverse(a) * (aN1 * s1 + aN2 * s2 + aN3 * s3);
        vec3 d = mat3(uModel) * e;
        float len = length(d);
        if (len > 3.0) d *= 3.0 / len;
        world.xyz += d * uInflate;
    }
#endif
#ifdef FLAT
    // The lit fragment shader's sums, here once per vertex.
    vColor = Shade(uNormalMat * aNormal, uFacing);
#else
    vNormal = uNormalMat * aNormal;
#endif
    gl_Position = uViewProj * world;
}
)";

// A flat input takes the value of a single vertex of the triangle. That is right only when all
// three vertices share one normal, which is what IsFaceted checks.
const char* kFlatFS = R"(
flat in vec4 vColor;
out vec4 fragColor;
void main() {
    fragColor = vColor;
}
)";

// Back faces are lit with the normal turned round, decided for each fragment. The flat program
// cannot know the side in its vertex stage and takes it from uFacing instead.
const char* kMeshFS = R"(
in vec3 vNormal;
out vec4 fragColor;
void main() {
    fragColor = Shade(vNormal, gl_FrontFacing ? 1.0 : -1.0);
}
)";

// There is no model matrix: vertices arrive already placed in the space that uViewProj expects, so
// quads of different objects can share one draw call. The locations match SpriteBatch::Init.
const char* kSpriteVS = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// The vertex colour multiplies the texel, so a white texture shows the vertex colour unchanged.
const char* kSpriteFS = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    fragColor = texture(uTex, vUv) * vColor;
}
)";

// `prefix` goes first (the version line and any defines), then `shared` (functions of several shaders, or ""),
// then `src`.
GLuint Compile(GLenum type, const char* prefix, const char* shared, const char* src, const char* name) {
    // Returns 0 after logging when the source is refused. The caller owns a shader that did
    // compile.
    GLuint s = glCreateShader(type);
    const char* parts[3] = {prefix, shared, src};
    // With no length array each part is read up to its terminating zero, so an empty `shared` adds
    // nothing.
    glShaderSource(s, 3, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error(std::string("Render: shader ") + name + " does not compile: " + log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds both stages and returns 0 if either one or the link fails. The fragment stage gets the
// plain version line whatever `vsPrefix` is, so SHELL and FLAT are defined in the vertex stage
// only. Both stages are compiled before the test, so errors in both reach the log in one run.
GLuint Link(const char* vsPrefix, const char* vsShared, const char* vs, const char* fsShared, const char* fs,
           const char* name) {
    GLuint v = Compile(GL_VERTEX_SHADER, vsPrefix, vsShared, vs, name),
           f = Compile(GL_FRAGMENT_SHADER, kVersion, fsShared, fs, name);
    if (!v || !f) {
        // One stage may have compiled while the other failed; it has no program to belong to and
        // is deleted here.
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader is only marked by this call and goes away with its program, so nobody has
    // to keep the two names.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::Error(std::string("Render: program ") + name + " does not link: " + log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Frees what Prepare made, and is stored in the render texture as its release function. GL names
// mean something only in the context that made them: after a context change the same numbers may
// belong to other objects, so they are deleted only if the generation still matches and the
// context is active. The fields are zeroed either way, which makes a second call harmless.
void ReleaseRenderTexture(RenderTexture& rt) {
    if (rt.contextGeneration == RenderContext::generation() && RenderContext::active() && RenderContext::Ensure()) {
        if (rt.fbo) glDeleteFramebuffers(1, &rt.fbo);
        if (rt.colorTex) glDeleteTextures(1, &rt.colorTex);
        if (rt.depthRb) glDeleteRenderbuffers(1, &rt.depthRb);
    }
    rt.fbo = rt.colorTex = rt.depthRb = 0;
    rt.contextGeneration = 0;
}

}  // namespace

// Expects tightly packed rows of four bytes per pixel. The new texture stays bound to the active
// unit; SpriteBatch::Flush binds its own texture before drawing and does not depend on what was
// left here.
GLuint MakeTexture(int w, int h, const std::uint8_t* rgba, bool linear) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The default minifying filter reads mipmaps, and none are made here, so without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    // Clamping keeps linear filtering at an edge from mixing in texels of the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// Replaces whatever `t` held, so its old names must come from the current context. On failure `t`
// is left empty with fbo 0. Framebuffer 0 is bound on return in both cases, so a caller has to
// bind the target itself, and clear it, since the new storage has undefined contents.
bool MakeTarget(GpuTarget& t, int w, int h) {
    FreeTarget(t);
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        Log::Error("Render: an off-screen target of " + std::to_string(w) + " x " + std::to_string(h) +
                   " is refused by the driver");
        FreeTarget(t);
        return false;
    }
    t.width = w;
    t.height = h;
    return true;
}

// Resetting to an empty target makes a second call do nothing.
void FreeTarget(GpuTarget& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = GpuTarget{};
}

// ------------------------------------------------------------------ batch

void SpriteBatch::Init() {
    // The vertex array records the attribute layout together with the buffer bound at that moment,
    // so Flush needs only to bind it again.
    glGenVertexArrays(1, &mVao);
    glGenBuffers(1, &mVbo);
    glBindVertexArray(mVao);
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    const GLsizei stride = sizeof(SpriteVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, r)));
    glBindVertexArray(0);
    // Room for 1024 quads of six vertices before the list has to grow.
    mVertices.reserve(6 * 1024);
}

// Vertices still queued are dropped without being drawn. Init has to run again before the batch is
// used.
void SpriteBatch::Release() {
    if (mVbo) glDeleteBuffers(1, &mVbo);
    if (mVao) glDeleteVertexArrays(1, &mVao);
    mVao = mVbo = 0;
    mVertices.clear();
}

// Starts a run of quads with another program or camera. What is queued belongs to the previous run
// and is drawn first, while its program is still in use. Flush does not select a program, so code
// that calls glUseProgram itself must flush the batch beforehand.
void SpriteBatch::Begin(const SpriteProgram& program, const Matrix4x4& viewProj) {
    Flush();
    glUseProgram(program.id);
    glUniformMatrix4fv(program.viewProj, 1, GL_FALSE, viewProj.m);
    // Unit 0 is the one Flush activates and binds to.
    glUniform1i(program.tex, 0);
    // Forgets the last texture, so a run has to call SetTexture before its first quad.
    mTexture = 0;
}

// Quads are drawn in the order they were added, and a change of texture ends the current draw
// call. Quads with textures A, A, B, A therefore take three draws, the last one at the next Flush.
void SpriteBatch::SetTexture(GLuint tex) {
    if (tex == mTexture) return;
    Flush();
    mTexture = tex;
}

// The corners must follow the outline in order: the quad is split along the diagonal from a to c
// into a, b, c and a, c, d.
void SpriteBatch::Quad(const SpriteVertex& a, const SpriteVertex& b, const SpriteVertex& c, const SpriteVertex& d) {
    mVertices.insert(mVertices.end(), {a, b, c, a, c, d});
}

// Quads are stored as triangles too, so both kinds can be mixed freely in one draw.
void SpriteBatch::Triangle(const SpriteVertex& a, const SpriteVertex& b, const SpriteVertex& c) {
    mVertices.insert(mVertices.end(), {a, b, c});
}

// Has to be called after the last quad of a run, since nothing else draws the remainder before the
// next Begin or change of texture. An empty batch costs no draw call and is not counted.
void SpriteBatch::Flush() {
    if (mVertices.empty()) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glBindVertexArray(mVao);
    glBindBuffer(GL_ARRAY_BUFFER, mVbo);
    // The whole store is specified afresh each time, so the driver can supply new memory instead
    // of waiting for an earlier draw that still reads the old one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mVertices.size() * sizeof(SpriteVertex)), mVertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mVertices.size()));
    glBindVertexArray(0);
    ++mDrawCalls;
    // Clearing keeps the capacity, so later frames rarely allocate.
    mVertices.clear();
}

// ------------------------------------------------------------------ Gpu

namespace {

// Selects the prefix for kMeshVS and the stage that receives kShading.
enum class MeshKind { Plain, Shell, Flat };

// Shade is placed in the stage that lights: the fragment shader for Plain and Shell, the vertex
// shader for Flat. A refused program comes back with id 0.
MeshProgram LinkMeshProgram(MeshKind kind) {
    MeshProgram m;
    switch (kind) {
        case MeshKind::Plain: m.id = Link(kVersion, "", kMeshVS, kShading, kMeshFS, "mesh"); break;
        case MeshKind::Shell: m.id = Link(kShellPrefix, "", kMeshVS, kShading, kMeshFS, "shell"); break;
        case MeshKind::Flat: m.id = Link(kFlatPrefix, kShading, kMeshVS, "", kFlatFS, "flat mesh"); break;
    }
    if (!m.id) return m;
    // A uniform that a variant lacks, such as uInflate outside Shell or uFacing outside Flat, gets
    // location -1. GL ignores values set there, so the same drawing code can set them for each
    // variant.
    m.viewProj = glGetUniformLocation(m.id, "uViewProj");
    m.model = glGetUniformLocation(m.id, "uModel");
    m.normalMat = glGetUniformLocation(m.id, "uNormalMat");
    m.inflate = glGetUniformLocation(m.id, "uInflate");
    m.color = glGetUniformLocation(m.id, "uColor");
    m.emission = glGetUniformLocation(m.id, "uEmission");
    m.unlit = glGetUniformLocation(m.id, "uUnlit");
    m.lightDir = glGetUniformLocation(m.id, "uLightDir");
    m.lightColor = glGetUniformLocation(m.id, "uLightColor");
    m.ambient = glGetUniformLocation(m.id, "uAmbient");
    m.facing = glGetUniformLocation(m.id, "uFacing");
    return m;
}

}  // namespace

// Links once per context and remembers the outcome, so a failure is logged once and not compiled
// again on later calls; Release allows a new attempt. The lit and sprite programs are required,
// while the flat one may fail and leaves its id at 0.
bool Gpu::Programs() {
    if (mProgramsTried) return mProgramsReady;
    mProgramsTried = true;
    meshProgram = LinkMeshProgram(MeshKind::Plain);
    spriteProgram.id = Link(kVersion, "", kSpriteVS, "", kSpriteFS, "sprite");
    if (!meshProgram.id || !spriteProgram.id) return false;
    flatProgram = LinkMeshProgram(MeshKind::Flat);
    if (!flatProgram.id) Log::Error("Render: flat meshes are drawn with the lit program (their own was refused)");
    spriteProgram.viewProj = glGetUniformLocation(spriteProgram.id, "uViewProj");
    spriteProgram.tex = glGetUniformLocation(spriteProgram.id, "uTex");
    mProgramsReady = true;
    return true;
}

// Needs a current context. It overwrites the names it holds, so a second call must be preceded by
// Release. Programs are not built here but in Programs and ShellProgram.
void Gpu::Init() {
    batch.Init();

    // Lets untextured quads go through the sprite program: white times the vertex colour is that
    // colour.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    mWhite = MakeTexture(1, 1, white, false);
    // Particles: a square with soft, rounded corners (reads as confetti and as sparks alike).
    const int n = 32;
    std::vector<std::uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Distance beyond the solid middle square, which is 16 texels wide; the fade to
            // nothing takes 8 more. At x = 0 in a middle row, dx is 15.5 - 8 = 7.5 and dy is 0, so
            // d is 0.9375, a is 0.0625 and the stored alpha is 16. In the corner texel both are
            // 7.5, d is about 1.33 and the alpha is clamped to 0.
            float dx = std::max(0.0f, std::fabs(x + 0.5f - n * 0.5f) - n * 0.25f);
            float dy = std::max(0.0f, std::fabs(y + 0.5f - n * 0.5f) - n * 0.25f);
            float d = std::sqrt(dx * dx + dy * dy) / (n * 0.25f);
            float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            std::uint8_t* p = &px[(y * n + x) * 4];
            // The colour stays white even where alpha is 0, so filtering between texels brings in
            // no dark rim.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
        }
    mParticle = MakeTexture(n, n, px.data());
}

// The context that made these objects must still be current. All names and flags return to their
// starting values, so Init and Programs can run again in a new context. Targets of RenderTexture
// objects are not held here; they are freed through their own release function.
void Gpu::Release() {
    batch.Release();
    for (auto& [k, m] : mMeshes) {
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
        glDeleteVertexArrays(1, &m.vao);
    }
    mMeshes.clear();
    for (auto& [k, t] : mFiles)
        if (t.id) glDeleteTextures(1, &t.id);
    // This also forgets the files that failed to load, so they are tried again afterwards.
    mFiles.clear();
    for (auto& [k, e] : mImages) glDeleteTextures(1, &e.tex.id);
    mImages.clear();
    if (mWhite) glDeleteTextures(1, &mWhite);
    if (mParticle) glDeleteTextures(1, &mParticle);
    mWhite = mParticle = 0;
    FreeTarget(mScreen);
    if (meshProgram.id) glDeleteProgram(meshProgram.id);
    if (flatProgram.id) glDeleteProgram(flatProgram.id);
    flatProgram = MeshProgram{};
    if (shellProgram.id) glDeleteProgram(shellProgram.id);
    shellProgram = MeshProgram{};
    mShellTried = false;
    if (spriteProgram.id) glDeleteProgram(spriteProgram.id);
    meshProgram = MeshProgram{};
    spriteProgram = SpriteProgram{};
    mProgramsTried = mProgramsReady = false;
}

// Linked at the first request, so a game without outlines never pays for it. Null means it was
// refused, and the caller has to leave the shells out; the attempt and its message are not
// repeated until Release.
const MeshProgram* Gpu::ShellProgram() {
    if (!mShellTried) {
        mShellTried = true;
        shellProgram = LinkMeshProgram(MeshKind::Shell);
        if (!shellProgram.id) Log::Error("Render: outline shells are not drawn (their program was refused)");
    }
    return shellProgram.id ? &shellProgram : nullptr;
}

// The comparison is exact because the flat program colours a triangle from one vertex, and even
// slightly different normals would show. A box with four vertices of its own per face passes; a
// sphere with smooth normals fails at its first triangle. Missing normals or an index out of range
// also give false, which leaves the mesh to the lit program.
bool IsFaceted(const MeshData& mesh) {
    const auto& n = mesh.normals;
    const auto& idx = mesh.indices;
    if (n.size() != mesh.positions.size()) return false;
    // Written as t + 2 < size so that a short list cannot wrap below zero; one or two leftover
    // indices are ignored.
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        if (idx[t] >= n.size() || idx[t + 1] >= n.size() || idx[t + 2] >= n.size()) return false;
        const Vector3 a = n[idx[t]], b = n[idx[t + 1]], c = n[idx[t + 2]];
        if (!(a.x == b.x && a.y == b.y && a.z == b.z && a.x == c.x && a.y == c.y && a.z == c.z)) return false;
    }
    return true;
}

// Uploads a mesh at first use and returns the cached copy afterwards. The key is the bare address,
// which a new mesh can reuse, so an entry counts only while its weak reference still leads to this
// very mesh. Changes to the data of a living mesh are not picked up. Null or a mesh without
// indices gives null.
const GpuMesh* Gpu::Mesh(const std::shared_ptr<const MeshData>& mesh) {
    if (!mesh || mesh->indices.empty()) return nullptr;
    auto it = mMeshes.find(mesh.get());
    if (it != mMeshes.end()) {
        if (it->second.source.lock() == mesh) return &it->second;
        // Same address, another mesh: the old one died.
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteBuffers(1, &it->second.ibo);
        glDeleteVertexArrays(1, &it->second.vao);
        mMeshes.erase(it);
    }
    std::vector<float> data;
    // Fifteen floats per vertex: position, normal and three plane normals. The normals and plane
    // normals are read by position number, so both need an entry for each position.
    data.reserve(mesh->positions.size() * 15);
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        auto push = [&](Vector3 v) { data.insert(data.end(), {v.x, v.y, v.z}); };
        push(mesh->positions[i]);
        push(mesh->normals[i]);
        const auto& pn = mesh->planeNormals[i];
        push(pn[0]);
        push(pn[1]);
        push(pn[2]);
    }
    GpuMesh g;
    // A weak reference: the cache does not keep the mesh alive.
    g.source = mesh;
    g.flat = IsFaceted(*mesh);
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    // Five vectors of three floats with a stride of 60 bytes, so attribute 4 starts at byte 48.
    // The lit and flat programs read only the first two.
    for (int a = 0; a < 5; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, 3, GL_FLOAT, GL_FALSE, 15 * sizeof(float), reinterpret_cast<void*>(a * 3 * sizeof(float)));
    }
    // The index buffer binding is part of the vertex array, so it must be made while that array is
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)),
                 mesh->indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(mesh->indices.size());
    return &(mMeshes[mesh.get()] = g);
}

// Failures are cached as well, with id 0, so a bad file is read and logged once rather than each
// frame. A file changed on disk is not noticed until Release.
const GpuTexture* Gpu::FileTexture(const std::string& file) {
    auto it = mFiles.find(file);
    if (it != mFiles.end()) return it->second.id ? &it->second : nullptr;
    PixelImage img;
    std::string why;
    GpuTexture t;
    if (LoadPng(file, img, &why)) {
        t.id = MakeTexture(img.width(), img.height(), img.pixels().data());
        t.width = img.width();
        t.height = img.height();
    } else {
        Log::Error("Render: " + file + ": " + why + "; the picture is drawn as its colour only");
    }
    auto& slot = mFiles[file] = t;
    return slot.id ? &slot : nullptr;
}

// Finds entries by address like Mesh, but also follows later edits through the image's version
// number: pixels changed without a new version are not uploaded. Quads already queued with this
// texture sample it only at Flush and would show the new pixels.
const GpuTexture* Gpu::ImageTexture(const std::shared_ptr<PixelImage>& image) {
    if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
    auto it = mImages.find(image.get());
    // The address now belongs to another image, so the old texture goes and the code below makes a
    // new one.
    if (it != mImages.end() && it->second.image.lock() != image) {
        glDeleteTextures(1, &it->second.tex.id);
        mImages.erase(it);
        it = mImages.end();
    }
    if (it == mImages.end()) {
        ImageEntry e;
        e.image = image;
        e.tex.id = MakeTexture(image->width(), image->height(), image->pixels().data());
        e.tex.width = image->width();
        e.tex.height = image->height();
        e.tex.version = image->version();
        return &(mImages[image.get()] = e).tex;
    }
    GpuTexture& t = it->second.tex;
    if (t.version != image->version()) {
        glBindTexture(GL_TEXTURE_2D, t.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // With the size unchanged the pixels are replaced in place; otherwise new storage is made
        // under the same name, so the id stays the same.
        if (t.width == image->width() && t.height == image->height())
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels().data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width(), image->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image->pixels().data());
        t.width = image->width();
        t.height = image->height();
        t.version = image->version();
    }
    return &t;
}

// Frees textures whose image has died. The batch should be flushed before this, since queued quads
// may still name one of them.
void Gpu::PruneImages() {
    for (auto it = mImages.begin(); it != mImages.end();) {
        if (it->second.image.expired()) {
            glDeleteTextures(1, &it->second.tex.id);
            it = mImages.erase(it);
        } else {
            ++it;
        }
    }
}

// Rebuilds the target only when the size changes. If the driver refuses it, the result has fbo 0,
// which GL takes as the window's own framebuffer, and the next call tries again.
const GpuTarget& Gpu::ScreenTarget(int width, int height) {
    if (mScreen.fbo == 0 || mScreen.width != width || mScreen.height != height) MakeTarget(mScreen, width, height);
    return mScreen;
}

// Makes sure the render texture has a target in the current context. A new context generation
// means the old target is gone and a fresh one is built, with undefined contents.
bool Gpu::Prepare(RenderTexture& rt) {
    if (rt.fbo && rt.contextGeneration == RenderContext::generation()) return true;
    if (rt.contextGeneration == RenderContext::generation()) ReleaseRenderTexture(rt);
    // Names from an earlier context are forgotten, not deleted, as they could now stand for other
    // objects.
    rt.fbo = rt.colorTex = rt.depthRb = 0;
    GpuTarget t;
    if (!MakeTarget(t, rt.width(), rt.height())) return false;
    rt.fbo = t.fbo;
    rt.colorTex = t.color;
    rt.depthRb = t.depth;
    rt.contextGeneration = RenderContext::generation();
    // Lets the render texture free its GL objects later without knowing about GL itself.
    rt.release = &ReleaseRenderTexture;
    return true;
}

}  // namespace eng::render
