// The XML serializer's registry, document text and scalar text forms.
#include "toolkit/XmlSerializer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

namespace {
// The codec of a nested registered type passes no error string and drops the result of
// WriteRegistered, so a failure deep inside a write reaches Serialize only through these two. They
// are per thread so that writes on different threads don't mix their errors.
thread_local std::string tWriteError;
thread_local bool tWriting = false;

bool Whole(const char* text, const char* end, const std::from_chars_result& r) {
    // The whole text must be used up, so "12x" fails although from_chars reads 12 from it.
    return r.ec == std::errc() && r.ptr == end && end != text;
}

/// The text without the blanks around it (numbers may be written with surrounding white space).
std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

/// Where from_chars should start: after one leading '+', which it does not take itself; null for "+"
/// followed by another sign.
const char* NumberStart(const std::string& t) {
    // Callers rule out an empty text first. The pointer returned leads into `t`, which must
    // outlive it.
    if (t[0] != '+') return t.c_str();
    if (t.size() > 1 && (t[1] == '+' || t[1] == '-')) return nullptr;
    return t.c_str() + 1;
}

// Spellings are matched exactly, case included. The number readers try this before their character
// filter, which would refuse the letters.
bool NonFinite(const std::string& t, double& out) {
    if (t == "NaN") out = std::nan("");
    else if (t == "INF" || t == "Infinity") out = HUGE_VAL;
    else if (t == "-INF" || t == "-Infinity") out = -HUGE_VAL;
    else return false;
    return true;
}
}  // namespace

bool XmlSerializer::ReadContext::Fail(const std::string& what) {
    // Only the first failure is kept. Readers leave their path entries in place when they fail, so
    // the path still names the element at fault, as in "PlayerRecord/scores/int[2]".
    if (error.empty()) error = Path() + ": " + what;
    return false;
}

std::string XmlSerializer::ReadContext::Path() const {
    std::string p;
    for (const auto& s : path) p += (p.empty() ? "" : "/") + s;
    return p;
}

std::map<std::type_index, XmlSerializer::TypeEntry>& XmlSerializer::Registry() {
    // Built on first use, so types can register from static initialisers in whatever order those
    // run.
    static std::map<std::type_index, TypeEntry> registry;
    return registry;
}

const XmlSerializer::TypeEntry* XmlSerializer::Find(std::type_index type) {
    auto& r = Registry();
    auto it = r.find(type);
    // The pointer stays good while other types are added, as a map does not move its entries.
    return it == r.end() ? nullptr : &it->second;
}

std::string XmlSerializer::RegisteredElement(std::type_index type) {
    const TypeEntry* e = Find(type);
    return e ? e->element : std::string();
}

void XmlSerializer::BeginWrite() {
    // Drops what an earlier write on this thread may have left.
    tWriteError.clear();
    tWriting = true;
}

bool XmlSerializer::EndWrite(std::string* error) {
    tWriting = false;
    if (tWriteError.empty()) return true;
    if (error) *error = tWriteError;
    return false;
}

// `obj` must point to an object of exactly `type`, since the stored function casts the untyped
// pointer straight back.
bool XmlSerializer::WriteRegistered(std::type_index type, const void* obj, pugi::xml_node node, std::string* error) {
    const TypeEntry* e = Find(type);
    if (!e) {
        std::string why = std::string("field type ") + type.name() + " is not registered with the XML serializer";
        // Recorded only between BeginWrite and EndWrite, and only the first problem; a direct
        // caller gets its reason through `error`.
        if (tWriting && tWriteError.empty()) tWriteError = why;
        if (error) *error = why;
        return false;
    }
    e->write(obj, node);
    return true;
}

bool XmlSerializer::ReadRegistered(std::type_index type, void* obj, pugi::xml_node node, ReadContext& ctx) {
    const TypeEntry* e = Find(type);
    if (!e) return ctx.Fail(std::string("field type ") + type.name() + " is not registered with the XML serializer");
    return e->read(obj, node, ctx);
}

std::string XmlSerializer::ToDocument(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool XmlSerializer::Parse(const std::string& xml, pugi::xml_document& doc, std::string* error) {
    // Keep white-space-only texts: a string field of blanks must read back as written.
    const unsigned flags = pugi::parse_default | pugi::parse_ws_pcdata_single;
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), flags, pugi::encoding_utf8);
    if (!r) {
        if (error)
            *error = std::string("not well-formed XML at byte ") + std::to_string(r.offset) + ": " + r.description();
        return false;
    }
    if (!doc.document_element()) {
        if (error) *error = "no root element";
        return false;
    }
    return true;
}

std::string XmlSerializer::FormatDouble(double v) {
    // Handled before to_chars, which would write "nan" and "inf", spellings that NonFinite does
    // not match.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back the same value
    return std::string(buf, r.ptr);
}

// Has its own float conversion because the shortest text depends on the type: 0.1f gives "0.1"
// here, but "0.10000000149011612" when widened to double.
std::string XmlSerializer::FormatFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool XmlSerializer::ParseDouble(const char* text, double& out) {
    const std::string t = Trimmed(text);
    if (NonFinite(t, out)) return true;
    // from_chars would also take "inf" and "nan" spelled otherwise; only digits, signs, points and exponents.
    if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    const char* b = NumberStart(t);
    if (!b) return false;
    const char* e = t.c_str() + t.size();
    // Read into a local, so a failed parse leaves `out` as it was.
    double v;
    if (!Whole(b, e, std::from_chars(b, e, v))) return false;
    out = v;
    return true;
}

bool XmlSerializer::ParseFloat(const char* text, float& out) {
    const std::string t = Trimmed(text);
    double nf;
    if (NonFinite(t, nf)) {
        out = static_cast<float>(nf);
        return true;
    }
    if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    const char* b = NumberStart(t);
    if (!b) return false;
    const char* e = t.c_str() + t.size();
    float v;
    // Converting straight to float makes a value beyond its range, such as "1e39", fail here
    // instead of turning into infinity.
    if (!Whole(b, e, std::from_chars(b, e, v))) return false;
    out = v;
    return true;
}

bool XmlSerializer::ParseInteger(const char* text, long long& out) {
    const std::string t = Trimmed(text);
    if (t.empty()) return false;
    const char* b = NumberStart(t);
    if (!b) return false;
    const char* e = t.c_str() + t.size();
    long long v;
    // Only the range of long long is tested here; the integer codec then compares the value with
    // the limits of its narrower type.
    if (!Whole(b, e, std::from_chars(b, e, v))) return false;
    out = v;
    return true;
}

bool XmlSerializer::ParseUnsigned(const char* text, unsigned long long& out) {
    const std::string t = Trimmed(text);
    // A minus sign is refused outright, so "-0" fails too.
    if (t.empty() || t[0] == '-') return false;
    const char* b = NumberStart(t);
    if (!b) return false;
    const char* e = t.c_str() + t.size();
    unsigned long long v;
    if (!Whole(b, e, std::from_chars(b, e, v))) return false;
    out = v;
    return true;
}

bool XmlSerializer::ParseBool(const char* text, bool& out) {
    const std::string t = Trimmed(text);
    // "1" and "0" are accepted beside the words the codec writes. Other capitalisation fails, and
    // so does an empty element.
    if (t == "true" || t == "1") out = true;
    else if (t == "false" || t == "0") out = false;
    else return false;
    return true;
}
