// The autoplay finger: think, reach for a part a touch would find, drag it over the own mould, let go; tap
// "next". Profiles set how long each step takes and how often the finger errs.
#include "match/Autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "match/FinishUI.h"
#include "match/GameManager.h"
#include "match/GameScene.h"
#include "match/InputController.h"
#include "match/MatchLayers.h"
#include "match/MatchTranscript.h"
#include "match/MouldController.h"
#include "match/PartPoolController.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/tween/Tween.h"
#include "platform/ui/RectTransform.h"

using namespace eng;

namespace {
constexpr float kRestingSpeed = 0.5f;    // m/s: faster parts are still falling or sliding
constexpr double kStuckSeconds = 30.0;   // a table scoring nothing this long with parts on its heap is stuck
constexpr double kLandingSeconds = 2.0;  // longer than any part takes from the release into its slot
constexpr float kFrameRate = 60.0f;      // the headless host's fixed frame rate

Vector3 CentreOf(MouldPart* part) {
    auto* c = part->GetComponent<Collider>();
    return c ? c->bounds().center : part->transform()->position();
}

bool OnScreen(Vector3 s) {
    return s.z > 0 && s.x >= 0 && s.y >= 0 && s.x < static_cast<float>(Screen::width()) &&
           s.y < static_cast<float>(Screen::height());
}

bool Resting(MouldPart* part) {
    if (auto* rb = part->GetComponent<Rigidbody>())
        if (!rb->isKinematic() && rb->velocity().Magnitude() > kRestingSpeed) return false;
    return true;
}

bool Loose(MouldPart* part) { return part && !part->isSet && part->groupId == 0; }

/// The part a touch at screen point `s` finds, or nullptr.
MouldPart* TouchedAt(Camera* cam, Vector2 s) {
    RaycastHit hit;
    if (!Physics::Raycast(cam->ScreenPointToRay(Vector3(s.x, s.y, 0)), hit, 1000.0f,
                          MatchLayers::MouldPart()))
        return nullptr;
    return hit.gameObject() ? hit.gameObject()->GetComponent<MouldPart>() : nullptr;
}

/// Where a touch finds `part`: its centre when that shows, else the first point of a grid over its picture
/// (kept inside the screen) that does, as a person touches the visible end of a part half off the edge.
bool TouchPoint(Camera* cam, MouldPart* part, Vector2& out) {
    if (!cam || !part) return false;
    const Vector3 c = cam->WorldToScreenPoint(CentreOf(part));
    if (OnScreen(c) && TouchedAt(cam, Vector2(c.x, c.y)) == part) {
        out = Vector2(c.x, c.y);
        return true;
    }
    auto* col = part->GetComponent<Collider>();
    if (!col || c.z <= 0) return false;
    const Bounds b = col->bounds();
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int i = 0; i < 8; ++i) {
        const Vector3 w(i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y, i & 4 ? b.max().z : b.min().z);
        const Vector3 s = cam->WorldToScreenPoint(w);
        lo[0] = std::min(lo[0], s.x), hi[0] = std::max(hi[0], s.x);
        lo[1] = std::min(lo[1], s.y), hi[1] = std::max(hi[1], s.y);
    }
    const float w = static_cast<float>(Screen::width()) - 2.0f, h = static_cast<float>(Screen::height()) - 2.0f;
    for (float fy : {0.5f, 0.3f, 0.7f, 0.15f, 0.85f})
        for (float fx : {0.5f, 0.3f, 0.7f, 0.15f, 0.85f}) {
            const Vector2 p(std::clamp(lo[0] + (hi[0] - lo[0]) * fx, 2.0f, w),
                            std::clamp(lo[1] + (hi[1] - lo[1]) * fy, 2.0f, h));
            if (TouchedAt(cam, p) == part) {
                out = p;
                return true;
            }
        }
    return false;
}

bool OverMould(Camera* cam, Vector2 s) {
    // The game's own test, slop included: a release that close to a drop area counts as over it.
    if (auto* input = FindObjectOfType<InputController>()) return input->MouldNear(cam, s) != nullptr;
    RaycastHit hit;
    return Physics::Raycast(cam->ScreenPointToRay(Vector3(s.x, s.y, 0)), hit, 1000.0f,
                            MatchLayers::CheckArea());
}

