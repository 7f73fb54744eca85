// General helpers: random draws, delayed action, click debouncing, search, instancing, angles, conversions.
#include "toolkit/BrindleUtils.h"

#include <cmath>
#include <limits>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UICamera.h"
#include "toolkit/ZebUtils.h"

using namespace eng;

// ---------------------------------------------------------------- randomness

std::int32_t BrindleUtils::GetRandomSeed() { return static_cast<std::int32_t>(RandomSeam::NextSeed()); }

// Output k of the generator's first block mixes just the seeded words k, k + 1 and k + 397, so a
// short draw can be answered by seeding up to the last of these. Once that would reach past word
// 623, a complete engine takes over.
FreshMersenneTwister::result_type FreshMersenneTwister::operator()() {
    // kDirect is 624 - 397 = 227: outputs 0 to 226 read words up to 226 + 397 = 623, the last one
    // in the state.
    constexpr int kShift = 397, kDirect = 624 - kShift;  // the first outputs read only the seeded state
    if (mNext >= kDirect) {
        if (!mFull) {
            // mState[0] is never overwritten and still holds the seed. Discarding the outputs
            // already given makes the engine continue with number 227, leaving no gap or repeat.
            mFull.emplace(mState[0]);
            mFull->discard(static_cast<unsigned long long>(mNext));
        }
        ++mNext;
        return (*mFull)();
    }
    const int k = mNext++;
    // Words 0 to mSeeded are filled at all times. The first call fills words 1 to 397, and each
    // later one adds a single word. The multiplication relies on unsigned wrap-around.
    for (; mSeeded < k + kShift; ++mSeeded) {
        const std::uint32_t x = mState[static_cast<std::size_t>(mSeeded)];
        mState[static_cast<std::size_t>(mSeeded) + 1] = 1812433253u * (x ^ (x >> 30)) + static_cast<std::uint32_t>(mSeeded + 1);
    }
    // Joins the top bit of word k to the low 31 bits of word k + 1. The twisted word goes into z
    // only; the state stays as seeded, which is what the following outputs need to read.
    const std::uint32_t y = (mState[static_cast<std::size_t>(k)] & 0x80000000u) | (mState[static_cast<std::size_t>(k) + 1] & 0x7fffffffu);
    std::uint32_t z = mState[static_cast<std::size_t>(k + kShift)] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
    // The tempering steps of std::mt19937; their order, shifts and masks must stay as they are for
    // the outputs to match the standard engine.
    z ^= z >> 11;
    z ^= (z << 7) & 0x9d2c5680u;
    z ^= (z << 15) & 0xefc60000u;
    z ^= z >> 18;
    return z;
}


int BrindleUtils::RandomInt(int min, int max) {
    // std::uniform_int_distribution requires min <= max and does not report a violation itself.
    if (min > max)
        throw std::invalid_argument("BrindleUtils::RandomInt: min " + std::to_string(min) + " exceeds max " +
                                    std::to_string(max));
    FreshMersenneTwister gen(static_cast<std::uint32_t>(GetRandomSeed()));
    // 64-bit bounds: max + 1 must not overflow for max = INT_MAX.
    return static_cast<int>(std::uniform_int_distribution<long long>(min, max)(gen));
}

bool BrindleUtils::Hit() { return RandomInt(0, 1) == 1; }

int BrindleUtils::RandomIntOPP(int min, int max) {
    // The sign is drawn separately from the size, so (2, 5) gives -5 to -2 or 2 to 5, never a
    // value between.
    if (RandomInt(0, 1) == 0) return -RandomInt(min, max);
    return RandomInt(min, max);
}

// A test with a side effect: when it returns false the value has just been recorded, which is what
// lets RandomIntNotRepeat use it as its loop condition.
bool BrindleUtils::IsExit(IntSet& set, int value) {
    if (set.Contains(value)) return true;
    set.Add(value);
    return false;
}

