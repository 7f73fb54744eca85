// GPU objects of one OpenGL context: shader programs, uploaded meshes, textures, targets and a quad batch.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"
#include "platform/render/detail/GL.h"
#include "platform/ui/Sprite.h"

namespace eng {
class RenderTexture;
}

namespace eng::render {

/// A mesh program (plain or outline shell) and its uniforms.
struct MeshProgram {
    GLuint id = 0;
    GLint viewProj = -1, model = -1, normalMat = -1, inflate = -1, color = -1, emission = -1, unlit = -1,
          lightDir = -1, lightColor = -1, ambient = -1, facing = -1;
};

/// The textured, vertex-coloured program for UI, particles and lines.
struct SpriteProgram {
    GLuint id = 0;
    GLint viewProj = -1, tex = -1;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    bool flat = false;  ///< every triangle's corners share one normal (see IsFaceted)
    std::weak_ptr<const MeshData> source;
};

/// A texture and the picture size it holds.
struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    std::uint64_t version = 0;
};

/// A colour texture plus depth buffer to draw into.
struct GpuTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
};

/// One vertex of the quad batch.
struct SpriteVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

/// Gathers textured triangles and draws them in as few calls as the texture changes allow.
class SpriteBatch {
public:
    void Init();
    void Release();
    /// Starts a run with `viewProj`; `Flush` before changing GL state.
    void Begin(const SpriteProgram& program, const Matrix4x4& viewProj);
    void SetTexture(GLuint tex);
    /// Two triangles a b c, a c d.
    void Quad(const SpriteVertex& a, const SpriteVertex& b, const SpriteVertex& c, const SpriteVertex& d);
    void Triangle(const SpriteVertex& a, const SpriteVertex& b, const SpriteVertex& c);
    void Flush();
    int drawCalls() const { return mDrawCalls; }
    void ResetStats() { mDrawCalls = 0; }

private:
    GLuint mVao = 0, mVbo = 0;
    GLuint mTexture = 0;
    std::vector<SpriteVertex> mVertices;
    int mDrawCalls = 0;
};

/// Every GPU object of the current context. Made when a context appears, dropped when it goes.
class Gpu {
public:
    void Init();   ///< the batch and the built-in textures; programs wait for Programs
    void Release();
    /// Links the mesh and sprite programs the first time anything is drawn (a frame that only clears, as
    /// the first one usually does, needs none: the first link starts the driver's compiler, some 9 ms on
    /// the software renderer). False (logged) when the driver refuses them, then and on every later call.
    bool Programs();

    MeshProgram meshProgram;   ///< lit and unlit meshes
    MeshProgram flatProgram;   ///< the same for faceted meshes, lit per vertex; id 0 when refused
    MeshProgram shellProgram;  ///< meshes pushed outward (outline shells); see ShellProgram
    SpriteProgram spriteProgram;
    SpriteBatch batch;

    /// The shell program, linked the first time a shell is drawn (most frames have none); nullptr
    /// (logged once) when the driver refuses it.
    const MeshProgram* ShellProgram();

    /// The uploaded copy of `mesh` (uploaded on first use).
    const GpuMesh* Mesh(const std::shared_ptr<const MeshData>& mesh);
    GLuint White() const { return mWhite; }
    /// Soft-edged square for particles.
    GLuint ParticleTexture() const { return mParticle; }
    /// A PNG file as a texture (decoded once; a broken file logs once and gives nullptr).
    const GpuTexture* FileTexture(const std::string& file);
    /// An in-memory picture, re-uploaded whenever its version moves.
    const GpuTexture* ImageTexture(const std::shared_ptr<PixelImage>& image);
    /// Frees textures of pictures nobody holds any more.
    void PruneImages();

    /// The off-screen target standing in for the screen (headless), resized as needed.
    const GpuTarget& ScreenTarget(int width, int height);
    /// Allocates (or resizes) the GPU side of a render texture; false if the driver refuses.
    bool Prepare(RenderTexture& rt);

private:
    GLuint mWhite = 0, mParticle = 0;
    bool mShellTried = false;
    bool mProgramsTried = false, mProgramsReady = false;
    std::map<const MeshData*, GpuMesh> mMeshes;
    std::map<std::string, GpuTexture> mFiles;  // id 0: failed
    struct ImageEntry {
        std::weak_ptr<PixelImage> image;
        GpuTexture tex;
    };
    std::map<const PixelImage*, ImageEntry> mImages;
    GpuTarget mScreen;
};

/// True when each triangle's three corners carry the very same normal: lighting is then constant over
/// every triangle (a directional light, no specular), so it can be worked out per vertex.
bool IsFaceted(const MeshData& mesh);

GLuint MakeTexture(int w, int h, const std::uint8_t* rgba, bool linear = true);
bool MakeTarget(GpuTarget& t, int w, int h);
void FreeTarget(GpuTarget& t);

}  // namespace eng::render
