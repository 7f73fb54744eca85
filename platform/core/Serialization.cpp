// Building objects from scene and template JSON: registry, field readers, references, layers.
#include "platform/core/Serialization.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/Resources.h"
#include "platform/core/World.h"

namespace eng {

using nlohmann::json;

// ---------------------------------------------------------------- JSON text

// The library's lexer keeps a copy of every token and reads through an input adapter per character; most of
// a scene's load went there. This reader takes the grammar the library accepts, but only the part the game's
// files use; anything else makes it give up, and the caller parses the whole text with the library, so the
// value (or the error and its message) is the library's own.
namespace {
// A forward-only reader: mP moves through the text and each parse method leaves it just past what
// it took. False means "give up", not "invalid JSON", and it travels straight up to Document.
// After a false, the position and the half-filled output mean nothing and must be dropped.
class DirectJson {
public:
    DirectJson(const char* begin, const char* end) : mP(begin), mEnd(end) {}

    // The whole text has to be one value with optional space around it. The final end test also
    // catches a number with a leading zero: "01" reads as 0, the 1 is left over, and the library
    // gets to judge the text.
    bool Document(json& out) {
        SkipSpace();
        if (!Value(out, 0)) return false;
        SkipSpace();
        return mP == mEnd;
    }

private:
    static constexpr int kMaxDepth = 256;  // the library has no limit; deeper text is left to it

    void SkipSpace() {
        while (mP != mEnd) {
            const char c = *mP;
            if (c == ' ' || c == '\t' || c == '\r') {
                ++mP;
                continue;
            }
            if (c != '\n') return;
            ++mP;
#if defined(__SSE2__)
            // A line's indentation: runs of spaces go sixteen at a time, to the first other byte.
            while (mEnd - mP >= 16) {
                // Compares sixteen bytes with a space at once, giving one mask bit per byte. With
                // 20 spaces and enough text after them, the first block gives 0xFFFF and skips 16;
                // the second has only its low four bits set, so the lowest clear bit is 4 and mP
                // lands on the first other byte.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mP));
                const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
                if (spaces != 0xFFFFu) {
                    mP += __builtin_ctz(~spaces);
                    break;
                }
                mP += 16;
            }
#endif
        }
    }

    // From `mP`, the first byte a string cannot simply copy: a quote, a backslash, a control character or
    // one above 127 (both below 0x20 as signed bytes).
    const char* PlainRunEnd() const {
        const char* p = mP;
#if defined(__SSE2__)
        // The block loop runs only while sixteen bytes remain, so a load does not read past mEnd.
        // The byte loop below finishes the tail and must stop on the same bytes, or the result
        // would depend on where a character falls in the text.
        while (mEnd - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                              _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
            if (const int m = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(m));
            p += 16;
        }
#endif
        while (p != mEnd) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
            ++p;
        }
        return p;
    }

    // Checks only the word itself. In "truex" the word passes, and the x is refused by whoever
    // called Value, which expects a comma, a closing bracket or the end.
    bool Literal(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(mEnd - mP) < n || std::char_traits<char>::compare(mP, word, n) != 0) return false;
        mP += n;
        return true;
    }

