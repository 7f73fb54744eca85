// General helpers: random picks and shuffles, "|||" choices, time since 1970, label setters, time and
// number formatting, scientific-count helpers and a typed read from a JSON node with a fallback.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Random.h"
#include "toolkit/PlumeTools.h"

namespace eng {
class GameObject;
class Text;
}

/// All static; main thread only. Argument errors (asking for more elements than exist, picking from an
/// empty list) throw std::invalid_argument; callers keep within them.
class VornTools : public PlumeTools {
public:
    // ---------------------------------------------------------------- random picks

    /// A shuffled copy: each element in order is inserted at an index drawn from [0, k - 1], k being the
    /// new list's length (0 while empty), so the first element always ends last.
    template <typename T>
    static std::vector<T> GetRandomList(const std::vector<T>& myList) {
        std::mt19937 gen(eng::RandomSeam::NextSeed());
        std::vector<T> out;
        out.reserve(myList.size());
        for (const T& item : myList) {
            std::size_t at = out.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(gen);
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), item);
        }
        return out;
    }
    /// `count` distinct elements drawn without replacement (the engine's stream). Throws when `count`
    /// exceeds the length.
    template <typename T>
    static std::vector<T> GetRandomList(const std::vector<T>& myList, int count) {
        if (count > static_cast<int>(myList.size()))
            throw std::invalid_argument("VornTools::GetRandomList: " + std::to_string(count) + " elements asked of " +
                                        std::to_string(myList.size()));
        std::vector<T> copy = myList;
        std::vector<T> out;
        for (int i = 0; i < count; ++i) {
            int j = eng::Random::Range(0, static_cast<int>(copy.size()));
            out.push_back(copy[static_cast<std::size_t>(j)]);
            copy.erase(copy.begin() + j);
        }
        return out;
    }
    /// A uniformly chosen element (the engine's stream). Throws for an empty list.
    template <typename T>
    static T GetRandom(const std::vector<T>& myList) {
        if (myList.empty()) throw std::invalid_argument("VornTools::GetRandom: empty list");
        return myList[static_cast<std::size_t>(eng::Random::Range(0, static_cast<int>(myList.size())))];
    }
    /// One of the pieces of `str` split at every "|||" (empty pieces count), uniformly (the engine's
    /// stream); a text without the separator comes back whole.
    static std::string GetRandomString(const std::string& str);

    // ---------------------------------------------------------------- time since 1970

    /// Local wall-clock time now minus 1970-01-01 00:00:00, the local time read as if it were UTC.
    static double GetCurrentTime();
    static double GetCurrentTimeInDays();
    static double GetCurrentTimeInMills();

    // ---------------------------------------------------------------- labels and formatting

    /// `value` with every two-character sequence backslash, n turned into a line break.
    static std::string LabelText(const std::string& value);
    /// Sets the label's text to LabelText(value); a null label is ignored.
    static void SetText(eng::Text* objText, const std::string& value);
    /// The same on the text label of `obj`, when it has one.
    static void SetText(eng::GameObject* obj, const std::string& value);

    /// Minutes and seconds of `time` seconds as "mm:ss" (hours and days dropped: 3725 gives "02:05").
    static std::string TimeText(long long time);
    static void SetTimeText(eng::Text* text, long long time);
    /// `preFix` followed by TimeText(time).
    static void SetTimeText(eng::Text* text, const std::string& preFix, long long time);

    /// 1.5K / 2.5M / 1.0B style (one decimal, halves rounded away from zero) from 1000 up, else the plain
    /// number; a non-empty `preFix` is a format whose every "{0}" is replaced by that text.
    static std::string NumberText(long long number, const std::string& preFix = "");
    static void SetNumberText(eng::Text* text, long long number, const std::string& preFix);

    /// num = newNum x 10^power with power = log10(|num|) truncated toward zero. 0 and non-finite numbers
    /// give newNum = num (0 for 0), power 0.
    static void ToScientificCount(double num, double& newNum, int& power);
    /// newNum = num / 10^oldpower, or 0 when that number's default text would use exponent notation
    /// (decimal exponent >= 15 or < -5).
    static void ToPower(double num, int oldpower, double& newNum);

    // ---------------------------------------------------------------- JSON

    /// The value under `key` of a JSON object node, through its text, as T (a number, bool or string
    /// type); `catchKey` when the node is no object, the key is missing or null, or the text does not
    /// convert (integers must be whole and in range; bools "true"/"false" in any case).
    template <typename T>
    static T JsonTryGetData(const nlohmann::json& Json_LineData, const std::string& key, T catchKey) {
        if (!Json_LineData.is_object()) return catchKey;
        auto it = Json_LineData.find(key);
        if (it == Json_LineData.end() || it->is_null()) return catchKey;
        const std::string text = it->is_string() ? it->template get<std::string>() : it->dump();
        if constexpr (std::is_same_v<T, std::string>) {
            return text;
        } else if constexpr (std::is_same_v<T, bool>) {
            bool v;
            return ParseBool(text, v) ? v : catchKey;
        } else if constexpr (std::is_integral_v<T>) {
            long long v;
            if (!ParseInteger(text, v)) return catchKey;
            if constexpr (std::is_unsigned_v<T>) {
                if (v < 0 || static_cast<unsigned long long>(v) > std::numeric_limits<T>::max()) return catchKey;
            } else {
                if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return catchKey;
            }
            return static_cast<T>(v);
        } else if constexpr (std::is_floating_point_v<T>) {
            double v;
            if (!ParseReal(text, v)) return catchKey;
            return static_cast<T>(v);
        } else {
            static_assert(std::is_same_v<T, std::string>, "JsonTryGetData reads numbers, bools and strings");
        }
    }

private:
    static bool ParseBool(const std::string& text, bool& out);
    static bool ParseInteger(const std::string& text, long long& out);
    static bool ParseReal(const std::string& text, double& out);
};