int BrindleUtils::RandomIntNotRepeat(int min, int max, IntSet& set) {
    // Must come before the count: for min 5 and max 3, rangeSize is -1, and the caller's set would
    // be cleared before the draw threw.
    if (min > max) return RandomInt(min, max);  // throws
    // A full cycle is every value of the range in the set. Counting only in-range values keeps a set that
    // also holds foreign values from looping forever on a range it already covers.
    const long long rangeSize = static_cast<long long>(max) - min + 1;
    long long covered = 0;
    for (int v : set)
        if (v >= min && v <= max) ++covered;
    // Clears foreign values as well: with range 1 to 3 and a set of 1, 2, 3, 9, covered is 3 and
    // the set starts the next cycle empty.
    if (covered >= rangeSize) set.Clear();
    int r;
    // Draws again until a new value turns up. At least one value of the range is free at this
    // point, so the loop can end, but the last free value of a range of n takes n draws on
    // average.
    do {
        r = RandomInt(min, max);
    } while (IsExit(set, r));
    return r;
}

BrindleUtils::IntSet BrindleUtils::RandomIntNotRepeat(int min, int max) {
    IntSet set;
    // One draw per value: 1 to 3 gives 3. The set is full only after the last draw, so the
    // clearing in the other overload does not trigger here. With min > max the count is still at
    // least 1, so the first draw throws.
    const long long count = std::llabs(static_cast<long long>(max) - min) + 1;
    for (long long i = 0; i < count; ++i) RandomIntNotRepeat(min, max, set);
    return set;
}

std::vector<int> BrindleUtils::GetRandomNumberList(int beginNum, int endNum, int getCount) {
    std::vector<int> pool;
    // The 64-bit counter lets the loop end when endNum is INT_MAX. Reversed bounds leave the pool
    // empty, and asking for any value then throws below.
    for (long long v = beginNum; v <= endNum; ++v) pool.push_back(static_cast<int>(v));
    std::vector<int> out;
    // Has to precede the comparison below, where a negative count cast to size_t would become
    // huge.
    if (getCount <= 0) return out;
    if (static_cast<std::size_t>(getCount) > pool.size())
        throw std::invalid_argument("BrindleUtils::GetRandomNumberList: " + std::to_string(getCount) +
                                    " values asked of " + std::to_string(pool.size()));
    int remaining = static_cast<int>(pool.size());
    for (int i = 0; i < getCount; ++i) {
        // Indexes the undrawn part of the pool, which is its first `remaining` entries.
        int j = Random::Range(0, remaining);
        out.push_back(pool[j]);
        // Moves the drawn value behind the undrawn part so it cannot come up again. From 1, 2, 3
        // with j = 0, the pool becomes 3, 2, 1 and the next draw sees just 3 and 2.
        if (j != remaining - 1) std::swap(pool[j], pool[remaining - 1]);
        --remaining;
    }
    return out;
}

// ---------------------------------------------------------------- timing and input

void BrindleUtils::DelayAction(std::function<void()> action, float DelayTime) {
    Tweens::DelayedCall(DelayTime, [action = std::move(action)] {
        // Calling an empty std::function would throw from inside the tween update.
        if (action) action();
    });
}