    // At the opening quote.
    bool String(std::string& out) {
        // Copies plain runs whole and handles one escape between runs. The output is cleared
        // first, so the object loop can reuse one key string for all its keys. Running out of text
        // before the closing quote returns false.
        ++mP;
        out.clear();
        while (true) {
            const char* run = mP;
            mP = PlainRunEnd();
            out.append(run, static_cast<std::size_t>(mP - run));
            if (mP == mEnd) return false;
            const char c = *mP;
            if (c == '"') {
                ++mP;
                return true;
            }
            // A single accented letter or other non-ASCII byte in any string therefore sends the
            // whole document to the library, not just that string. The length test keeps mP[1]
            // inside the text when a backslash is the last byte.
            if (c != '\\' || mEnd - mP < 2) return false;  // control characters, UTF-8: the library checks them
            switch (mP[1]) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                default: return false;  // "\u" escapes and invalid ones
            }
            mP += 2;
        }
    }

    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    // Walks the number once to check its grammar and note where its parts lie, then converts it:
    // whole numbers to integers, and anything with a fraction or exponent to a double, by an exact
    // short cut where possible. Value sends every unrecognised first byte here, so a stray
    // character is refused by the digit test.
    bool Number(json& out) {
        const char* start = mP;
        const bool negative = *mP == '-';
        if (negative) ++mP;
        if (mP == mEnd) return false;
        // A leading zero stands alone as the integer part, as JSON demands. Digits after it are
        // not taken here and make the caller fail.
        if (*mP == '0') {
            ++mP;
        } else if (Digit(*mP)) {
            while (mP != mEnd && Digit(*mP)) ++mP;
        } else {
            return false;
        }
        const char* intEnd = mP;
        bool real = false;
        const char* fracBegin = mP;
        if (mP != mEnd && *mP == '.') {
            ++mP;
            fracBegin = mP;
            if (mP == mEnd || !Digit(*mP)) return false;
            while (mP != mEnd && Digit(*mP)) ++mP;
            real = true;
        }
        // Must be taken before the exponent is read, while mP still stands at the end of the
        // fraction. Without a fraction both ends are equal and it counts as zero digits.
        const char* fracEnd = real ? mP : fracBegin;
        int exponent = 0;
        bool exponentSmall = true;
        if (mP != mEnd && (*mP == 'e' || *mP == 'E')) {
            ++mP;
            const bool down = mP != mEnd && *mP == '-';
            if (mP != mEnd && (*mP == '+' || *mP == '-')) ++mP;
            if (mP == mEnd || !Digit(*mP)) return false;
            for (; mP != mEnd && Digit(*mP); ++mP) {
                // Stops adding digits once the value has passed 1000, so the int cannot overflow:
                // the largest it reaches is 10009. Such exponents are far outside the power table,
                // so the number is converted from its text instead.
                if (exponent > 1000) exponentSmall = false;
                else exponent = exponent * 10 + (*mP - '0');
            }
            if (down) exponent = -exponent;
            real = true;
        }
        if (!real) {
            const char* digits = start + (negative ? 1 : 0);
            // Eighteen digits stay below 10^18, which fits a signed 64-bit integer with either
            // sign, so the loop and the negation below cannot overflow.
            if (intEnd - digits > 18) return false;  // may not fit: the library turns those into floats
            std::uint64_t v = 0;
            for (const char* d = digits; d != intEnd; ++d) v = v * 10 + static_cast<std::uint64_t>(*d - '0');
            if (negative)
                out = static_cast<json::number_integer_t>(-static_cast<std::int64_t>(v));
            else
                out = static_cast<json::number_unsigned_t>(v);
            return true;
        }
        // A significand of at most 2^53 times or over a power of ten up to 10^22: both exact doubles, so the one
        // product or quotient is the correctly rounded value, which is what the C library's conversion gives.
        const char* digits = start + (negative ? 1 : 0);
        // Eighteen digits at most, counting both parts, keep the significand below from
        // overflowing. For "12.5" the digits join to m = 125 with one fraction digit, so e = 0 - 1
        // = -1 and the result is 125 / 10. For "0.001", m = 1 and e = -3.
        if (exponentSmall && (intEnd - digits) + (fracEnd - fracBegin) <= 18) {
            static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            std::uint64_t m = 0;
            for (const char* d = digits; d != intEnd; ++d) m = m * 10 + static_cast<std::uint64_t>(*d - '0');
            for (const char* d = fracBegin; d != fracEnd; ++d) m = m * 10 + static_cast<std::uint64_t>(*d - '0');
            const int e = exponent - static_cast<int>(fracEnd - fracBegin);
            if (m <= (std::uint64_t{1} << 53) && e >= -22 && e <= 22) {
                // Dividing by the positive power matters for negative exponents: 0.001 is not
                // exact as a double, so multiplying by it would round twice. The sign goes on
                // last, which keeps "-0.0" a negative zero.
                double d = static_cast<double>(m);
                d = e >= 0 ? d * kPow10[e] : d / kPow10[-e];
                out = static_cast<json::number_float_t>(negative ? -d : d);
                return true;
            }
        }
        // Otherwise as correctly rounded by the standard library; out of range goes to the library.
        double d = 0;
        // Reads the original text again from its sign on, so it does not depend on the digits or
        // exponent gathered above. A number such as 1e400 is out of range here and returns false.
        const auto r = std::from_chars(start, mP, d);
        if (r.ec != std::errc() || r.ptr != mP || !std::isfinite(d)) return false;
        out = static_cast<json::number_float_t>(d);
        return true;
    }

    // Reads one value at mP, which must already be past any space, and recurses for the contents
    // of objects and arrays. Only containers test the depth: with the outermost at 0, 256 nested
    // ones are read and the 257th makes the reader give up.
    bool Value(json& out, int depth) {
        if (mP == mEnd) return false;
        switch (*mP) {
            case '{': {
                if (depth >= kMaxDepth) return false;
                ++mP;
                out = json::object();
                auto& object = *out.get_ptr<json::object_t*>();
                SkipSpace();
                if (mP != mEnd && *mP == '}') {
                    ++mP;
                    return true;
                }
                std::string key;
                while (true) {
                    // A key is required at each turn of the loop, including after a comma, so a
                    // trailing comma as in {"a":1,} is refused here.
                    if (mP == mEnd || *mP != '"' || !String(key)) return false;
                    SkipSpace();
                    if (mP == mEnd || *mP != ':') return false;
                    ++mP;
                    SkipSpace();
                    // A repeated key keeps its last value, as with the library.
                    if (!Value(object[key], depth + 1)) return false;
                    SkipSpace();
                    if (mP == mEnd) return false;
                    if (*mP == '}') {
                        ++mP;
                        return true;
                    }
                    if (*mP != ',') return false;
                    ++mP;
                    SkipSpace();
                }
            }
            case '[': {
                if (depth >= kMaxDepth) return false;
                ++mP;
                out = json::array();
                auto& array = *out.get_ptr<json::array_t*>();
                array.reserve(4);  // most lists are points and colours: one allocation, not three
                SkipSpace();
                if (mP != mEnd && *mP == ']') {
                    ++mP;
                    return true;
                }
                while (true) {
                    // The element is added first and then filled in place, which saves a move. The
                    // reference stays good because the recursion grows only inner containers. In
                    // [1,] the extra element meets the bracket, Number refuses it, and the whole
                    // read fails.
                    array.emplace_back();
                    if (!Value(array.back(), depth + 1)) return false;
                    SkipSpace();
                    if (mP == mEnd) return false;
                    if (*mP == ']') {
                        ++mP;
                        return true;
                    }
                    if (*mP != ',') return false;
                    ++mP;
                    SkipSpace();
                }
            }
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                if (!Literal("true", 4)) return false;
                out = true;
                return true;
            case 'f':
                if (!Literal("false", 5)) return false;
                out = false;
                return true;
            case 'n':
                if (!Literal("null", 4)) return false;
                out = nullptr;
                return true;
            default:
                return Number(out);
        }
    }

    const char* mP;
    const char* mEnd;
};
}  // namespace