/// The smaller side, in pixels, of the screen rectangle around a world box: the target width of Fitts' law.
float ScreenSize(Camera* cam, const Bounds& b) {
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int i = 0; i < 8; ++i) {
        const Vector3 c(i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y, i & 4 ? b.max().z : b.min().z);
        const Vector3 s = cam->WorldToScreenPoint(c);
        lo[0] = std::min(lo[0], s.x), hi[0] = std::max(hi[0], s.x);
        lo[1] = std::min(lo[1], s.y), hi[1] = std::max(hi[1], s.y);
    }
    return std::max(1.0f, std::min(hi[0] - lo[0], hi[1] - lo[1]));
}

float ScreenSizeOf(Camera* cam, GameObject* go) {
    auto* c = go ? go->GetComponent<Collider>() : nullptr;
    return c ? ScreenSize(cam, c->bounds()) : 40.0f;
}

struct Range {
    const char* key;
    float AutoplayProfile::*field;
    float lo, hi;
};
// Upper bounds keep a typo from freezing the finger for minutes; chances of 1 would never place a part.
constexpr Range kRanges[] = {
    {"reaction", &AutoplayProfile::reactionSeconds, 0.0f, 10.0f},
    {"spread", &AutoplayProfile::reactionSpread, 0.0f, 1.0f},
    {"point-a", &AutoplayProfile::pointA, 0.0f, 5.0f},
    {"point-b", &AutoplayProfile::pointB, 0.0f, 5.0f},
    {"drag-a", &AutoplayProfile::dragA, 0.0f, 5.0f},
    {"drag-b", &AutoplayProfile::dragB, 0.0f, 5.0f},
    {"wrong", &AutoplayProfile::wrongChance, 0.0f, 0.9f},
    {"miss", &AutoplayProfile::missChance, 0.0f, 0.9f},
    {"pause", &AutoplayProfile::pauseSeconds, 0.0f, 10.0f},
};

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

/// A person's finger: the values of the named human profiles, one row each.
struct HumanFinger {
    const char* name;
    float reaction, spread, pointA, pointB, dragA, dragB, wrong, miss, pause, results;
};
constexpr HumanFinger kHumans[] = {
    // A person playing on a phone. Fitts figures for the finger on a phone's touch screen: a throughput
    // of about 7 bits/s when tapping (b = 0.14 s/bit); dragging is slower and less accurate than
    // pointing, so the drag gets a larger intercept and slope. The think time before each pick is a
    // visual search among the heap (about a second); a miss rate of 4 % is the nominal error rate
    // of aimed movements at the usual speed-accuracy trade-off.
    {"casual", 0.9f, 0.35f, 0.1f, 0.14f, 0.2f, 0.19f, 0.1f, 0.04f, 0.15f, 3.0f},
    // Someone new to the game: slow to spot the right part, often takes a wrong one, drags with care.
    {"novice", 1.6f, 0.5f, 0.15f, 0.2f, 0.3f, 0.28f, 0.25f, 0.1f, 0.25f, 4.0f},
};
}  // namespace

// ------------------------------------------------------------------------------------------ profiles

std::optional<AutoplayProfile> AutoplayProfile::Named(const std::string& name) {
    AutoplayProfile p;
    if (name == "expert") return p;  // the defaults: no thinking, a fixed 0.4 s drag, never wrong
    for (const HumanFinger& h : kHumans) {
        if (name != h.name) continue;
        p.name = h.name;
        p.reactionSeconds = h.reaction;
        p.reactionSpread = h.spread;
        p.pointA = h.pointA;
        p.pointB = h.pointB;
        p.dragA = h.dragA;
        p.dragB = h.dragB;
        p.wrongChance = h.wrong;
        p.missChance = h.miss;
        p.pauseSeconds = h.pause;
        p.resultsSeconds = h.results;
        return p;
    }
    return std::nullopt;
}

std::string AutoplayProfile::Accepted() {
    std::string keys;
    for (const Range& r : kRanges) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s=%g..%g", keys.empty() ? "" : ", ", r.key, r.lo, r.hi);
        keys += buf;
    }
    return "expert, casual, novice, or NAME:key=value,... / key=value,... (on top of casual) with keys " + keys;
}

