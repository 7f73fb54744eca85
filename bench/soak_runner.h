// Headless runs of the real game for the long-run checks: start-up as the executable does it, the autoplay
// finger, and a watch over every table that sees stalls and parts lying where the player cannot reach.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/GameApplication.h"
#include "framework/LoadingScene.h"
#include "match/Autoplay.h"
#include "match/GameManager.h"
#include "match/GameScene.h"
#include "match/MatchTranscript.h"
#include "match/PartReach.h"
#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/tween/Tween.h"

namespace soak {

constexpr double kDt = 1.0 / 60.0;

/// The five window shapes the game supports.
struct Shape {
    int width, height;
};
inline const Shape kShapes[] = {{540, 960}, {1080, 1920}, {960, 540}, {1920, 1080}, {800, 800}};

/// A private data folder (removed by the caller when it wants).
inline std::string TempDir(const std::string& tag) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/" + tag + "-XXXXXX";
    char* p = mkdtemp(pattern.data());
    return p ? std::string(p) : std::filesystem::temp_directory_path().string();
}

/// Starts the game as the executable does (first scene "Launch", which goes on to the match), headless,
/// seeded, at a window shape and a stored level.
inline void Boot(std::uint32_t seed, Shape shape, int level, const std::string& dataDir) {
    eng::Log::SetConsoleLevel(eng::LogLevel::Error);
    eng::Paths::SetDataDir(dataDir);
    eng::StoredSettings::Reload();
    eng::StoredSettings::SetInt("CurLevel", level);
    eng::RandomSeam::UseSeed(seed);
    eng::Application::SetHeadless(true);
    eng::Screen::SetSize(shape.width, shape.height);
    eng::World::Get().Reset();
    GameManager::ResetState();
    GameApplication::ResetState();
    LoadingScene::ResetState();
    eng::Input::Install();
    eng::Input::Reset();
    eng::SceneManager::LoadScene(eng::SceneManager::SceneExists("Launch") ? "Launch" : "GameScene");
}

/// Looks at every table once a frame.
///  - A stall: a table whose heap still holds a part its mould needs (or a lost one waiting for its copy)
///    and whose mould took no part and completed nothing for `stallSeconds` of game time (guide and match).
///  - A part out of reach: a loose part of a resting heap, lying still (under 0.3 m/s) for more than
///    `restSeconds` with its centre outside the camera's picture (no margin) or not over its own table.
///    Each part counts once.
class TableWatch {
public:
    explicit TableWatch(double stallSeconds, double restSeconds = 3.0)
        : mStallSeconds(stallSeconds), mRestSeconds(restSeconds) {}

    int stalls = 0;
    int outOfView = 0;
    /// Stalls that were still on when the run ended: the table never went on.
    int Locked() const {
        int n = 0;
        for (const auto& [g, s] : mTables) n += s.stalled;
        return n;
    }
    int offTable = 0;
    std::vector<std::string> notes;  ///< one line per finding

    void Step(GameScene* scene, const std::string& runName) {
        if (!scene) return;
        if (scene->GetInstanceID() != mScene) {
            mScene = scene->GetInstanceID();
            mTables.clear();
        }
        GameManager* gm = eng::FindObjectOfType<GameManager>();
        if (!gm || gm->curGameState == GameState::End) return;
        const double now = eng::Time::timeAsDouble();
        const TableController* tables[] = {scene->playerTableController.Get(), scene->npcATableController.Get(),
                                           scene->npcBTableController.Get()};
        for (int g = 0; g < 3; ++g) {
            const TableController* t = tables[g];
            if (!t || !t->poolController || !t->mouldController) continue;
            StepTable(g, *t, scene, now, runName);
        }
    }

private:
    struct Signature {
        std::size_t parts = 0;
        std::int32_t score = 0;
        const void* record = nullptr;
        const void* root = nullptr;
        bool operator==(const Signature&) const = default;
    };
    struct TableState {
        Signature signature;
        double lastProgress = 0;
        bool stalled = false;
    };