// On false the output may hold part of the document, so a caller must not use it. ParseJson shows
// the intended fallback.
bool ParseJsonDirect(const std::string& text, json& out) {
    return DirectJson(text.data(), text.data() + text.size()).Document(out);
}

// The library parses from the start of the text into a new value, so nothing of the partial direct
// read survives. Text that is not valid JSON throws the library's parse exception from here.
json ParseJson(const std::string& text) {
    json out;
    if (ParseJsonDirect(text, out)) return out;
    return json::parse(text);
}

// ---------------------------------------------------------------- registry

namespace {
// A static inside a function exists from its first use, so registrations made during static
// initialisation work in any order. Map nodes do not move when others are added, which lets
// prepared components keep pointers to these factories; removing entries would break those
// pointers.
std::map<std::string, ComponentRegistry::Factory>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory> m;
    return m;
}
}  // namespace

// Registering a type again replaces its factory in place, so templates prepared earlier use the
// new one too.
void ComponentRegistry::Register(const std::string& type, Factory f) { Factories()[type] = std::move(f); }

// "Transform" is built in and answered before the map is searched, so a factory registered under
// that name is not used. An unknown type gives null, which the builder turns into an error line.
std::unique_ptr<Component> ComponentRegistry::Create(const std::string& type) {
    if (type == "Transform") return std::make_unique<Transform>();
    auto it = Factories().find(type);
    if (it == Factories().end()) return nullptr;
    return it->second();
}

bool ComponentRegistry::Has(const std::string& type) { return type == "Transform" || Factories().count(type) > 0; }

std::vector<std::string> ComponentRegistry::Types() {
    std::vector<std::string> out{"Transform"};
    for (auto& [k, v] : Factories()) out.push_back(k);
    return out;
}

// ---------------------------------------------------------------- layers

namespace {
// The index is the layer number and an empty string marks a layer with no name. Slots such as 3, 6
// and 7 start without one.
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n{};
        n[0] = "Default"; n[1] = "TransparentFX"; n[2] = "Ignore Raycast"; n[4] = "Water"; n[5] = "UI";
        n[8] = "MouldPart"; n[9] = "CheckArea"; n[10] = "Table"; n[11] = "Character"; n[12] = "Hand";
        n[13] = "Effect"; n[14] = "Podium";
        return n;
    }();
    return names;
}
}  // namespace

int LayerMask::NameToLayer(const std::string& name) {
    // Unnamed slots are skipped, so an empty name gives -1 and not the first free layer. If two
    // layers share a name, the lower number wins.
    auto& n = LayerNames();
    for (int i = 0; i < 32; ++i)
        if (!n[i].empty() && n[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return "";
    return LayerNames()[layer];
}

namespace {
template <typename Names>
int MaskOf(const Names& names) {
    // Sets one bit per layer: "UI" (5) and "Table" (10) give 32 + 1024 = 1056. An unknown name is
    // logged and adds no bit, so a list of only unknown names gives 0, a mask that matches no
    // layer.
    int mask = 0;
    for (auto& s : names) {
        int l = LayerMask::NameToLayer(s);
        if (l < 0) {
            Log::Warning("LayerMask: unknown layer '" + s + "'");
            continue;
        }
        mask |= 1 << l;
    }
    return mask;
}
}  // namespace

int LayerMask::GetMask(const std::vector<std::string>& names) { return MaskOf(names); }

// Asked in per-frame queries: read in place, without a copy of the names.
int LayerMask::GetMask(std::initializer_list<std::string> names) { return MaskOf(names); }

// Names a free layer from 8 to 31; the first eight cannot be changed through this call. Giving a
// layer the name it already has succeeds, so setup code may run twice, but a different name is
// refused: layer 8 accepts "MouldPart" again and nothing else.
bool LayerMask::SetLayerName(int layer, const std::string& name) {
    if (layer < 8 || layer >= 32) return false;
    auto& n = LayerNames();
    if (!n[layer].empty() && n[layer] != name) return false;
    n[layer] = name;
    return true;
}

// ---------------------------------------------------------------- field readers

namespace {
// `v` is the field's value as found under `key`, or null when absent.
template <typename F>
bool ReadFound(const json* v, const char* key, LoadContext* ctx, const char* kind, F f) {
    // Absent and null both mean "keep the default": the result is false with no error. A value of
    // the wrong kind, or one whose conversion throws, also gives false but is reported if there is
    // a context. Callers that need to tell these cases apart must look at the context.
    if (!v || v->is_null()) return false;
    try {
        if (f(*v)) return true;
    } catch (const std::exception&) {
    }
    if (ctx) ctx->Error(std::string("field '") + key + "' should be " + kind);
    return false;
}
template <typename F>
bool ReadWith(const json& j, const char* key, LoadContext* ctx, const char* kind, F f) {
    // In the object's own map, by view: no JSON iterators made, no length count of `key` per comparison.
    const auto* object = j.get_ptr<const json::object_t*>();
    // Fields that are not a JSON object at all read as if every key were absent, with no error
    // line from here.
    if (!object) return false;
    auto it = object->find(std::string_view(key));
    return ReadFound(it == object->end() ? nullptr : &it->second, key, ctx, kind, f);
}
bool AsString(const json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}
bool AsBool(const json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
}
// The header's fields, read from their found values.
bool ReadAt(const json* v, const char* key, std::string& out, LoadContext* ctx) {
    return ReadFound(v, key, ctx, "a string", [&](const json& x) { return AsString(x, out); });
}
bool ReadAt(const json* v, const char* key, bool& out, LoadContext* ctx) {
    return ReadFound(v, key, ctx, "true or false", [&](const json& x) { return AsBool(x, out); });
}
// Fills the caller's buffer, which must have room for maxN floats. On failure some entries may
// already be written and n is not set, so callers copy the buffer to their output only on success.
bool Floats(const json& v, float* out, size_t minN, size_t maxN, size_t& n) {
    if (!v.is_array() || v.size() < minN || v.size() > maxN) return false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) return false;
        out[i] = v[i].get<float>();
    }
    n = v.size();
    return true;
}
}  // namespace

