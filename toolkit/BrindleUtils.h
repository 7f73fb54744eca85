// General helpers: freshly seeded random draws, the delayed action, click debouncing, scene-tree search,
// cached template instancing, angle helpers and world/screen/canvas conversions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "toolkit/BrindleUtilsMedia.h"

namespace eng {
class Canvas;
}

/// The outputs of a freshly seeded std::mt19937, the same numbers in the same order, worked out only as far
/// as they are asked for: a draw uses one or two, while seeding and twisting the engine's whole state costs
/// a hundred times that. Past the first 227 outputs it runs a whole engine.
class FreshMersenneTwister {
public:
    using result_type = std::mt19937::result_type;
    static constexpr result_type min() { return std::mt19937::min(); }
    static constexpr result_type max() { return std::mt19937::max(); }
    explicit FreshMersenneTwister(std::uint32_t seed) { mState[0] = seed; }
    result_type operator()();

private:
    std::array<std::uint32_t, 624> mState{};  ///< the seeded, untwisted state, filled up to mSeeded
    int mSeeded = 0;
    int mNext = 0;  ///< outputs given so far
    std::optional<std::mt19937> mFull;
};

/// A set that enumerates in insertion order (a cycle of RandomIntNotRepeat reads as a permutation).
template <typename T>
class OrderedSet {
public:
    bool Contains(const T& v) const { return mIndex.count(v) != 0; }
    /// Adds `v`; false when it was already there.
    bool Add(const T& v) {
        if (!mIndex.insert(v).second) return false;
        mItems.push_back(v);
        return true;
    }
    void Clear() {
        mItems.clear();
        mIndex.clear();
    }
    std::size_t Count() const { return mItems.size(); }
    const std::vector<T>& Items() const { return mItems; }
    typename std::vector<T>::const_iterator begin() const { return mItems.begin(); }
    typename std::vector<T>::const_iterator end() const { return mItems.end(); }

private:
    std::vector<T> mItems;
    std::unordered_set<T> mIndex;
};

/// All static; main thread only. Draws named "fresh" seed a new generator from eng::RandomSeam for each
/// draw (OS entropy by default, a seeded stream under --seed and in tests). Argument errors (a range with
/// min > max, asking for more elements than exist) throw std::invalid_argument; callers keep within them.
class BrindleUtils : public BrindleUtilsMedia {
public:
    using IntSet = OrderedSet<int>;

    /// Object templates loaded by InstantiatePrefab(path), by path; a failed load is kept as nullptr.
    static inline std::map<std::string, std::shared_ptr<eng::ObjectTemplate>> List;
    /// Per key, the real time (s since start-up) of the last accepted CanClick.
    static inline std::map<std::string, float> s_canClickLastTimeMap;

    // ---------------------------------------------------------------- randomness

    /// A fresh seed from the randomness seam, as a signed 32-bit integer.
    static std::int32_t GetRandomSeed();
    /// Uniform integer in [min, max], both included, from a generator seeded afresh. Throws when min > max.
    static int RandomInt(int min, int max);
    /// RandomInt(0, 1) == 1.
    static bool Hit();
    /// RandomInt(min, max) negated when a first draw of RandomInt(0, 1) gives 0.
    static int RandomIntOPP(int min, int max);
    /// True when `set` holds `value`; otherwise adds it and returns false.
    static bool IsExit(IntSet& set, int value);
    /// Each value of [min, max] once per cycle, `set` carrying the cycle: a set that already holds every
    /// value of the range is cleared first (values outside the range do not count towards that).
    static int RandomIntNotRepeat(int min, int max, IntSet& set);
    /// Every value of [min, max] once, in random order (the set's insertion order).
    static IntSet RandomIntNotRepeat(int min, int max);