std::optional<AutoplayProfile> AutoplayProfile::Parse(const std::string& spec, std::string& error) {
    const std::string text = Trim(spec);
    std::string base = "casual", pairs;
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
        base = Trim(text.substr(0, colon));
        pairs = text.substr(colon + 1);
    } else if (text.find('=') != std::string::npos) {
        pairs = text;
    } else {
        base = text.empty() ? "expert" : text;
    }
    auto p = Named(base);
    if (!p) {
        error = "unknown autoplay profile \"" + base + "\" (accepted: " + Accepted() + ")";
        return std::nullopt;
    }
    if (!pairs.empty()) p->name = base + ":" + Trim(pairs);
    std::size_t at = 0;
    while (at <= pairs.size() && !Trim(pairs).empty()) {
        const auto comma = pairs.find(',', at);
        const std::string item = Trim(pairs.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        at = comma == std::string::npos ? pairs.size() + 1 : comma + 1;
        const auto eq = item.find('=');
        const std::string key = Trim(item.substr(0, eq));
        const Range* range = nullptr;
        for (const Range& r : kRanges)
            if (key == r.key) range = &r;
        if (eq == std::string::npos || !range) {
            error = "unknown autoplay setting \"" + item + "\" (accepted: " + Accepted() + ")";
            return std::nullopt;
        }
        const std::string value = Trim(item.substr(eq + 1));
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        const bool number = !value.empty() && *end == '\0' && std::isfinite(v);
        if (!number || v < range->lo || v > range->hi) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g..%g", range->lo, range->hi);
            error = "autoplay setting " + key + "=" + value + (number ? " is out of range, " : " is not a number, ") +
                    key + " takes " + buf + " (accepted: " + Accepted() + ")";
            return std::nullopt;
        }
        (*p).*(range->field) = static_cast<float>(v);
    }
    return p;
}

// ------------------------------------------------------------------------------------------ the finger

Autoplay::Autoplay() : Autoplay(Settings{}) {}

Autoplay::Autoplay(Settings settings) {
    mProfile.dragA = static_cast<float>(settings.dragFrames) / kFrameRate;
    mProfile.pauseSeconds = static_cast<float>(settings.pauseFrames) / kFrameRate;
    mProfile.settleSeconds = settings.settleSeconds;
    mProfile.resultsSeconds = settings.resultsSeconds;
}

Autoplay::Autoplay(AutoplayProfile profile, std::uint64_t seed) : mProfile(std::move(profile)) {
    mRng = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
}