    void StepTable(int g, const TableController& t, GameScene* scene, double now, const std::string& runName) {
        PartPoolController* pool = t.poolController.Get();
        MouldController* mould = t.mouldController.Get();
        const bool guide = t._inGuideTable;
        if (g != 0 && guide) return;
        // Progress: the mould took a part, completed, or was rebuilt.
        const Signature sig{mould->list_part.size(), scene->scoreDic.Get(g), mould->mouldTemplate.get(),
                            mould->_partParentTrans.Get()};
        TableState& s = mTables[g];
        if (s.signature != sig || s.lastProgress == 0) {
            if (s.stalled)
                notes.push_back(runName + ": table " + std::to_string(g) + " went on after " +
                                std::to_string(static_cast<int>(now - s.lastProgress)) + " s");
            s.signature = sig;
            s.lastProgress = now;
            s.stalled = false;
        }
        std::size_t needed = pool->PendingReplacements();
        for (const auto& r : pool->list_correct_part) needed += r && !r->isSet;
        if (needed == 0) {
            s.lastProgress = now;
        } else if (!s.stalled && now - s.lastProgress > mStallSeconds) {
            s.stalled = true;
            ++stalls;
            notes.push_back(runName + ": stall on table " + std::to_string(g) + (guide ? " (guide)" : "") + " at " +
                            std::to_string(now) + " s, " + std::to_string(needed) + " needed parts " + Describe(*pool) +
                            (t.inSetting ? ", table busy moving a part" : "") + (t.inInit ? ", table setting up" : ""));
        }

        eng::Transform* heap = pool->_partParentTrans.Get();
        if (!heap || std::abs(heap->localPosition().x) > 1e-3f || eng::Tweens::IsTweeningTarget(heap)) return;
        eng::Camera* cam = eng::Camera::main();
        for (auto* list : {&pool->list_correct_part, &pool->list_other_part})
            for (const auto& r : *list) {
                MouldPart* part = r.Get();
                if (!part || part->isSet) continue;
                auto* rb = part->GetComponent<eng::Rigidbody>();
                const std::uint64_t id = part->GetInstanceID();
                if (!rb || rb->isKinematic() || rb->velocity().Magnitude() >= 0.3f) {
                    mStillSince.erase(id);
                    continue;
                }
                const eng::Vector3 c = PartReach::CentreOf(part);
                const bool seen = PartReach::Seen(cam, c, 0.0f);
                const bool onTable = PartReach::DropSafe(*pool, c, 0.0f);
                if (seen && onTable) {
                    mStillSince.erase(id);
                    continue;
                }
                auto [it, fresh] = mStillSince.emplace(id, now);
                if (fresh || now - it->second < mRestSeconds || mCounted.count(id)) continue;
                mCounted.insert(id);
                (seen ? offTable : outOfView) += 1;
                const eng::Vector3 local = pool->transform()->InverseTransformPoint(c);
                notes.push_back(runName + ": " + part->GetName() + " of table " + std::to_string(g) + " lies " +
                                (seen ? "off its table" : "out of view") + " at " + std::to_string(now) +
                                " s, heap x " + std::to_string(local.x) + " y " + std::to_string(local.y));
            }
    }

    static std::string Describe(PartPoolController& pool) {
        std::string out = "[";
        eng::Camera* cam = eng::Camera::main();
        for (const auto& r : pool.list_correct_part) {
            if (!r) continue;
            const eng::Vector3 c = PartReach::CentreOf(r.Get());
            auto* rb = r->GetComponent<eng::Rigidbody>();
            const eng::Vector3 local = pool.transform()->InverseTransformPoint(c);
            char where[96];
            std::snprintf(where, sizeof where, " at heap (%.2f, %.2f, %.2f)", local.x, local.y, local.z);
            out += " " + r->GetName() + where + (PartReach::Seen(cam, c, 0.0f) ? "" : " unseen") +
                   (PartReach::Covered(cam, r.Get()) ? " covered" : "") +
                   (rb && rb->isKinematic() ? " kinematic" : "") +
                   (eng::Tweens::IsTweeningTarget(r->transform()) ? " moving" : "");
        }
        return out + " ]";
    }

    double mStallSeconds;
    double mRestSeconds;
    std::uint64_t mScene = 0;
    std::map<int, TableState> mTables;
    std::map<std::uint64_t, double> mStillSince;
    std::set<std::uint64_t> mCounted;
};

}  // namespace soak
