// The drawing system: cameras, meshes, outline shells, particles, lines and canvases over OpenGL.
#include "platform/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/World.h"
#include "platform/particles/ParticleSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderContext.h"
#include "platform/render/RenderTexture.h"
#include "platform/render/detail/Frame.h"
#include "platform/render/detail/Gpu.h"
#include "platform/render/detail/TextRenderer.h"
#include "platform/render/detail/UIRenderer.h"
#include "platform/ui/Canvas.h"

namespace eng {
namespace render {
namespace {

// Upper-left 3x3 of `m`, inverted and transposed (normals); false when the scale is degenerate.
bool NormalMatrix(const Matrix4x4& m, float out[9]) {
    const float a = m.At(0, 0), b = m.At(0, 1), c = m.At(0, 2);
    const float d = m.At(1, 0), e = m.At(1, 1), f = m.At(1, 2);
    const float g = m.At(2, 0), h = m.At(2, 1), i = m.At(2, 2);
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // The determinant is the product of the scales, so a uniform scale below about 0.0001 counts
    // as nothing. For a scale of (2, 1, 1) the cofactors are (1, 2, 2) and det is 2, giving (0.5,
    // 1, 1): normals shrink along the stretched axis.
    if (std::fabs(det) < 1e-12f) return false;
    const float k = 1.0f / det;
    // Inverse transposed = cofactor matrix / det; stored column-major.
    const float cof[3][3] = {{A, B, C},
                             {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                             {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out[col * 3 + row] = cof[row][col] * k;
    return true;
}

// True when the box `lo`..`hi` (mesh space) lies wholly outside one side of the view volume that
// `toClip` maps it into: then none of it can reach a pixel. Tested in clip space, before the divide, so
// boxes reaching behind the camera are judged right.
bool OutsideView(const Matrix4x4& toClip, Vector3 lo, Vector3 hi) {
    int inside[6] = {0, 0, 0, 0, 0, 0};  // corners on the inner side of -x, +x, -y, +y, near, far
    for (int i = 0; i < 8; ++i) {
        // The three bits of `i` pick the corner: i = 5 takes hi.x, lo.y and hi.z.
        const Vector4 c = toClip * Vector4{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1};
        // The slack is added to w's size whatever its sign: w = 1 becomes 1.000011, so a box lying
        // exactly on the edge still counts as inside.
        const float w = c.w + std::fabs(c.w) * 1e-5f + 1e-6f;  // a little generous: rounding never hides an edge
        inside[0] += c.x >= -w;
        inside[1] += c.x <= w;
        inside[2] += c.y >= -w;
        inside[3] += c.y <= w;
        inside[4] += c.z >= -w;
        inside[5] += c.z <= w;
    }
    // All eight corners must miss the same side. A box beyond a corner of the view may miss
    // different sides with different corners; it is then kept and drawn for nothing, which costs
    // time but loses no pixels.
    for (int n : inside)
        if (n == 0) return true;
    return false;
}

// What one frame may draw, gathered once and shared by its cameras. The pointers are borrowed from
// the world, so the lists are not kept beyond the drawing call that made them.
struct SceneLists {
    std::vector<MeshRenderer*> meshes;
    std::vector<ParticleSystem*> particles;
    std::vector<LineRenderer*> lines;
};

// One entry of a camera's draw order. `kind` tells which type `c` points to, and the drawing loops
// cast by it without a check, so the two must be set together.
struct Item {
    enum Kind { Mesh, Particles, Line } kind;
    Component* c;
    float depth;
    // Comes from sortingOrder for meshes and is 0 for particles and lines, so a blended mesh with
    // a negative order is drawn before them and one with a positive order after.
    int order;
    std::shared_ptr<const MeshData> mesh = {};  // meshes: what to draw (a round primitive may be a coarser copy)
};

// The mesh to draw for `m`: a round primitive is drawn with as few segments as its size on screen needs
// (a figure's eye a few pixels wide had all of a sphere's 720 triangles, each one vertex and set-up work
// for the software renderer). The primitives' round cross-section is half a unit across its x and z axes
// (the larger of the two scales keeps the estimate on the generous side), and the nearest point of its
// bounds is taken for the distance. Shells keep the full mesh their outline was made for.
std::shared_ptr<const MeshData> MeshToDraw(const MeshRenderer& m, std::shared_ptr<const MeshData> full,
                                           const Matrix4x4& model, const Matrix4x4& viewProj, const Camera& cam,
                                           int viewportHeight) {
    const int segments = Meshes::RoundSegments(m.mesh);
    // Zero segments means the mesh is not a round primitive and has no coarser copy to offer.
    if (segments == 0 || m.inflate != 0.0f || !full) return full;
    // Lengths of the model matrix's columns, which are the world scales along the mesh's own axes.
    float axis[3];
    for (int a = 0; a < 3; ++a)
        axis[a] = std::sqrt(model.At(0, a) * model.At(0, a) + model.At(1, a) * model.At(1, a) + model.At(2, a) * model.At(2, a));
    const float around = 0.5f * std::max(axis[0], axis[2]), along = 0.5f * axis[1];
    float distance = 1.0f;  // orthographic: the same size at any depth
    if (!cam.isOrthographic) {
        // In a perspective view the clip-space w of the centre is its depth in front of the
        // camera.
        const Vector4 c = viewProj * Vector4{model.At(0, 3), model.At(1, 3), model.At(2, 3), 1};
        const float reach = std::max({axis[0], axis[1], axis[2]}) *
                            std::max({-full->boundsMin.x, -full->boundsMin.y, -full->boundsMin.z, full->boundsMax.x,
                                      full->boundsMax.y, full->boundsMax.z});
        distance = c.w - reach;
        // An object reaching the camera has no useful distance and keeps its full mesh. Written as
        // a negated test so that a NaN distance ends here too.
        if (!(distance > 1e-4f)) return full;
    }
    // Pixels covered by one world unit at that distance. With a projection entry of 1.732 (a 60
    // degree view), 1080 rows and a distance of 10 it is 1.732 * 540 / 10, about 93.5, so an
    // unscaled sphere's radius of 0.5 covers about 47 pixels.
    const float pixels = std::fabs(cam.projectionMatrix().At(1, 1)) * 0.5f * static_cast<float>(viewportHeight) / distance;
    const int n = Meshes::SegmentsToDraw(m.mesh, around * pixels, along * pixels);
    if (n >= segments) return full;
    auto coarse = Meshes::RoundAtSegments(m.mesh, n);
    return coarse ? coarse : full;
}

// The one drawing system behind the Renderer functions. The world steps it in the Render phase;
// DrawScreen then gathers the visible components, draws the cameras one after another, and puts
// the overlay canvases on top. GPU objects are made on demand by Ready and dropped by ReleaseGpu,
// which the context calls before it goes away. Each entry point that draws goes through Ready or
// ProgramsReady first, since these also make the context current.
class RenderSystem final : public ISystem {
public:
    static RenderSystem& Get() {
        static RenderSystem* s = new RenderSystem;  // lives to the end: statics release GPU objects at exit
        return *s;
    }

    void Install() {
        // A second registration would step the system twice per frame and add a second release
        // listener.
        if (mInstalled) return;
        mInstalled = true;
        World::Get().AddSystem(this, {FramePhase::Render});
        RenderContext::AddReleaseListener([this] { ReleaseGpu(); });
    }

    void Step(FramePhase) override {
        // Unless every frame is wanted, a frame is drawn only when a capture is waiting for it.
        if (!drawEveryFrame && mPending.empty()) return;
        const bool drawn = DrawScreen();
        if (mPending.empty()) return;
        PixelImage shot;
        const bool ok = drawn && ReadScreen(shot);
        // The queue is emptied before the callbacks run, so a consumer that asks for another
        // capture is queued for a later step and does not disturb this loop. `shot` is a local, so
        // consumers must copy what they want to keep.
        auto pending = std::move(mPending);
        mPending.clear();
        for (auto& fn : pending) fn(ok ? &shot : nullptr);
    }

    void OnWorldReset() override {
        // Waiting consumers are told null instead of being left without an answer: the world they
        // asked to see is gone.
        auto pending = std::move(mPending);
        mPending.clear();
        for (auto& fn : pending) fn(nullptr);
        mText.Prune();
    }

    bool drawEveryFrame = false;
    std::vector<std::function<void(const PixelImage*)>> mPending;
    RenderStats stats;

    bool Ready() {
        if (!RenderContext::Ensure()) return false;
        // The generation differs on first use and after a context change. Objects still held from
        // before are released first; this resets mGpuGeneration to 0, so the new number has to be
        // stored afterwards.
        if (mGpuGeneration != RenderContext::generation()) {
            if (mGpuGeneration != 0 && mGpuReady) ReleaseGpu();
            mGpuGeneration = RenderContext::generation();
            mGpu.Init();
            mGpuReady = true;
        }
        return mGpuReady && !mProgramsRefused;
    }

    // Ready, with the programs linked (on the first frame that draws more than its clears). A driver that
    // refuses them ends drawing in this context, said once.
    bool ProgramsReady() {
        if (!Ready()) return false;
        if (mGpu.Programs()) return true;
        // From here Ready returns false, which is why the message appears once. ReleaseGpu clears
        // the flag, so a new context gets a fresh try.
        mProgramsRefused = true;
        Log::Error("Render: the OpenGL driver refused our shaders; drawing is skipped");
        return false;
    }

    // Whether anything in `lists` or on a canvas is drawn with a program (a frame of cameras alone only clears).
    static bool DrawsAnything(const SceneLists& lists) {
        return !lists.meshes.empty() || !lists.particles.empty() || !lists.lines.empty() ||
               !Canvas::SortedCanvases().empty();
    }

    bool DrawScreen() {
        if (!Ready()) return false;
        const auto t0 = std::chrono::steady_clock::now();
        RenderStats st;
        st.frame = World::Get().FrameIndex();
        mGpu.batch.ResetStats();
        mDrawCalls = 0;
        // Canvases are brought up to date once per frame, before any camera or the overlay pass
        // draws them.
        Canvas::ForceUpdateCanvases();

        Target screen = ScreenTarget();
        // A window without area, for example, ends the frame here; `stats` and mLastScreen then
        // still describe the last frame that was drawn.
        if (!screen.valid) return false;
        SceneLists lists = Gather();
        if (DrawsAnything(lists) && !ProgramsReady()) return false;

        glBindFramebuffer(GL_FRAMEBUFFER, screen.fbo);
        // glClear obeys the scissor box and the depth mask, so both are opened first; otherwise
        // parts of the old picture or its depth could survive.
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, screen.w, screen.h);
        glClearColor(0, 0, 0, 1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        for (Camera* cam : Camera::allCameras()) {
            if (cam->targetTexture) {
                RenderTexture& rt = *cam->targetTexture;
                // A camera whose texture cannot be prepared is skipped and not counted; the others
                // still draw.
                if (!mGpu.Prepare(rt)) continue;
                DrawCameraInto(*cam, rt.fbo, rt.width(), rt.height(), lists, st);
                ReadBack(rt);
            } else {
                DrawCameraInto(*cam, screen.fbo, screen.w, screen.h, lists, st);
            }
            ++st.cameras;
        }
        DrawOverlays(screen, st);
        glBindFramebuffer(GL_FRAMEBUFFER, screen.fbo);

        st.drawCalls = mDrawCalls + mGpu.batch.drawCalls();
        st.cpuMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        stats = st;
        // Remembered for ReadScreen, which reads the target this frame really went to, even if the
        // screen size changes in between.
        mLastScreen = screen;
        // True on every 256th frame, which spreads the cost of clearing out the image and text
        // caches.
        if ((++mFramesDrawn & 255) == 0) {
            mGpu.PruneImages();
            mText.Prune();
        }
        return true;
    }

    bool ReadScreen(PixelImage& out) {
        if (!mGpuReady || !mLastScreen.valid) return false;
        out.Resize(mLastScreen.w, mLastScreen.h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, mLastScreen.fbo);
        // A window's finished frame sits in the back buffer until it is swapped, so a capture has
        // to be read before the swap.
        if (mLastScreen.fbo == 0) glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, mLastScreen.w, mLastScreen.h, GL_RGBA, GL_UNSIGNED_BYTE, out.mutablePixels().data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        auto& px = out.mutablePixels();
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // the screen has no transparency
        out.Touch();
        return true;
    }

    // Draws one camera into `target` right away, outside the frame. It keeps its own statistics
    // and drops them, so lastStats goes on describing the last DrawScreen.
    bool DrawCameraNow(Camera& cam, RenderTexture& target) {
        if (!ProgramsReady()) return false;
        if (!mGpu.Prepare(target)) return false;
        Canvas::ForceUpdateCanvases();
        SceneLists lists = Gather();
        RenderStats st;
        auto previous = cam.targetTexture;
        // The camera's conversions (aspect, pixel rectangle) follow the target while it draws.
        std::shared_ptr<RenderTexture> alias(std::shared_ptr<RenderTexture>(), &target);
        cam.targetTexture = alias;
        DrawCameraInto(cam, target.fbo, target.width(), target.height(), lists, st);
        cam.targetTexture = previous;
        ReadBack(target);
        // Leaves the default framebuffer bound; DrawScreen binds its own target, so it does not
        // depend on this.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    void Finish() {
        // Does not call Ready, so waiting for the GPU never creates a context just to find it
        // idle.
        if (mGpuReady && RenderContext::active()) glFinish();
    }

private:
    struct Target {
        GLuint fbo = 0;
        int w = 0, h = 0;
        bool valid = false;
    };

    Target ScreenTarget() {
        Target t;
        // A window draws to framebuffer 0 at its drawable size; without one, an off-screen target
        // of the Screen's size stands in.
        if (RenderContext::kind() == RenderContext::Kind::Window) {
            RenderContext::WindowDrawableSize(t.w, t.h);
            t.fbo = 0;
        } else {
            const GpuTarget& g = mGpu.ScreenTarget(Screen::width(), Screen::height());
            t.fbo = g.fbo;
            t.w = g.width;
            t.h = g.height;
        }
        // Framebuffer 0 is a real target only with a window; off-screen it means that no target
        // could be made.
        t.valid = t.w > 0 && t.h > 0 && (t.fbo != 0 || RenderContext::kind() == RenderContext::Kind::Window);
        return t;
    }

    SceneLists Gather() {
        // Particle systems without particles and lines with fewer than two points are left out.
        // DrawsAnything therefore does not ask for programs on their account, and the depth sort
        // may read a line's point 0 unchecked.
        SceneLists l;
        // Each list in creation order, from the world's per-type lists.
        for (Component* c : detail::ComponentsOfType<MeshRenderer>())
            if (c->isActiveAndEnabled()) l.meshes.push_back(ComponentCast<MeshRenderer>(c));
        for (Component* c : detail::ComponentsOfType<ParticleSystem>())
            if (c->isActiveAndEnabled())
                if (auto* p = ComponentCast<ParticleSystem>(c); p->particleCount() > 0) l.particles.push_back(p);
        for (Component* c : detail::ComponentsOfType<LineRenderer>())
            if (c->isActiveAndEnabled())
                if (auto* ln = ComponentCast<LineRenderer>(c); ln->positionCount() >= 2) l.lines.push_back(ln);
        return l;
    }

    // Copies the finished texture to the CPU, which makes the caller wait for the GPU. The version
    // is raised last, so a new number means that `pixels` is already filled.
    void ReadBack(RenderTexture& rt) {
        rt.pixels.resize(static_cast<std::size_t>(rt.width()) * rt.height() * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, rt.fbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, rt.width(), rt.height(), GL_RGBA, GL_UNSIGNED_BYTE, rt.pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        ++rt.pixelsVersion;
    }

    // Draws one camera's view into part of a framebuffer: clear, opaque meshes, blended things,
    // then its canvases. It sets the GL state it relies on itself, and on the way out reopens
    // depth writing and the scissor for whoever clears next.
    void DrawCameraInto(Camera& cam, GLuint fbo, int tw, int th, const SceneLists& lists, RenderStats& st) {
        const Rect r = cam.rect;
        const float rx0 = std::clamp(r.x, 0.0f, 1.0f), ry0 = std::clamp(r.y, 0.0f, 1.0f);
        const float rx1 = std::clamp(r.x + r.width, 0.0f, 1.0f), ry1 = std::clamp(r.y + r.height, 0.0f, 1.0f);
        // Both edges are rounded and the size is their difference, so neighbouring cameras meet
        // without a gap or overlap. On 101 pixels, halves split at 50.5, rounded to 51, and get 51
        // and 50 pixels.
        const int vx = static_cast<int>(std::lround(rx0 * tw)), vy = static_cast<int>(std::lround(ry0 * th));
        const int vw = static_cast<int>(std::lround(rx1 * tw)) - vx, vh = static_cast<int>(std::lround(ry1 * th)) - vy;
        if (vw <= 0 || vh <= 0) return;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(vx, vy, vw, vh);
        // The viewport does not limit glClear; the scissor box does, and keeps this camera from
        // wiping its neighbours' parts.
        glEnable(GL_SCISSOR_TEST);
        glScissor(vx, vy, vw, vh);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        switch (cam.clearFlags) {
            // A skybox is cleared with the plain background colour, just like SolidColor.
            case CameraClearFlags::Skybox:
            case CameraClearFlags::SolidColor: {
                const Color b = cam.backgroundColor;
                glClearColor(b.r, b.g, b.b, b.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            }
            // Keeps the colours already there but forgets their depth, so this camera draws on top
            // of earlier ones.
            case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
            case CameraClearFlags::Nothing: break;
        }

        const Matrix4x4 viewProj = cam.projectionMatrix() * cam.worldToCameraMatrix();
        const Vector3 camPos = cam.transform()->position();
        const Vector3 camFwd = cam.transform()->forward();
        // Depth is measured along the view direction, not as a straight distance, so things on a
        // plane facing the camera get equal depth.
        auto depthOf = [&](Vector3 p) { return Vector3::Dot(p - camPos, camFwd); };

        std::vector<Item> opaque, blended;
        for (MeshRenderer* m : lists.meshes) {
            if (!cam.SeesLayer(m->gameObject()->layer())) continue;
            // Out of view: skipped here, so the driver does not transform and clip it away vertex by vertex.
            // Shells are pushed outside their mesh's bounds, so they are always handed on.
            auto data = Meshes::Get(m->mesh);
            if (!data) continue;
            const Matrix4x4& model = m->transform()->localToWorldMatrix();
            if (m->inflate == 0.0f && OutsideView(viewProj * model, data->boundsMin, data->boundsMax)) {
                ++st.culled;
                continue;
            }
            // Sorting goes by the object's position, not by its nearest point, so large
            // translucent meshes that overlap are ordered by their origins.
            const Vector3 centre = m->transform()->position();
            (m->IsTranslucent() ? blended : opaque)
                .push_back({Item::Mesh, m, depthOf(centre), m->sortingOrder,
                            MeshToDraw(*m, std::move(data), model, viewProj, cam, vh)});
        }
        for (ParticleSystem* p : lists.particles)
            if (cam.SeesLayer(p->gameObject()->layer()))
                blended.push_back({Item::Particles, p, depthOf(p->transform()->position()), 0});
        for (LineRenderer* l : lists.lines)
            if (cam.SeesLayer(l->gameObject()->layer())) {
                // The whole line is sorted by its first point, taken to world space where needed.
                Vector3 p = l->GetPosition(0);
                if (!l->useWorldSpace) p = l->transform()->TransformPoint(p);
                blended.push_back({Item::Line, l, depthOf(p), 0});
            }
        // Opaque meshes go near to far, so the depth test can reject hidden pixels before they are
        // shaded. Their order does not affect the look, so the sort need not be stable.
        std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) { return a.depth < b.depth; });
        // Blended things go by order first, then far to near, because each is mixed over what lies
        // behind it. Depths 9 and 4 in order 0 and depth 20 in order 1 are drawn as 9, 4, 20. Ties
        // keep the gathered sequence of meshes, particles and lines, so they do not flicker
        // between frames.
        std::stable_sort(blended.begin(), blended.end(), [](const Item& a, const Item& b) {
            if (a.order != b.order) return a.order < b.order;
            return a.depth > b.depth;
        });

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CW);  // our meshes wind clockwise seen from outside (left-handed world)
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        BeginMeshes(viewProj);
        for (const Item& it : opaque) DrawMesh(*static_cast<MeshRenderer*>(it.c), it.mesh, false, st);

        glEnable(GL_BLEND);
        // Alpha gets its own factors so that coverage adds up in a target with transparency: 0.5
        // over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Blended things are still tested against opaque depth but write none, so one does not cut
        // out another drawn after it.
        glDepthMask(GL_FALSE);
        // Tells which pipeline is set up, meshes or the sprite batch. The switch is made only when
        // the kind changes, so runs of particles and lines share one batch.
        bool meshMode = true;
        for (const Item& it : blended) {
            if (it.kind == Item::Mesh) {
                if (!meshMode) {
                    // Queued quads have to be drawn before the next mesh, or they would land on
                    // top of it and break the far-to-near order.
                    mGpu.batch.Flush();
                    BeginMeshes(viewProj);
                    glEnable(GL_CULL_FACE);
                    meshMode = true;
                }
                DrawMesh(*static_cast<MeshRenderer*>(it.c), it.mesh, true, st);
                continue;
            }
            if (meshMode) {
                glDisable(GL_CULL_FACE);
                mGpu.batch.Begin(mGpu.spriteProgram, viewProj);
                meshMode = false;
            }
            if (it.kind == Item::Particles) DrawParticles(*static_cast<ParticleSystem*>(it.c), cam, st);
            else DrawLine(*static_cast<LineRenderer*>(it.c), cam, st);
        }
        // Draws the last quads before the state changes for the canvases.
        mGpu.batch.Flush();

        // Canvases this camera owns or sees, over its scene (depth-tested, not depth-writing).
        glDisable(GL_CULL_FACE);
        // The batch is started only at the first canvas that passes the tests below.
        bool begun = false;
        for (Canvas* c : Canvas::SortedCanvases()) {
            // The root canvas decides how a nested one is shown, while the layer test uses the
            // nested canvas's own object.
            const Canvas* root = c->rootCanvas();
            float scale = 1.0f;
            if (root->renderMode() == RenderMode::ScreenSpaceCamera) {
                if (root->worldCamera() != static_cast<IUICamera*>(&cam)) continue;
                if (!cam.SeesLayer(c->gameObject()->layer())) continue;
                scale = root->scaleFactor();
            } else if (root->renderMode() == RenderMode::WorldSpace) {
                if (!cam.SeesLayer(c->gameObject()->layer())) continue;
                scale = WorldCanvasPixelScale(*c, cam);
            } else {
                continue;
            }
            if (!begun) {
                mGpu.batch.Begin(mGpu.spriteProgram, viewProj);
                begun = true;
            }
            st.graphics += mUI.DrawCanvas(mGpu, mText, *c, scale);
        }
        mGpu.batch.Flush();
        // Depth writing was off since the blended pass; left that way, the next depth clear would
        // have no effect.
        glDepthMask(GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
    }

    // Roughly how many screen pixels one canvas unit covers, for glyph resolution.
    float WorldCanvasPixelScale(const Canvas& c, const Camera& cam) {
        const Transform* t = c.transform();
        const Vector3 p = t->position();
        // `q` lies one canvas unit to the right of the canvas's position, so the distance between
        // the two on screen is the pixels per unit.
        const Vector3 q = p + t->right() * t->lossyScale().x;
        const Vector3 a = cam.WorldToScreenPoint(p), b = cam.WorldToScreenPoint(q);
        // A point behind the camera has no meaningful screen position, so a neutral scale is used.
        if (a.z <= 0 || b.z <= 0) return 1.0f;
        const float s = Vector2::Distance({a.x, a.y}, {b.x, b.y});
        // The limits keep glyphs from becoming unreadably small or needlessly large: 20 pixels per
        // unit still gives 8.
        return std::clamp(s, 0.25f, 8.0f);
    }

    void DrawOverlays(const Target& screen, RenderStats& st) {
        glBindFramebuffer(GL_FRAMEBUFFER, screen.fbo);
        glViewport(0, 0, screen.w, screen.h);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Overlay canvases live in screen pixels.
        const Matrix4x4 ortho = Matrix4x4::Ortho(0, static_cast<float>(Screen::width()), 0,
                                                 static_cast<float>(Screen::height()), -100000.0f, 100000.0f);
        bool begun = false;
        for (Canvas* c : Canvas::SortedCanvases()) {
            const Canvas* root = c->rootCanvas();
            // A camera canvas without a camera is drawn as an overlay; DrawCameraInto skips it,
            // since no camera matches.
            const bool overlay = root->renderMode() == RenderMode::ScreenSpaceOverlay ||
                                 (root->renderMode() == RenderMode::ScreenSpaceCamera && !root->worldCamera());
            if (!overlay) continue;
            if (!begun) {
                mGpu.batch.Begin(mGpu.spriteProgram, ortho);
                begun = true;
            }
            st.graphics += mUI.DrawCanvas(mGpu, mText, *c, root->scaleFactor());
        }
        mGpu.batch.Flush();
        glEnable(GL_DEPTH_TEST);
    }

    // Starts the meshes of one pass: the frame's uniforms, uploaded to each mesh program as it is first used.
    void BeginMeshes(const Matrix4x4& viewProj) {
        MeshFrame& f = mMeshFrame;
        f.viewProj = viewProj;
        // Direction used when there is no main light. The light's colour is then black, so such a
        // scene is lit by the ambient colour and emission alone.
        Vector3 dir{0.3f, -1.0f, 0.5f};
        f.lightColor = Color{0, 0, 0, 1};
        if (Light* l = Light::Main()) {
            dir = l->transform()->forward();
            f.lightColor = Color(l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1);
        }
        f.lightDir = dir.Normalized();
        f.ambient = RenderSettings::ambientLight();
        // A new serial makes each program's uploaded values stale, even when the camera is the
        // same as before.
        ++f.serial;
        // The sprite batch may have bound its own program since the last mesh, so the remembered
        // one is forgotten and bound anew.
        mCurrentMeshProgram = 0;
        UseMeshProgram(mGpu.meshProgram, 0);
    }

    // Binds a mesh program and gives it the pass's shared values. Binding and uploading are
    // tracked apart: uniforms stay with their program while another is bound, so switching back
    // and forth within a pass binds again but does not upload again. `slot` must match the
    // program: 0 plain, 1 shell, 2 flat.
    void UseMeshProgram(const MeshProgram& p, int slot) {
        if (mCurrentMeshProgram != p.id) {
            glUseProgram(p.id);
            mCurrentMeshProgram = p.id;
        }
        if (mUploadedFrame[slot] == mMeshFrame.serial) return;
        mUploadedFrame[slot] = mMeshFrame.serial;
        const MeshFrame& f = mMeshFrame;
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, f.viewProj.m);
        glUniform3f(p.lightDir, f.lightDir.x, f.lightDir.y, f.lightDir.z);
        glUniform3f(p.lightColor, f.lightColor.r, f.lightColor.g, f.lightColor.b);
        glUniform3f(p.ambient, f.ambient.r, f.ambient.g, f.ambient.b);
    }

    void DrawMesh(MeshRenderer& mr, const std::shared_ptr<const MeshData>& mesh, bool blended, RenderStats& st) {
        const GpuMesh* g = mGpu.Mesh(mesh);
        if (!g) return;
        const Matrix4x4& model = mr.transform()->localToWorldMatrix();
        float nm[9];
        if (!NormalMatrix(model, nm)) return;  // scaled to nothing
        const MeshProgram* shell = mr.inflate != 0.0f ? mGpu.ShellProgram() : nullptr;
        // A shell without its program is left out; drawn by the plain program it would not be the
        // outline it is meant to be.
        if (mr.inflate != 0.0f && !shell) return;
        // Flat meshes have a program of their own; if that one does not exist (id 0), the plain
        // program draws them.
        const bool flat = !shell && g->flat && mGpu.flatProgram.id;
        const MeshProgram& p = shell ? *shell : flat ? mGpu.flatProgram : mGpu.meshProgram;
        UseMeshProgram(p, shell ? 1 : flat ? 2 : 0);
        glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
        glUniformMatrix3fv(p.normalMat, 1, GL_FALSE, nm);
        glUniform1f(p.inflate, mr.inflate);
        glUniform4f(p.color, mr.color.r, mr.color.g, mr.color.b, mr.color.a);
        glUniform3f(p.emission, mr.emission.r, mr.emission.g, mr.emission.b);
        glUniform1i(p.unlit, mr.unlit ? 1 : 0);
        glBindVertexArray(g->vao);
        // The flat program cannot ask a fragment which way its triangle faces; the culled side tells.
        auto facing = [&](float f) {
            if (flat) glUniform1f(p.facing, f);
        };
        // Culling front faces leaves those turned away from the camera, so just the inside of the
        // mesh shows.
        if (mr.backFaces) {
            glCullFace(GL_FRONT);
            facing(-1.0f);
            glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
            ++mDrawCalls;
            st.meshTriangles += g->indexCount / 3;
        } else if (blended) {
            // Inside first, then the near side: a convex ghost reads as a solid glassy shape.
            glCullFace(GL_FRONT);
            facing(-1.0f);
            glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
            glCullFace(GL_BACK);
            facing(1.0f);
            glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
            mDrawCalls += 2;
            // Both passes count, so a translucent mesh of 12 triangles adds 24.
            st.meshTriangles += 2 * (g->indexCount / 3);
        } else {
            glCullFace(GL_BACK);
            facing(1.0f);
            glDrawElements(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr);
            ++mDrawCalls;
            st.meshTriangles += g->indexCount / 3;
        }
        glBindVertexArray(0);
        ++st.meshes;
        if (blended) ++st.translucent;
    }

    // Draws each particle as a square facing the camera, spread along the camera's right and up
    // directions. Only the position goes through the simulation matrix; the size is used as
    // CurrentSize gives it.
    void DrawParticles(ParticleSystem& ps, const Camera& cam, RenderStats& st) {
        SpriteBatch& b = mGpu.batch;
        b.SetTexture(mGpu.ParticleTexture());
        const Matrix4x4 toWorld = ps.SimulationToWorld();
        const Vector3 right = cam.transform()->right(), up = cam.transform()->up();
        for (const Particle& p : ps.particles()) {
            const float h = ps.CurrentSize(p) * 0.5f;
            // Particles without size or opacity would leave no mark, so they are neither queued
            // nor counted.
            if (h <= 0) continue;
            const Color c = ps.CurrentColor(p);
            if (c.a <= 0) continue;
            const Vector3 w = toWorld.MultiplyPoint3x4(p.position);
            const Vector3 rx = right * h, uy = up * h;
            auto v = [&](Vector3 q, float u, float vv) { return SpriteVertex{q.x, q.y, q.z, u, vv, c.r, c.g, c.b, c.a}; };
            b.Quad(v(w - rx - uy, 0, 0), v(w + rx - uy, 1, 0), v(w + rx + uy, 1, 1), v(w - rx + uy, 0, 1));
            ++st.particles;
        }
    }

    // Draws the line as a flat ribbon turned towards the camera, with one quad per segment.
    void DrawLine(LineRenderer& line, const Camera& cam, RenderStats& st) {
        std::vector<Vector3> pts = line.GetPositions();
        if (!line.useWorldSpace)
            for (Vector3& p : pts) p = line.transform()->TransformPoint(p);
        const std::size_t n = pts.size();
        if (n < 2) return;
        std::vector<float> along(n, 0.0f);
        // Length covered up to each point, so the width changes evenly with distance, however
        // unevenly the points are spaced.
        for (std::size_t i = 1; i < n; ++i) along[i] = along[i - 1] + Vector3::Distance(pts[i - 1], pts[i]);
        // When all points coincide the length is 0; dividing by 1 instead keeps NaN out of the
        // widths.
        const float total = along.back() > 0 ? along.back() : 1.0f;
        const Vector3 camPos = cam.transform()->position(), camFwd = cam.transform()->forward();
        const Color c = line.color;
        // Half-width offset at a point, at right angles to both the line and the view. The line's
        // direction is taken from neighbour to neighbour, which halves the bend at a corner; the
        // ends of an open line use their one neighbour.
        auto side = [&](std::size_t i) {
            Vector3 prev = i > 0 ? pts[i - 1] : (line.loop ? pts[n - 1] : pts[i]);
            Vector3 next = i + 1 < n ? pts[i + 1] : (line.loop ? pts[0] : pts[i]);
            Vector3 t = (next - prev).Normalized();
            Vector3 view = cam.isOrthographic ? camFwd : (pts[i] - camPos).Normalized();
            Vector3 s = Vector3::Cross(t, view).Normalized();
            // From 0.2 to 0.1, a point halfway along is 0.15 wide, 0.075 to each side.
            const float w = line.startWidth + (line.endWidth - line.startWidth) * (along[i] / total);
            return s * (w * 0.5f);
        };
        // One offset per point, shared by the two quads that meet there, so the ribbon has no
        // cracks at its joints.
        std::vector<Vector3> sides(n);
        for (std::size_t i = 0; i < n; ++i) sides[i] = side(i);
        SpriteBatch& b = mGpu.batch;
        // A plain white texture, read at its centre, lets the vertex colour through unchanged.
        b.SetTexture(mGpu.White());
        auto v = [&](Vector3 q) { return SpriteVertex{q.x, q.y, q.z, 0.5f, 0.5f, c.r, c.g, c.b, c.a}; };
        // A loop has one more segment, back to the start: with 4 points it draws 4 quads, the last
        // from point 3 to point 0, and an open line draws 3.
        const std::size_t segs = line.loop ? n : n - 1;
        for (std::size_t i = 0; i < segs; ++i) {
            std::size_t j = (i + 1) % n;
            b.Quad(v(pts[i] - sides[i]), v(pts[j] - sides[j]), v(pts[j] + sides[j]), v(pts[i] + sides[i]));
        }
        ++st.lines;
    }

    // Needs the context that owns the objects to be current, as it is when the release listener
    // calls this. A second call does nothing. Afterwards Ready sets everything up again, and
    // ReadScreen refuses until a new frame is drawn.
    void ReleaseGpu() {
        if (!mGpuReady) return;
        mText.ReleaseGpu();
        mGpu.Release();
        mGpuReady = false;
        mProgramsRefused = false;
        mGpuGeneration = 0;
        mLastScreen = Target{};
    }

    struct MeshFrame {
        Matrix4x4 viewProj;
        Vector3 lightDir;
        Color lightColor, ambient;
        std::uint64_t serial = 0;
    };
    MeshFrame mMeshFrame;
    // Not reset when the GPU side is released: the serial only grows, so newly made programs are
    // still seen as stale and get their values.
    std::uint64_t mUploadedFrame[3] = {0, 0, 0};  // per mesh program (plain, shell, flat): the frame serial it holds
    GLuint mCurrentMeshProgram = 0;
    bool mInstalled = false;
    bool mGpuReady = false;
    bool mProgramsRefused = false;  // the driver refused the programs in this context
    std::uint64_t mGpuGeneration = 0;
    std::uint64_t mFramesDrawn = 0;
    int mDrawCalls = 0;
    Target mLastScreen;
    Gpu mGpu;
    TextRenderer mText;
    UIRenderer mUI;
};

}  // namespace

// Installs the system if needed, since without its step the consumer would not be called. It gets
// the picture after the next drawn frame, or null if drawing or reading failed or the world was
// reset first.
void QueueFrameCapture(std::function<void(const PixelImage*)> consumer) {
    RenderSystem& s = RenderSystem::Get();
    s.Install();
    s.mPending.push_back(std::move(consumer));
}

int PendingFrameCaptures() { return static_cast<int>(RenderSystem::Get().mPending.size()); }

}  // namespace render

void Renderer::Install() { render::RenderSystem::Get().Install(); }
void Renderer::SetDrawEveryFrame(bool on) {
    Install();
    render::RenderSystem::Get().drawEveryFrame = on;
}
bool Renderer::drawEveryFrame() { return render::RenderSystem::Get().drawEveryFrame; }
// Draws at once and leaves the queued captures alone; these are served by the system's own step.
bool Renderer::DrawScreen() { return render::RenderSystem::Get().DrawScreen(); }
bool Renderer::ReadScreen(PixelImage& out) { return render::RenderSystem::Get().ReadScreen(out); }
bool Renderer::DrawCamera(Camera& camera, RenderTexture& target) {
    return render::RenderSystem::Get().DrawCameraNow(camera, target);
}
void Renderer::Finish() { render::RenderSystem::Get().Finish(); }
RenderStats Renderer::lastStats() { return render::RenderSystem::Get().stats; }
// More than a query: the first call may create the context and link the programs.
bool Renderer::available() { return render::RenderSystem::Get().ProgramsReady(); }

}  // namespace eng