bool ReadField(const json& j, const char* key, float& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "a number", [&](const json& v) { if (!v.is_number()) return false; out = v.get<float>(); return true; });
}
bool ReadField(const json& j, const char* key, double& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "a number", [&](const json& v) { if (!v.is_number()) return false; out = v.get<double>(); return true; });
}
// Only numbers written without a fraction or exponent count as integers. 3 is read, while 3.0 and
// 3e0 are stored as floats and get the error line, so nothing is rounded silently.
bool ReadField(const json& j, const char* key, int& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "an integer", [&](const json& v) { if (!v.is_number_integer()) return false; out = v.get<int>(); return true; });
}
bool ReadField(const json& j, const char* key, bool& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "true or false", [&](const json& v) { return AsBool(v, out); });
}
bool ReadField(const json& j, const char* key, std::string& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "a string", [&](const json& v) { return AsString(v, out); });
}
bool ReadField(const json& j, const char* key, Vector2& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "[x, y]", [&](const json& v) {
        float f[2]; size_t n;
        if (!Floats(v, f, 2, 2, n)) return false;
        out = {f[0], f[1]};
        return true;
    });
}
bool ReadField(const json& j, const char* key, Vector3& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "[x, y, z]", [&](const json& v) {
        float f[3]; size_t n;
        if (!Floats(v, f, 3, 3, n)) return false;
        out = {f[0], f[1], f[2]};
        return true;
    });
}
bool ReadField(const json& j, const char* key, Quaternion& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "Euler [x, y, z] or [x, y, z, w]", [&](const json& v) {
        float f[4]; size_t n;
        if (!Floats(v, f, 3, 4, n)) return false;
        // The length chooses the meaning: three numbers are Euler angles and four are a
        // quaternion, normalised so that rounded values in a file still give a unit rotation.
        out = n == 3 ? Quaternion::Euler(f[0], f[1], f[2]) : Quaternion{f[0], f[1], f[2], f[3]}.Normalized();
        return true;
    });
}
bool ReadField(const json& j, const char* key, Color& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "[r, g, b(, a)] or \"#RRGGBB(AA)\"", [&](const json& v) {
        // A string is taken as a hex colour and an array as channel values. An array of three
        // channels gets alpha 1, so [1, 0, 0] is opaque red.
        if (v.is_string()) return Color::FromHex(v.get<std::string>(), out);
        float f[4] = {1, 1, 1, 1}; size_t n;
        if (!Floats(v, f, 3, 4, n)) return false;
        out = {f[0], f[1], f[2], n == 4 ? f[3] : 1.0f};
        return true;
    });
}
bool ReadField(const json& j, const char* key, std::vector<float>& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "a list of numbers", [&](const json& v) {
        if (!v.is_array()) return false;
        // The list is built aside and moved over only when every element has passed, so one bad
        // element leaves the previous list whole. The other list readers below do the same.
        std::vector<float> r;
        for (auto& e : v) { if (!e.is_number()) return false; r.push_back(e.get<float>()); }
        out = std::move(r);
        return true;
    });
}
bool ReadField(const json& j, const char* key, std::vector<int>& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "a list of integers", [&](const json& v) {
        if (!v.is_array()) return false;
        std::vector<int> r;
        for (auto& e : v) { if (!e.is_number_integer()) return false; r.push_back(e.get<int>()); }
        out = std::move(r);
        return true;
    });
}
bool ReadField(const json& j, const char* key, std::vector<std::string>& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "a list of strings", [&](const json& v) {
        if (!v.is_array()) return false;
        std::vector<std::string> r;
        for (auto& e : v) { if (!e.is_string()) return false; r.push_back(e.get<std::string>()); }
        out = std::move(r);
        return true;
    });
}
bool ReadField(const json& j, const char* key, std::vector<Vector3>& out, LoadContext* ctx) {
    return ReadWith(j, key, ctx, "a list of [x, y, z]", [&](const json& v) {
        if (!v.is_array()) return false;
        std::vector<Vector3> r;
        for (auto& e : v) {
            float f[3]; size_t n;
            if (!Floats(e, f, 3, 3, n)) return false;
            r.push_back({f[0], f[1], f[2]});
        }
        out = std::move(r);
        return true;
    });
}

// ---------------------------------------------------------------- load context

LoadContext::LoadContext(std::string file, std::vector<GameObject*>* roots) : mFile(std::move(file)), mRoots(roots) {}

// Used at the front of each error line. With no current object, as when a scene lacks its object
// list, it says "(file)".
std::string LoadContext::ObjectPath() const { return mSelf ? mSelf->transform()->GetPath() : std::string("(file)"); }

