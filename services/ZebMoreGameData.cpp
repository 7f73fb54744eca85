// Manifest reading: kind checks per key, and refusal of entries whose names would leave the cache folder.
#include "services/ZebMoreGameData.h"

#include <cctype>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/core/Settings.h"

using nlohmann::json;

// Parse turns manifest text into records: it reads the top-level keys into a local manifest and
// hands each element of "info" to ReadEntry, which relies on the field readers and the static
// checks of name, address and digest. A top-level fault ends the whole parse, while a faulty entry
// costs just that entry and leaves a warning. The file name checked there is later joined to the
// cache folder by GifLocalPath, which adds a slash when the folder lacks one and does no checking
// of its own.
std::string MoreGameInfo::GifLocalPath() const {
    std::string dir = eng::Paths::temporaryCachePath();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + gifFileName;
}

bool ZebMoreGameData::IsPlainFileName(const std::string& name) {
    if (name.empty() || name == ".") return false;
    // Two dots are refused anywhere in the name, so "a..gif" fails as well as "..".
    if (name.find("..") != std::string::npos) return false;
    // Reading the bytes as unsigned matters: with a signed char, UTF-8 bytes from 0x80 up would be
    // negative, fall below 0x20 and be refused as control characters.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

bool ZebMoreGameData::IsWebAddress(const std::string& url) {
    std::size_t rest = 0;
    auto startsWithNoCase = [&](const char* prefix) {
        std::size_t n = std::char_traits<char>::length(prefix);
        if (url.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        rest = n;
        return true;
    };
    if (!startsWithNoCase("https://") && !startsWithNoCase("http://")) return false;
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;  // no host
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool ZebMoreGameData::IsSecureWebAddress(const std::string& url) {
    if (!IsWebAddress(url) || url.size() < 8) return false;
    std::string scheme = url.substr(0, 8);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "https://";
}

std::string ZebMoreGameData::Printable(const std::string& text, std::size_t maxBytes) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The limit is compared with the escaped output, before the next input byte is taken. An
        // escape may therefore run past it: with maxBytes 200, a four-byte "\x01" added at 199
        // gives 203, and the dots make 206.
        if (out.size() >= maxBytes) {
            out += "...";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Escaping the backslash itself keeps a real line break, printed as \n, distinct from a
        // backslash and an n in the input, printed as \\n.
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Reads one field; absent or null keeps the default. False on a wrong kind, with the key in `why`.
bool ReadString(const json& j, const char* key, std::string& out, std::string& why) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) {
        why = std::string("\"") + key + "\" is a " + it->type_name() + ", not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool ReadInt32(const json& j, const char* key, int& out, std::string& why) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    // The JSON library stores parsed non-negative integers as unsigned. Comparing in 64 bits
    // before narrowing keeps 4294967295 from turning into -1; it drops through to the error
    // instead.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
        out = static_cast<int>(it->get<std::uint64_t>());
        return true;
    }
    // is_number_integer is true for unsigned values too, so those that failed the range test above
    // must be kept out here, where reading them as signed could wrap. A real number such as 1.0
    // matches neither branch and is refused.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
        std::int64_t v = it->get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
            out = static_cast<int>(v);
            return true;
        }
    }
    why = std::string("\"") + key + "\" is not a 32-bit integer";
    return false;
}

// An MD5 digest in hexadecimal, either letter case, made upper-case (the form CryptUtils::Md5 gives).
bool NormalizeDigest(std::string& digest) {
    if (digest.size() != 32) return false;
    for (char& c : digest) {
        // A bad character stops the loop with the digits before it already upper-cased, so
        // ReadEntry's warning may show the digest in a different case from the manifest.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

bool ReadEntry(const json& j, MoreGameInfo& e, std::string& why) {
    if (!j.is_object()) {
        why = std::string("it is a ") + j.type_name() + ", not an object";
        return false;
    }
    // The chain stops at the first field of a wrong kind, and `why` names that one alone.
    if (!ReadString(j, "bundleID", e.bundleID, why) || !ReadString(j, "name", e.name, why) ||
        !ReadString(j, "title", e.title, why) || !ReadString(j, "buttonText", e.buttonText, why) ||
        !ReadString(j, "gif", e.gif, why) || !ReadString(j, "gifFileName", e.gifFileName, why) ||
        !ReadString(j, "gifHash", e.gifHash, why) || !ReadString(j, "url", e.url, why) ||
        !ReadInt32(j, "priority", e.priority, why))
        return false;
    if (e.priority < 0) {
        why = "\"priority\" is negative";
        return false;
    }
    // A missing key leaves the string empty, which this check refuses, so "gifFileName" is in
    // effect required. The same holds for "gif" and "gifHash" below, while the other fields may be
    // absent.
    if (!ZebMoreGameData::IsPlainFileName(e.gifFileName)) {
        why = "\"gifFileName\" '" + ZebMoreGameData::Printable(e.gifFileName) + "' is not a plain file name";
        return false;
    }
    // A picture from a plain http address could be swapped on the way; only a checked server is asked.
    if (!ZebMoreGameData::IsSecureWebAddress(e.gif)) {
        why = "\"gif\" '" + ZebMoreGameData::Printable(e.gif) + "' is not an https address";
        return false;
    }
    // Only a picture matching its digest is cached: without a well-formed one the entry could never complete.
    if (!NormalizeDigest(e.gifHash)) {
        why = "\"gifHash\" '" + ZebMoreGameData::Printable(e.gifHash) + "' is not an MD5 digest (32 hexadecimal digits)";
        return false;
    }
    return true;
}

}  // namespace

bool ZebMoreGameData::Parse(const std::string& text, ZebMoreGameData& out, std::string* error,
                            std::vector<std::string>* warnings) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The last argument turns exceptions off: broken text gives a discarded value, tested on the
    // next line, instead of a throw.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return fail("manifest is not valid JSON (damaged or cut off)");
    if (!j.is_object()) return fail(std::string("manifest is a ") + j.type_name() + ", not an object");

    // Filling a local record keeps `out` as it was through every failing return below.
    ZebMoreGameData d;
    std::string why;
    if (auto it = j.find("timestamp"); it != j.end() && !it->is_null()) {
        // A value above the signed 64-bit maximum, such as 9223372036854775808, counts as an
        // integer but would wrap to a negative timestamp, so it is refused.
        if (it->is_number_integer() && !(it->is_number_unsigned() &&
                                         it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
            d.timestamp = it->get<std::int64_t>();
        else
            return fail("\"timestamp\" is not a 64-bit integer");
    }
    if (auto it = j.find("enable"); it != j.end() && !it->is_null()) {
        if (!it->is_boolean()) return fail(std::string("\"enable\" is a ") + it->type_name() + ", not a bool");
        d.enable = it->get<bool>();
    }
    if (!ReadString(j, "bundleId", d.bundleId, why)) return fail(why);
    if (auto it = j.find("info"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) return fail(std::string("\"info\" is a ") + it->type_name() + ", not an array");
        // `i` counts positions in the JSON array, skipped ones included. If entry 0 is refused,
        // entry 1 becomes info[0], yet warnings go on using the array's numbering.
        for (std::size_t i = 0; i < it->size(); ++i) {
            MoreGameInfo e;
            if (ReadEntry((*it)[i], e, why)) {
                d.info.push_back(std::move(e));
            } else if (warnings) {
                warnings->push_back("entry " + std::to_string(i) + " skipped: " + why);
            }
        }
    }
    // The whole record is replaced, so entries already in `out` go, along with their Completed
    // flags.
    out = std::move(d);
    return true;
}