bool BrindleUtils::CanClick(const std::string& key, float t) {
    const float now = Time::realtimeSinceStartup();
    auto it = s_canClickLastTimeMap.find(key);
    // With t = 0.5, a click accepted at 10.0 s refuses one at 10.4 s and accepts one at 10.6 s,
    // since the refused call leaves the stored time alone. The interval is that of the current
    // call, so callers sharing a key may pass different ones.
    if (it == s_canClickLastTimeMap.end() || now - it->second > t) {
        s_canClickLastTimeMap[key] = now;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- scene tree

GameObject* BrindleUtils::FindGameObjectByName(GameObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (Transform* child : parent->transform()->children())
        if (child->gameObject()->GetName() == name) return child->gameObject();
    return nullptr;
}

GameObject* BrindleUtils::FindGameObjectByNameInAllChildren(GameObject* parent, const std::string& name) {
    if (!parent) return nullptr;
    if (GameObject* direct = FindGameObjectByName(parent, name)) return direct;
    // Goes to full depth in one child before trying the next, so a deep match under the first
    // child wins over a shallower one under the second. The start object's own name is not
    // compared.
    for (Transform* child : parent->transform()->children())
        if (GameObject* found = FindGameObjectByNameInAllChildren(child->gameObject(), name)) return found;
    return nullptr;
}

GameObject* BrindleUtils::FindGameObject(const std::string& parentName, const std::string& name) {
    // A name that finds no object gives null, which the overload below turns into a null result.
    return FindGameObject(GameObject::Find(parentName), name);
}

GameObject* BrindleUtils::FindGameObject(GameObject* parentGo, const std::string& name) {
    if (!parentGo) return nullptr;
    return FindGameObjectByNameInAllChildren(parentGo, name);
}

GameObject* BrindleUtils::AddChild(GameObject* parent, GameObject* child, bool layerFollowParent) {
    if (!child) return nullptr;
    // Without a parent the child keeps its layer and becomes a scene root.
    if (parent && layerFollowParent) child->SetLayer(parent->layer());
    child->transform()->SetParent(parent ? parent->transform() : nullptr, false);
    // The pose is set after parenting because it is relative to the new parent.
    child->transform()->SetLocalScale(Vector3::One());
    child->transform()->SetLocalRotation(Quaternion::Identity());
    child->transform()->SetLocalPosition(Vector3::Zero());
    return child;
}

void BrindleUtils::ResetTransform(GameObject* go) {
    if (!go) return;
    go->transform()->SetLocalScale(Vector3::One());
    go->transform()->SetLocalRotation(Quaternion::Identity());
    go->transform()->SetLocalPosition(Vector3::Zero());
}

void BrindleUtils::DestoryAllChildren(GameObject* parentGo) {
    if (!parentGo) return;
    // A copy: destruction may reorder the live list before the frame ends.
    std::vector<Transform*> children = parentGo->transform()->children();
    for (Transform* child : children) Object::Destroy(child->gameObject());
}

void BrindleUtils::DisableAllChildren(GameObject* parentGo) {
    if (!parentGo) return;
    // Copied as above: deactivating runs component callbacks, which may change the child list.
    std::vector<Transform*> children = parentGo->transform()->children();
    for (Transform* child : children) child->gameObject()->SetActive(false);
}

void BrindleUtils::SetActive(GameObject* go, bool isActive) {
    if (go && go->activeSelf() != isActive) go->SetActive(isActive);
}

// ---------------------------------------------------------------- instancing

namespace {
GameObject* InstanceOf(const std::shared_ptr<ObjectTemplate>& tmpl, const std::string& path, Transform* parent) {
    if (!tmpl) {
        Log::Error("BrindleUtils: no object template \"" + path + "\"");
        return nullptr;
    }
    return Instantiate(*tmpl, parent);
}
}  // namespace

GameObject* BrindleUtils::InstantiatePrefab(const std::string& path) {
    auto it = List.find(path);
    // Stores a null result too, so a missing template is loaded once, yet InstanceOf still logs
    // the error on each call.
    if (it == List.end()) it = List.emplace(path, Resources::LoadTemplate(path)).first;
    return InstanceOf(it->second, path, nullptr);
}

GameObject* BrindleUtils::InstantiatePrefab(const std::string& path, Transform* parent) {
    return InstanceOf(Resources::LoadTemplate(path), path, parent);
}

GameObject* BrindleUtils::InstantiatePrefab(const std::string& path, Vector3 pos, Quaternion rotation,
                                            Transform* parent) {
    auto tmpl = Resources::LoadTemplate(path);
    // Goes through InstanceOf just for its error line and null result.
    if (!tmpl) return InstanceOf(tmpl, path, parent);
    return Instantiate(*tmpl, pos, rotation, parent);
}

// ---------------------------------------------------------------- angles and coordinates

Vector2 BrindleUtils::AngleToVector2(float angle) {
    // Degrees to radians (pi / 180): 90 becomes about 1.5708 and the result is about (0, 1).
    const float a = angle * 0.017453292f;
    return Vector2(std::cos(a), std::sin(a)).Normalized();
}

float BrindleUtils::Vector2ToAngle(Vector2 direction) {
    // The signed angle from `direction` to +x: magnitude from the dot product, sign from the cross
    // product (a zero cross product counts as positive, so straight left gives +180).
    const float len = direction.Magnitude();
    // Guards the division by len below.
    if (len < 1e-15f) return 0.0f;
    // Rounding can push the quotient slightly past 1, where acos returns NaN.
    const float cosA = Mathf::Clamp(direction.x / len, -1.0f, 1.0f);
    const float unsignedDeg = std::acos(cosA) * kRad2Deg;
    // For (0, 1) the angle is 90 and cross is -1, giving -90. For (-1, 0) cross is -0.0, which
    // still passes >= 0 and gives +180.
    const float cross = -direction.y;  // direction.x * 0 - direction.y * 1
    return cross >= 0.0f ? unsignedDeg : -unsignedDeg;
}

float BrindleUtils::AngleTo180Angle(float angle) {
    // fmod of an infinity would give NaN, so such input is returned before the reduction.
    if (angle == std::numeric_limits<float>::lowest() || !std::isfinite(angle)) return angle;
    if (angle > 180.0f || angle < -180.0f) {
        // Whole turns at once: stepping by 360 never ends for huge floats, where angle - 360 == angle.
        float r = std::fmod(angle, 360.0f);
        // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
        // becomes -90, -270 becomes 90 and 540 stays at 180.
        if (r > 180.0f) r -= 360.0f;
        else if (r < -180.0f) r += 360.0f;
        return r;
    }
    return angle;
}

namespace {
Vector3 ScreenToCanvasPlane(const Canvas* canvas, Vector3 screen) {
    if (!canvas) return screen;
    // An overlay canvas's world space is screen pixels; other canvases turn the point back with the camera
    // their root draws and takes pointer rays with (a world-space canvas without one: the main camera).
    const IUICamera* cam = canvas->EventCamera();
    // The incoming z matters only here, as depth for the camera; the returned z is the canvas's
    // own.
    Vector3 world = cam ? cam->ScreenToWorldPoint(screen) : screen;
    const RectTransform* rect = canvas->rectTransform();
    const float z = rect ? rect->anchoredPosition3D().z : canvas->transform()->localPosition().z;
    return {world.x, world.y, z};
}
}  // namespace

Vector3 BrindleUtils::WorldToUIPoint(const Canvas* canvas, GameObject* worldGo) {
    // A null object is treated as the world origin.
    return WorldToUIPoint(canvas, worldGo ? worldGo->transform()->position() : Vector3::Zero());
}

Vector3 BrindleUtils::WorldToUIPoint(const Canvas* canvas, Vector3 worldPosition) {
    const IUICamera* main = UICameras::Main();
    // The projected z travels on with the point and serves as the depth when the canvas's camera
    // turns it back.
    const Vector3 screen = main ? main->WorldToScreenPoint(worldPosition) : worldPosition;
    return ScreenToCanvasPlane(canvas, screen);
}

Vector3 BrindleUtils::ScreenPointToUIPoint(const Canvas* canvas, Vector3 screenPoint) {
    return ScreenToCanvasPlane(canvas, screenPoint);
}

std::string BrindleUtils::GetLanguage() { return ZebUtils::GetLanguage(); }