// One error fails the whole load: building goes on, so a single run can report several problems,
// but BuildScene and BuildRoot test the flag at the end and destroy what was made. Use it only for
// faults that should reject the file.
void LoadContext::Error(const std::string& message) {
    mFailed = true;
    Log::Error(mFile + ": " + ObjectPath() + ": " + message);
}

// The target is captured by reference and written later, in ResolveAll, so it must stay at the
// same address until then. A member of the component being read does; a local variable does not.
// An absent or null key leaves the target alone.
void LoadContext::ReadRef(const json& fields, const char* key, Ref<GameObject>& out) {
    if (!fields.is_object() || !fields.contains(key) || fields[key].is_null()) return;
    QueueRef(fields[key], [&out](GameObject* go, const std::string&, LoadContext&) { out = Ref<GameObject>(go); });
}

// References wait in a queue because the object they name may come later in the file. The current
// object is stored with each one as the start for relative paths. The component name is optional
// and is handed to the resolver, which decides what to do with it.
void LoadContext::QueueRef(const json& ref, Resolver r) {
    Pending p;
    p.from = mSelf;
    p.fn = std::move(r);
    if (ref.is_string()) {
        p.path = ref.get<std::string>();
    } else if (ref.is_object() && ref.contains("ref") && ref["ref"].is_string()) {
        p.path = ref["ref"].get<std::string>();
        if (ref.contains("component") && ref["component"].is_string()) p.component = ref["component"].get<std::string>();
    } else {
        Error("a reference must be {\"ref\": \"path\"} or a path string");
        return;
    }
    mPending.push_back(std::move(p));
}