double Autoplay::Unit() {
    // splitmix64: the same stream on every platform, unlike the standard distributions.
    std::uint64_t z = (mRng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

double Autoplay::Normal() {
    const double u = std::max(Unit(), 1e-12), v = Unit();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

float Autoplay::ThinkSeconds() {
    const float mean = mProfile.reactionSeconds;
    const float s = mProfile.reactionSpread;
    if (mean <= 0.0f) return 0.0f;
    if (s <= 0.0f) return mean;
    // Log-normal around the mean: think times are skewed, a few picks take much longer than most.
    return mean * static_cast<float>(std::exp(s * Normal() - 0.5 * s * s));
}

int Autoplay::Frames(float seconds) { return std::max(1, static_cast<int>(std::lround(seconds * kFrameRate))); }

float Autoplay::FittsSeconds(float a, float b, float d, float w) {
    if (b <= 0.0f) return a;
    return a + b * std::log2(std::max(0.0f, d) / std::max(1.0f, w) + 1.0f);
}

void Autoplay::Reset() {
    // A press left open by a scene change would keep the pointer held in the next scene.
    if (mPhase == Phase::Pressed || mPhase == Phase::Dragging || mPhase == Phase::Tapped)
        Input::FeedPointerUp(0, mFrom);
    mPhase = Phase::Idle;
    mPart.Reset();
    mFrame = 0;
    mHeapSince = -1.0;
    mIdleSince = -1.0;
    mResultsSince = -1.0;
    mHasLastRelease = false;
    for (Watch& w : mWatch) w = Watch{};
}

MouldPart* Autoplay::ChoosePart(GameScene& scene, Vector2* at) const {
    Camera* cam = Camera::main();
    TableController* table = scene.playerTableController.Get();
    if (!cam || !table || !table->poolController) return nullptr;
    Vector2 point;
    for (const auto& ref : table->poolController->list_correct_part) {
        MouldPart* part = ref.Get();
        if (Loose(part) && Resting(part) && TouchPoint(cam, part, point)) {
            if (at) *at = point;
            return part;
        }
    }
    return nullptr;
}

MouldPart* Autoplay::ChooseWrongPart(GameScene& scene, Vector2* at) {
    Camera* cam = Camera::main();
    TableController* table = scene.playerTableController.Get();
    if (!cam || !table || !table->poolController) return nullptr;
    std::vector<std::pair<MouldPart*, Vector2>> found;
    for (const auto& ref : table->poolController->list_other_part) {
        MouldPart* part = ref.Get();
        Vector2 point;
        if (Loose(part) && Resting(part) && TouchPoint(cam, part, point)) found.emplace_back(part, point);
    }
    if (found.empty()) return nullptr;
    const auto i = static_cast<std::size_t>(Unit() * static_cast<double>(found.size()));
    const auto& [part, point] = found[std::min(i, found.size() - 1)];
    if (at) *at = point;
    return part;
}

MouldPart* Autoplay::CoveringPart(GameScene& scene, Vector2& at) const {
    Camera* cam = Camera::main();
    TableController* table = scene.playerTableController.Get();
    if (!cam || !table || !table->poolController) return nullptr;
    for (const auto& ref : table->poolController->list_correct_part) {
        MouldPart* part = ref.Get();
        if (!Loose(part) || !Resting(part)) continue;
        const Vector3 s = cam->WorldToScreenPoint(CentreOf(part));
        if (!OnScreen(s)) continue;
        MouldPart* cover = TouchedAt(cam, Vector2(s.x, s.y));
        if (cover == part) return nullptr;  // a correct part is free: nothing to clear
        if (Loose(cover) && !cover->isCorrect && Resting(cover)) {
            at = Vector2(s.x, s.y);
            return cover;
        }
    }
    return nullptr;
}

bool Autoplay::TouchPointOf(MouldPart* part, Vector2& out) { return TouchPoint(Camera::main(), part, out); }

bool Autoplay::NextButtonPoint(GameScene& scene, Vector2& out) {
    if (!scene.finishUI || !scene.finishUI->nextBtnGo) return false;
    GameObject* btn = scene.finishUI->nextBtnGo.Get();
    if (!btn->activeInHierarchy()) return false;
    auto* rt = RectTransform::Of(btn);
    if (!rt) return false;
    // Overlay canvases lay out in screen pixels: the rectangle's world corners are its screen corners.
    auto corners = rt->GetWorldCorners();
    out = Vector2((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
    return true;
}

void Autoplay::Step() {
    // The scene object lives as long as its match: looked for again only once it is gone.
    if (!mScene) mScene = Ref<GameScene>(FindObjectOfType<GameScene>());
    GameScene* scene = mScene.Get();
    if (!scene) {
        if (mSceneId != 0) Reset();
        mSceneId = 0;
        return;
    }
    if (scene->GetInstanceID() != mSceneId) {
        Reset();
        mSceneId = scene->GetInstanceID();
    }
    GameManager* gm = GameManager::Instance();
    const bool ended = gm && gm->curGameState == GameState::End;
    if (gm && gm->curGameState == GameState::Play) WatchTables(*scene);
    // A drag under way when time runs out is finished: a correct part let go over the mould still counts.
    if (ended && (mPhase == Phase::Idle || mPhase == Phase::Reaching || mPhase == Phase::Tapped ||
                  mPhase == Phase::Waiting)) {
        if (mPhase == Phase::Reaching) mPhase = Phase::Idle;
        StepResults(*scene);
    } else {
        StepMatch(*scene);
    }
}

void Autoplay::WatchTables(GameScene& scene) {
    const Ref<TableController>* tables[3] = {&scene.playerTableController, &scene.npcATableController,
                                             &scene.npcBTableController};
    const double now = Time::timeAsDouble();
    for (int g = 0; g < 3; ++g) {
        Watch& w = mWatch[g];
        const std::int32_t score = scene.scoreDic.Get(g, 0);
        if (score != w.score || w.since < 0) {
            w = Watch{score, now, false};
            continue;
        }
        if (w.reported || now - w.since < kStuckSeconds) continue;
        TableController* table = tables[g]->Get();
        PartPoolController* pool = table ? table->poolController.Get() : nullptr;
        if (!pool) continue;
        int loose = 0, needed = 0;
        for (const auto& r : pool->list_correct_part)
            if (r && !r->isSet) ++loose, ++needed;
        for (const auto& r : pool->list_other_part)
            if (r && !r->isSet) ++loose;
        if (loose == 0) continue;
        // The last part of a mould on its way into its slot is no longer loose: its score is a moment away.
        if (needed == 0 && now - w.since < kStuckSeconds + kLandingSeconds) continue;
        w.reported = true;
        ++mStuckTables;
        MatchTranscript::Write("stuck: table " + std::to_string(g) + " (" + MatchTranscript::TableName(g) +
                               ") scored nothing for 30 s, heap holds " + std::to_string(loose) + " parts, " +
                               std::to_string(needed) + " of them needed");
    }
}

bool Autoplay::Choose(GameScene& scene) {
    Camera* cam = Camera::main();
    if (!cam) return false;
    MouldPart* part = nullptr;
    Vector2 at;
    mIntent = Intent::Place;
    // The choice already found where a touch takes the part (nothing moves in between).
    if (mWantWrong) {
        part = ChooseWrongPart(scene, &at);
        if (part) mIntent = Intent::Wrong;
    }
    if (!part) part = ChoosePart(scene, &at);
    if (!part) {
        part = CoveringPart(scene, at);
        if (!part) return false;
        mIntent = Intent::Aside;
    }
    mPart = Ref<MouldPart>(part);
    mFrom = at;
    return true;
}

void Autoplay::Press(GameScene& scene) {
    Camera* cam = Camera::main();
    TableController* table = scene.playerTableController.Get();
    MouldPart* part = mPart.Get();
    if (!cam || !table || !table->mouldController || !part) {
        mPhase = Phase::Idle;
        mIdleSince = -1.0;
        mPart.Reset();
        return;
    }
    GameObject* mould = table->mouldController->gameObject();
    const Vector3 to = cam->WorldToScreenPoint(table->mouldController->transform()->position());
    mTo = Vector2(to.x, to.y);
    const float mouldWidth = ScreenSizeOf(cam, mould);
    if (mIntent == Intent::Aside) {
        // Lift the cover sideways, toward the middle of the screen where the table is, well clear of the
        // part it hid and off the mould.
        const float w = static_cast<float>(Screen::width());
        const float dir = mFrom.x < w * 0.5f ? 1.0f : -1.0f;
        const float shift = std::max(2.5f * ScreenSizeOf(cam, part->gameObject()), 0.18f * w);
        mTo = Vector2(mFrom.x + dir * shift, mFrom.y);
        if (OverMould(cam, mTo)) mTo = Vector2(mFrom.x - dir * shift, mFrom.y);
        ++mAsides;
    } else if (mIntent == Intent::Place && mMiss) {
        // Let go short of the mould, on the table between the heap and the mould.
        bool missed = false;
        for (float t : {0.55f, 0.4f, 0.25f}) {
            const Vector2 p = mFrom + (mTo - mFrom) * t;
            if (!OverMould(cam, p)) {
                mTo = p;
                missed = true;
                break;
            }
        }
        if (missed) ++mMissedDrops;
    } else if (mIntent == Intent::Wrong) {
        ++mWrongPicks;
    }
    const float d = (mTo - mFrom).Magnitude();
    mDragFrames = Frames(FittsSeconds(mProfile.dragA, mProfile.dragB, d, mouldWidth));
    Input::FeedPointerMove(mFrom);
    Input::FeedPointerDown(0, mFrom);
    ++mPresses;
    mPhase = Phase::Pressed;
    mFrame = 0;
}

void Autoplay::StepMatch(GameScene& scene) {
    switch (mPhase) {
        case Phase::Idle: {
            TableController* table = scene.playerTableController.Get();
            PartPoolController* pool = table ? table->poolController.Get() : nullptr;
            Transform* heap = pool ? pool->_partParentTrans.Get() : nullptr;
            const bool arrived = heap && std::abs(heap->localPosition().x) < 1e-3f && !Tweens::IsTweeningTarget(heap);
            if (!arrived) {
                mHeapSince = -1.0;
                return;
            }
            const double now = Time::timeAsDouble();
            if (mHeapSince < 0) mHeapSince = now;
            if (now - mHeapSince < mProfile.settleSeconds) return;
            if (mIdleSince < 0) {
                // What this pick will be is decided when the finger starts looking (the expert draws nothing).
                mIdleSince = now;
                mWaitUntil = now + ThinkSeconds();
                mWantWrong = mProfile.wrongChance > 0.0f && Unit() < mProfile.wrongChance;
                mMiss = mProfile.missChance > 0.0f && Unit() < mProfile.missChance;
            }
            if (now < mWaitUntil - 1e-9) return;
            if (!table->mouldController || !Choose(scene)) return;
            Camera* cam = Camera::main();
            float reach = 0.0f;
            if (mProfile.pointB > 0.0f || mProfile.pointA > 0.0f) {
                const Vector2 start = mHasLastRelease
                                          ? mLastRelease
                                          : Vector2(static_cast<float>(Screen::width()) * 0.5f,
                                                    static_cast<float>(Screen::height()) * 0.5f);
                reach = FittsSeconds(mProfile.pointA, mProfile.pointB, (mFrom - start).Magnitude(),
                                     ScreenSizeOf(cam, mPart->gameObject()));
            }
            if (reach > 0.0f) {
                mWaitUntil = now + reach;
                mPhase = Phase::Reaching;
                return;
            }
            Press(scene);
            return;
        }
        case Phase::Reaching: {
            if (Time::timeAsDouble() < mWaitUntil - 1e-9) return;
            // The finger lands where the part is now; a part that went away is looked for again.
            MouldPart* part = mPart.Get();
            Camera* cam = Camera::main();
            if (!part || part->isSet || !cam) {
                mPhase = Phase::Idle;
                mIdleSince = -1.0;
                mPart.Reset();
                return;
            }
            if (mIntent != Intent::Aside && !TouchPoint(cam, part, mFrom)) {
                mPhase = Phase::Idle;
                mIdleSince = -1.0;
                mPart.Reset();
                return;
            }
            Press(scene);
            return;
        }
        case Phase::Pressed: {
            auto* input = FindObjectOfType<InputController>();
            if (!input || !(input->_curTouchPart == mPart) || !mPart) {
                // The touch found nothing to hold (the part moved away): lift the finger and look again.
                Input::FeedPointerUp(0, mFrom);
                mLastRelease = mFrom;
                mHasLastRelease = true;
                mPhase = Phase::Pause;
                mFrame = 0;
                return;
            }
            mPhase = Phase::Dragging;
            mFrame = 0;
            [[fallthrough]];
        }
        case Phase::Dragging: {
            ++mFrame;
            const int n = mDragFrames > 0 ? mDragFrames : 1;
            if (mFrame < n) {
                float t = static_cast<float>(mFrame) / static_cast<float>(n);
                // People move with a bell-shaped speed (minimum jerk); the expert's drag stays linear.
                if (mProfile.dragB > 0.0f) t = t * t * t * (10.0f + t * (-15.0f + 6.0f * t));
                Input::FeedPointerMove(mFrom + (mTo - mFrom) * t);
                return;
            }
            Input::FeedPointerMove(mTo);
            Input::FeedPointerUp(0, mTo);
            mLastRelease = mTo;
            mHasLastRelease = true;
            ++mDrops;
            mPhase = Phase::Pause;
            mFrame = 0;
            return;
        }
        case Phase::Pause:
            if (++mFrame >= Frames(mProfile.pauseSeconds)) {
                mPhase = Phase::Idle;
                mIdleSince = -1.0;
                mPart.Reset();
            }
            return;
        case Phase::Tapped:
        case Phase::Waiting:
            return;
    }
}

void Autoplay::StepResults(GameScene& scene) {
    switch (mPhase) {
        case Phase::Idle: {
            Vector2 p;
            if (!NextButtonPoint(scene, p)) {
                mResultsSince = -1.0;
                return;
            }
            const double now = Time::timeAsDouble();
            if (mResultsSince < 0) mResultsSince = now;
            if (now - mResultsSince < mProfile.resultsSeconds) return;
            mFrom = p;
            Input::FeedPointerMove(p);
            Input::FeedPointerDown(0, p);
            mPhase = Phase::Tapped;
            return;
        }
        case Phase::Tapped:
            Input::FeedPointerUp(0, mFrom);
            ++mTaps;
            mPhase = Phase::Waiting;
            mResultsSince = Time::timeAsDouble();
            return;
        case Phase::Waiting:
            // The scene change normally ends this wait; a tap that went nowhere is tried again.
            if (Time::timeAsDouble() - mResultsSince > mProfile.resultsSeconds + 3.0) {
                mPhase = Phase::Idle;
                mResultsSince = -1.0;
            }
            return;
        default:
            return;
    }
}