    /// A uniformly chosen element; T{} (null for pointers and references) for an empty list, without drawing.
    template <typename T>
    static T RandomList(const std::vector<T>& list) {
        if (list.empty()) return T{};
        return list[static_cast<std::size_t>(RandomInt(0, static_cast<int>(list.size()) - 1))];
    }
    /// An element whose index is new in the cycle `set` carries; T{} for an empty list.
    template <typename T>
    static T RandomListNotRepeat(const std::vector<T>& list, IntSet& set) {
        if (list.empty()) return T{};
        return list[static_cast<std::size_t>(RandomIntNotRepeat(0, static_cast<int>(list.size()) - 1, set))];
    }
    /// An element at another index than `repeatT`'s (any when it is absent); a one-element list gives
    /// that element; T{} for an empty list.
    template <typename T>
    static T RandomListNotRepeat(const std::vector<T>& list, const T& repeatT) {
        if (list.empty()) return T{};
        IntSet set;
        int index = -1;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == repeatT) {
                index = static_cast<int>(i);
                break;
            }
        set.Add(index);
        return list[static_cast<std::size_t>(RandomIntNotRepeat(0, static_cast<int>(list.size()) - 1, set))];
    }
    /// Shuffles in place (Fisher-Yates from the back, one freshly seeded generator).
    template <typename T>
    static void Reshuffle(std::vector<T>& list) {
        std::mt19937 gen(eng::RandomSeam::NextSeed());
        for (std::size_t k = list.size(); k-- > 0;) {
            std::size_t j = std::uniform_int_distribution<std::size_t>(0, k)(gen);
            std::swap(list[j], list[k]);
        }
    }
    /// `getCount` distinct values of [beginNum, endNum] drawn with the engine's stream (eng::Random);
    /// empty for getCount <= 0. Throws when getCount exceeds the number of values.
    static std::vector<int> GetRandomNumberList(int beginNum, int endNum, int getCount);

    // ---------------------------------------------------------------- timing and input

    /// Runs `action` once after `DelayTime` seconds of game time on the tween clock. Not cancellable and
    /// tied to no object: it runs even after a scene change (callers guard what they capture).
    static void DelayAction(std::function<void()> action, float DelayTime);
    /// True at the first call for `key`, then only when more than `t` seconds of real time have passed
    /// since the last accepted call (a refused call does not restart the interval).
    static bool CanClick(const std::string& key, float t);
    static bool CanClick(float t) { return CanClick("_default_", t); }

    // ---------------------------------------------------------------- scene tree

    /// The first direct child named `name`; nullptr when none or `parent` is null.
    static eng::GameObject* FindGameObjectByName(eng::GameObject* parent, const std::string& name);
    /// Searches the descendants: `parent`'s direct children first, then each child's subtree (searched the
    /// same way) in child order. A direct child wins over a deeper match.
    static eng::GameObject* FindGameObjectByNameInAllChildren(eng::GameObject* parent, const std::string& name);
    /// Below the active object named `parentName`.
    static eng::GameObject* FindGameObject(const std::string& parentName, const std::string& name);
    static eng::GameObject* FindGameObject(eng::GameObject* parentGo, const std::string& name);
    /// The component T of the descendant found by FindGameObjectByNameInAllChildren, or nullptr.
    template <typename T>
    static T* FindComponent(eng::GameObject* go, const std::string& name) {
        eng::GameObject* found = FindGameObjectByNameInAllChildren(go, name);
        return found ? found->GetComponent<T>() : nullptr;
    }
    /// `go`'s component T, added when missing; nullptr for a null object.
    template <typename T>
    static T* AddMissingComponent(eng::GameObject* go) {
        if (!go) return nullptr;
        if (T* c = go->GetComponent<T>()) return c;
        return go->AddComponent<T>();
    }
    /// Makes `child` a child of `parent` at local zero pose and unit scale (optionally on its layer).
    static eng::GameObject* AddChild(eng::GameObject* parent, eng::GameObject* child, bool layerFollowParent);
    /// Local scale one, rotation none, position zero.
    static void ResetTransform(eng::GameObject* go);
    /// Destroys (at frame end) / deactivates every direct child.
    static void DestoryAllChildren(eng::GameObject* parentGo);
    static void DisableAllChildren(eng::GameObject* parentGo);
    /// Sets the own active flag when `go` exists and it differs.
    static void SetActive(eng::GameObject* go, bool isActive);

    // ---------------------------------------------------------------- instancing

    /// An instance of the template at `path`, loaded once into List (later calls reuse it, a failed load
    /// too); nullptr with an error line when there is no template.
    static eng::GameObject* InstantiatePrefab(const std::string& path);
    /// Loaded afresh (no cache) and instanced under `parent` (keeping the template's local pose).
    static eng::GameObject* InstantiatePrefab(const std::string& path, eng::Transform* parent);
    /// The same at a world position and rotation.
    static eng::GameObject* InstantiatePrefab(const std::string& path, eng::Vector3 pos, eng::Quaternion rotation,
                                              eng::Transform* parent);

    // ---------------------------------------------------------------- angles and coordinates

    /// The unit vector at `angle` degrees counter-clockwise from +x.
    static eng::Vector2 AngleToVector2(float angle);
    /// The signed angle in degrees from `direction` to (1, 0), counter-clockwise positive, in [-180, 180]:
    /// straight up gives -90; a zero vector gives 0.
    static float Vector2ToAngle(eng::Vector2 direction);
    /// Into [-180, 180] by whole turns; the lowest float and non-finite values come back unchanged.
    static float AngleTo180Angle(float angle);
    /// A world position as a point of `canvas`'s world space: projected with the main camera, the screen
    /// point turned back with the canvas's camera (an overlay canvas takes it as is), z from the canvas
    /// rectangle's anchored 3D position. Without a main camera the world x, y count as the screen point.
    static eng::Vector3 WorldToUIPoint(const eng::Canvas* canvas, eng::GameObject* worldGo);
    static eng::Vector3 WorldToUIPoint(const eng::Canvas* canvas, eng::Vector3 worldPosition);
    /// The same from a screen point (pixels from the bottom-left; z is a depth for the canvas's camera).
    static eng::Vector3 ScreenPointToUIPoint(const eng::Canvas* canvas, eng::Vector3 screenPoint);

    /// Same as ZebUtils::GetLanguage.
    static std::string GetLanguage();
};