// Two kinds of path. One that starts with a dot is followed from the object holding the reference;
// any other starts with the name of a root in this context, followed by a path below it. Null
// means not found.
GameObject* LoadContext::FindByPath(const std::string& path, GameObject* from) const {
    if (path.empty()) return nullptr;
    if (path == "." ) return from;
    if (path[0] == '.') {
        if (!from) return nullptr;
        Transform* cur = from->transform();
        std::string rest = path;
        // Takes off the leading steps one at a time and leaves the rest to Find.
        // "../../Door/Handle" climbs two parents and then looks for "Door/Handle". A ".." after
        // the first name is not treated here.
        while (!rest.empty()) {
            if (rest.rfind("../", 0) == 0) { cur = cur->parent(); rest = rest.substr(3); }
            else if (rest == "..") { cur = cur->parent(); rest.clear(); }
            else if (rest.rfind("./", 0) == 0) { rest = rest.substr(2); }
            else break;
            // Climbing above a root leaves no transform, so the path counts as not found.
            if (!cur) return nullptr;
        }
        if (rest.empty()) return cur->gameObject();
        Transform* t = cur->Find(rest);
        return t ? t->gameObject() : nullptr;
    }
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    if (!mRoots) return nullptr;
    for (GameObject* r : *mRoots) {
        if (!r || r->GetName() != first) continue;
        if (slash == std::string::npos) return r;
        // Roots may share a name. When this one has no such descendant the search goes on with the
        // next, so the first root that holds the full path wins.
        if (Transform* t = r->transform()->Find(path.substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
}

// Call this after all objects of the context are built and its roots are in the list, since paths
// are looked up by name among them. A path that is not found is reported and its resolver is not
// run.
void LoadContext::ResolveAll() {
    // The queue is moved out first, so a resolver that queues another reference does not change
    // the vector being walked.
    auto pending = std::move(mPending);
    mPending.clear();
    for (auto& p : pending) {
        GameObject* keepSelf = mSelf;
        // Makes error lines, including those from the resolver, name the object that holds the
        // reference. The previous object is put back after each one.
        mSelf = p.from;
        GameObject* go = FindByPath(p.path, p.from);
        if (!go) Error("reference to a path that does not exist: '" + p.path + "'");
        else p.fn(go, p.component, *this);
        mSelf = keepSelf;
    }
}

// ---------------------------------------------------------------- transform fields

// A template's transform fields, read once when it is prepared (see the builder below): four key lookups
// and an Euler rotation on every instance of every object were a good part of building one.
namespace detail {
struct PreparedPose {
    const json* source = nullptr;  ///< the fields it was read from; null when they were not all well-formed
    bool position = false, rotation = false, quaternion = false, scale = false;
    Vector3 p;
    Quaternion r, q;
    Vector3 s;
};
}  // namespace detail

namespace {
// Set by the builder around a transform's Deserialize of fields it has already read.
thread_local const detail::PreparedPose* tPose = nullptr;

// Each field as ReadField finds it; a present field of the wrong kind leaves the whole pose to be read at
// build time, where its error line is made.
detail::PreparedPose ReadPose(const json& f) {
    // The returned pose is usable only if its source is set, which happens when every field
    // present is well formed. The source is the address of the JSON, not a copy of it.
    detail::PreparedPose pose;
    const auto* object = f.get_ptr<const json::object_t*>();
    if (!object) return pose;
    auto read = [&](const char* key, auto& out, bool& found) {
        auto it = object->find(std::string_view(key));
        // True here means "nothing wrong", not "found": an absent or null field is fine and leaves
        // its flag off. Only a present field of the wrong kind gives false and ends the chain
        // below.
        if (it == object->end() || it->second.is_null()) return true;
        found = ReadField(f, key, out, nullptr);
        return found;
    };
    if (read("position", pose.p, pose.position) && read("rotation", pose.r, pose.rotation) &&
        read("quaternion", pose.q, pose.quaternion) && read("scale", pose.s, pose.scale))
        pose.source = &f;
    return pose;
}
}  // namespace

// Starts from the current values, so fields that are not given keep them. An instance that
// overrides only the position thus keeps its template's rotation and scale. If both rotation and
// quaternion are given, the quaternion wins, and the two branches must agree on that.
void Transform::Deserialize(const json& f, LoadContext& ctx) {
    Vector3 p = mLocalPosition, s = mLocalScale;
    Quaternion q = mLocalRotation;
    // The address test makes sure the pose belongs to these very fields. A pose with a malformed
    // field has no source and cannot match, so the fields are read again with the context and the
    // error is reported.
    if (const detail::PreparedPose* pose = tPose; pose && pose->source == &f) {
        if (pose->position) p = pose->p;
        if (pose->rotation) q = pose->r;
        if (pose->quaternion) q = pose->q;
        if (pose->scale) s = pose->s;
    } else {
        ReadField(f, "position", p, &ctx);
        ReadField(f, "rotation", q, &ctx);
        ReadField(f, "quaternion", q, &ctx);
        ReadField(f, "scale", s, &ctx);
    }
    mLocalPosition = p;
    mLocalRotation = q;
    mLocalScale = s;
    MarkDirty();
}

// ---------------------------------------------------------------- builder

// An object's keys found once: a template is instanced many times, and looking each key up in the JSON
// map on every instance was most of the cost. The prepared form points into the JSON it came from, which
// stays unchanged while it lives (a loaded template's root is never edited). Every check and error line
// of the builder is made at build time from these pointers, in the same order as they would be from the
// JSON itself, so a malformed file gets the same lines at the same moment.
namespace detail {
// One entry of a component list. An entry without a usable type is kept with typed off, so the
// builder can report it in its turn.
struct PreparedComponent {
    const json* fields = nullptr;
    bool typed = false;       ///< an object with a string "type"
    bool transform = false;   ///< type "Transform"
    std::string type;
    const ComponentRegistry::Factory* factory = nullptr;  ///< null: looked up again when built
    const json* enabled = nullptr;
};
// A null pointer means the key is absent; a key present with a wrong or null value still has its
// pointer, so the builder can judge it. The kids hold one entry per listed child, even for those
// that are not objects.
struct PreparedObject {
    const json* j = nullptr;
    bool object = false;
    const json* name = nullptr;
    const json* tag = nullptr;
    const json* layer = nullptr;
    const json* active = nullptr;
    const json* transform = nullptr;
    const json* components = nullptr;
    const json* children = nullptr;
    const json* tmpl = nullptr;
    std::string newName = "GameObject";
    PreparedPose pose;
    std::vector<PreparedComponent> comps;
    std::vector<PreparedObject> kids;
};
}  // namespace detail

namespace {

using detail::PreparedComponent;
using detail::PreparedObject;

// Deeper objects are never built (the builder stops with an error first), so they are not prepared.
constexpr int kMaxDepth = 64;

PreparedComponent PrepareComponent(const json& cj) {
    PreparedComponent c;
    c.fields = &cj;
    if (!cj.is_object()) return c;
    auto t = cj.find("type");
    if (t == cj.end() || !t->is_string()) return c;
    c.typed = true;
    c.type = t->get<std::string>();
    c.transform = c.type == "Transform";
    // Points at the map's own entry, so it stays good while the registry only grows. An unknown
    // type leaves it null, which is no error yet.
    if (auto f = Factories().find(c.type); f != Factories().end()) c.factory = &f->second;
    if (auto e = cj.find("enabled"); e != cj.end()) c.enabled = &*e;
    return c;
}

// Reads without reporting anything and recurses through the children. The template key is only
// noted: the named template is loaded when the object is built.
PreparedObject Prepare(const json& j, int depth) {
    PreparedObject p;
    p.j = &j;
    p.object = j.is_object();
    if (!p.object) return p;
    // Every key of every object of a scene passes here: compared by length first, no length count per test.
    using namespace std::string_view_literals;
    for (const auto& [key, value] : *j.get_ptr<const json::object_t*>()) {
        const std::string_view k = key;
        const json* v = &value;
        // Sorting by key length means at most two comparisons for a key, and none for most other
        // lengths. A new key must go under its exact length or it will be ignored without notice.
        switch (k.size()) {
            case 3: if (k == "tag"sv) p.tag = v; break;
            case 4: if (k == "name"sv) p.name = v; break;
            case 5: if (k == "layer"sv) p.layer = v; break;
            case 6: if (k == "active"sv) p.active = v; break;
            case 8:
                if (k == "children"sv) p.children = v;
                else if (k == "template"sv) p.tmpl = v;
                break;
            case 9: if (k == "transform"sv) p.transform = v; break;
            case 10: if (k == "components"sv) p.components = v; break;
            default: break;
        }
    }
    if (p.name && p.name->is_string()) p.newName = p.name->get<std::string>();
    if (p.transform) p.pose = ReadPose(*p.transform);
    if (p.components && p.components->is_array()) {
        p.comps.reserve(p.components->size());
        for (const json& cj : *p.components) p.comps.push_back(PrepareComponent(cj));
    }
    // Children one level past the limit still get an entry, though their own children do not. That
    // last level lets BuildObject reach the limit and report it, instead of the objects silently
    // vanishing.
    if (p.children && p.children->is_array() && depth <= kMaxDepth) {
        p.kids.reserve(p.children->size());
        for (const json& c : *p.children) p.kids.push_back(Prepare(c, depth + 1));
    }
    return p;
}

// Prepares on first use and keeps the result with the template, so later instances skip the key
// lookups. It points into the template's root, so editing that JSON afterwards would leave stale
// pointers.
const PreparedObject& PreparedOf(const ObjectTemplate& tmpl) {
    if (!tmpl.prepared) tmpl.prepared = std::make_shared<const PreparedObject>(Prepare(tmpl.root, 0));
    return *tmpl.prepared;
}

std::unique_ptr<Component> CreateComponent(const PreparedComponent& c) {
    if (c.transform) return std::make_unique<Transform>();
    if (c.factory) return (*c.factory)();
    return ComponentRegistry::Create(c.type);  // registered after the template was prepared
}

GameObject* BuildObject(const PreparedObject& p, Transform* parent, int scene, LoadContext& ctx, int depth);

// Fields that are absent keep what the object has. That makes the same code work for a new object
// and for overrides on a template instance. A layer may be given by name or as a number from 0 to
// 31.
void ApplyHeader(GameObject* go, const PreparedObject& p, LoadContext& ctx) {
    std::string name;
    if (ReadAt(p.name, "name", name, &ctx)) go->SetName(name);
    std::string tag;
    if (ReadAt(p.tag, "tag", tag, &ctx)) go->SetTag(tag);
    if (const json* layer = p.layer) {
        if (layer->is_string()) {
            int l = LayerMask::NameToLayer(layer->get_ref<const std::string&>());
            if (l < 0) ctx.Error("unknown layer '" + layer->get<std::string>() + "'");
            else go->SetLayer(l);
        } else if (layer->is_number_integer() && layer->get<int>() >= 0 && layer->get<int>() < 32) {
            go->SetLayer(layer->get<int>());
        } else {
            ctx.Error("field 'layer' should be a layer name");
        }
    }
    bool active = true;
    if (ReadAt(p.active, "active", active, &ctx)) go->SetActive(active);
}

// Offers the prepared pose to Transform::Deserialize through a thread-local pointer, since the
// virtual-style call has no parameter for it. It is cleared right after, so other Deserialize
// calls read their JSON normally.
void DeserializeTransform(Transform* t, const PreparedObject& p, LoadContext& ctx) {
    tPose = &p.pose;
    t->Deserialize(*p.transform, ctx);
    tPose = nullptr;
}

void ApplyTransform(GameObject* go, const PreparedObject& p, LoadContext& ctx) {
    if (!p.transform) return;
    const json& t = *p.transform;
    if (!t.is_object()) {
        ctx.Error("field 'transform' should be an object");
        return;
    }
    // Another transform type is swapped in before the fields are read, so they land in the new
    // one. This also has to precede the children, which are attached to whatever transform the
    // object has by then.
    if (auto type = t.find("type"); type != t.end() && type->is_string() && *type != "Transform") {
        std::string name = type->get<std::string>();
        auto c = ComponentRegistry::Create(name);
        // Null covers both an unregistered type and a component that is not a transform, so both
        // get the same error line.
        auto* tr = dynamic_cast<Transform*>(c.get());
        if (!tr) {
            ctx.Error("unknown transform type '" + name + "'");
            return;
        }
        // Ownership passes from the component pointer to the transform pointer only after the cast
        // has succeeded; on failure the component is still freed by its first owner.
        c.release();
        go->ReplaceTransform(std::unique_ptr<Transform>(tr));
    }
    DeserializeTransform(go->transform(), p, ctx);
}

// For overrides on a template instance, mergeExisting reads the fields into the first component of
// the same type, and only a type the instance lacks is added. Without it each entry makes a new
// component. A bad entry is reported and the rest are still built.
void ApplyComponents(GameObject* go, const PreparedObject& p, LoadContext& ctx, bool mergeExisting) {
    if (!p.components) return;
    if (!p.components->is_array()) {
        ctx.Error("field 'components' should be a list");
        return;
    }
    for (const PreparedComponent& pc : p.comps) {
        if (!pc.typed) {
            ctx.Error("a component needs a \"type\"");
            continue;
        }
        Component* target = nullptr;
        if (mergeExisting)
            for (auto& c : go->components())
                if (c && c->Control()->ptr && pc.type == c->TypeName()) { target = c.get(); break; }
        if (!target) {
            auto c = CreateComponent(pc);
            if (!c) {
                ctx.Error("unknown component type '" + pc.type + "'");
                continue;
            }
            target = go->AttachComponent(std::move(c));
        }
        // References queued while the component reads its fields take their starting object from
        // the context, so it has to be this one. The old value is put back after the catch, so a
        // throwing component does not upset the next one.
        GameObject* keep = ctx.Self();
        ctx.SetSelf(go);
        try {
            target->Deserialize(*pc.fields, ctx);
            // Read after the component's own fields, starting from its present state, so a missing
            // key leaves the component as Deserialize left it.
            bool en = target->enabled();
            if (ReadAt(pc.enabled, "enabled", en, &ctx)) target->SetEnabled(en);
        } catch (const std::exception& e) {
            ctx.Error("component '" + pc.type + "' could not read its fields: " + e.what());
        }
        ctx.SetSelf(keep);
    }
}

void BuildChildren(GameObject* go, const PreparedObject& p, LoadContext& ctx, int depth) {
    if (!p.children) return;
    if (!p.children->is_array()) {
        ctx.Error("field 'children' should be a list");
        return;
    }
    // Children get this object as their parent and no scene handle of their own. A child that
    // fails returns null, which is ignored here because its error has already marked the context.
    for (const PreparedObject& c : p.kids) BuildObject(c, go->transform(), -1, ctx, depth + 1);
}

// Builds one object and everything below it. A plain object is made and filled in the order
// header, transform, components, children. An object naming a template is first built from that
// template and then has its own keys applied on top. References are only queued here, for the
// owner of the context to resolve.
GameObject* BuildObject(const PreparedObject& p, Transform* parent, int scene, LoadContext& ctx, int depth) {
    // Each child level and each template inclusion adds one to the depth, so a template that
    // includes itself ends here and does not recurse forever.
    if (depth > kMaxDepth) {
        ctx.Error("objects nested too deeply (a template including itself?)");
        return nullptr;
    }
    if (!p.object) {
        ctx.Error("an object must be a JSON object");
        return nullptr;
    }
    World& w = World::Get();
    GameObject* go = nullptr;
    if (p.tmpl) {
        if (!p.tmpl->is_string()) {
            ctx.Error("field 'template' should be a resource path");
            return nullptr;
        }
        std::string path = p.tmpl->get<std::string>();
        auto tmpl = Resources::LoadTemplate(path);
        if (!tmpl) {
            ctx.Error("template does not exist: '" + path + "'");
            return nullptr;
        }
        std::vector<GameObject*> innerRoots;
        // The template gets its own context, so its paths are looked up among its own objects and
        // its error lines name its own file, not the one that includes it.
        LoadContext inner(tmpl->file, &innerRoots);
        go = BuildObject(PreparedOf(*tmpl), parent, scene, inner, depth + 1);
        if (go) {
            // The root must be listed before references are resolved. Resolving must also come
            // before the overrides below: they may rename the root, and paths inside the template
            // begin with its original name.
            innerRoots.push_back(go);
            inner.ResolveAll();
            go->SetTemplateSource(tmpl);
        }
        // The inner failure is passed on to the outer context, which rejects the whole load. The
        // partly built object is still returned, so the caller can list it among its roots and
        // destroy it with them.
        if (!go || inner.Failed()) {
            ctx.Error("template '" + path + "' failed to load");
            return go;
        }
        // From here the including file's context is used, so references in the overrides are
        // looked up among its objects. Components merge with those of the template, but listed
        // children are added beside the template's own, even if the names match.
        GameObject* keep = ctx.Self();
        ctx.SetSelf(go);
        ApplyHeader(go, p, ctx);
        if (p.transform) DeserializeTransform(go->transform(), p, ctx);
        ApplyComponents(go, p, ctx, true);
        BuildChildren(go, p, ctx, depth);
        ctx.SetSelf(keep);
        return go;
    }
    go = w.NewGameObject(p.newName, parent, scene);
    GameObject* keep = ctx.Self();
    ctx.SetSelf(go);
    ApplyHeader(go, p, ctx);
    ApplyTransform(go, p, ctx);
    ApplyComponents(go, p, ctx, false);
    BuildChildren(go, p, ctx, depth);
    ctx.SetSelf(keep);
    return go;
}

// Shared by both forms of BuildTemplate. The result is either a complete object with its
// references set or null with nothing left behind. Each path out must call EndBatch to match
// BeginBatch.
GameObject* BuildRoot(const PreparedObject& p, const std::string& file, Transform* parent) {
    std::vector<GameObject*> roots;
    LoadContext ctx(file, &roots);
    World& w = World::Get();
    w.BeginBatch();
    GameObject* go = BuildObject(p, parent, -1, ctx, 0);
    if (go) roots.push_back(go);
    // References are skipped once anything has failed, as the objects are about to go. Resolving
    // can itself fail, so the flag is tested again afterwards.
    if (!ctx.Failed()) ctx.ResolveAll();
    if (ctx.Failed()) {
        if (go) w.DestroyNow(go);
        w.EndBatch();
        return nullptr;
    }
    w.EndBatch();
    return go;
}

}  // namespace

// All or nothing: on success the roots are added to the caller's list, and on failure every object
// in that list is destroyed and it is emptied, including any the caller had put there before. The
// list also serves as the place where absolute paths are looked up.
bool SceneLoader::BuildScene(const json& sceneJson, const std::string& file, int sceneHandle,
                             std::vector<GameObject*>& roots) {
    LoadContext ctx(file, &roots);
    if (!sceneJson.is_object() || !sceneJson.contains("objects") || !sceneJson["objects"].is_array()) {
        ctx.Error("a scene needs an \"objects\" list");
        return false;
    }
    World& w = World::Get();
    w.BeginBatch();
    // The prepared form lasts only for this one build. That is enough, because queued references
    // hold copies of their paths and do not point into it.
    for (const json& o : sceneJson["objects"])
        if (GameObject* g = BuildObject(Prepare(o, 0), nullptr, sceneHandle, ctx, 0)) roots.push_back(g);
    if (!ctx.Failed()) ctx.ResolveAll();
    // Destroying happens before EndBatch, so the objects of a rejected scene are gone by the time
    // the batch closes.
    if (ctx.Failed()) {
        for (GameObject* g : roots) w.DestroyNow(g);
        roots.clear();
        w.EndBatch();
        return false;
    }
    w.EndBatch();
    return true;
}

// Prepares the JSON on every call and keeps nothing, so it suits one-off objects; the overload
// below reuses the form stored with the template.
GameObject* SceneLoader::BuildTemplate(const json& objectJson, const std::string& file, Transform* parent) {
    return BuildRoot(Prepare(objectJson, 0), file, parent);
}

GameObject* SceneLoader::BuildTemplate(const ObjectTemplate& tmpl, Transform* parent) {
    return BuildRoot(PreparedOf(tmpl), tmpl.file, parent);
}

}  // namespace eng
