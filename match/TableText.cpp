// Splitting, field conversions and the record walk of the configuration table format.
#include "match/TableText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/Log.h"

namespace {

// Turns the text of a configuration table into records and fields, and converts single fields to
// numbers and flags. Walk cuts the text into records with Split, cuts each record into fields and
// hands them to the caller's builder, stopping at the first record it cannot take. The conversions
// trim white space themselves, because Split leaves its pieces as they stand. Fields and keys are
// views into the caller's text, so that text must outlive whatever holds on to them.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool HasControlCharacter(std::string_view s) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass for a control character.
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

std::vector<std::string_view> TableText::Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> out;
    // An empty separator would be found at `start` again and again without moving it, so the loop
    // below would not end.
    if (separator.empty()) {
        out.push_back(text);
        return out;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The tail may be empty: "a%^%" ends with start == 4 == size, where substr still gives
            // a valid empty view, so the result is "a" and "".
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

bool TableText::TryInt32(std::string_view field, std::int32_t& out) {
    std::string_view s = Trim(field);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Stops while `value` is still small, so a long digit run cannot overflow 64 bits. The
        // bound is one above the maximum because 2147483648 is valid after a minus sign; the check
        // below turns it down without one.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return false;
    // Written on success only: a caller's `out` keeps its old value when the field does not parse.
    out = static_cast<std::int32_t>(value);
    return true;
}

std::int32_t TableText::ToInt32(std::string_view field) {
    std::int32_t v = 0;
    return TryInt32(field, v) ? v : 0;
}

float TableText::ToFloat(std::string_view field) {
    std::string_view s = Trim(field);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars takes its own '-' and words like "inf"; only plain digits, '.' and an exponent are ours.
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return 0.0f;
    double value = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // The end check refuses trailing text, so "1.5x" gives 0 and not 1.5. A number too large for a
    // double, such as 1e400, comes back as an error code; one too large just for a float is caught
    // by isfinite.
    if (ec != std::errc() || end != s.data() + s.size()) return 0.0f;
    float f = static_cast<float>(negative ? -value : value);
    return std::isfinite(f) ? f : 0.0f;
}

bool TableText::ToBool(std::string_view field) {
    std::string_view s = Trim(field);
    if (s.size() != 4) return false;
    const char* want = "true";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = s[i];
        // Folds ASCII letters by hand, so the result does not depend on the C locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != want[i]) return false;
    }
    return true;
}

std::string TableText::FloatText(double value) {
    char buf[64];
    // The shortest form of a double takes at most 24 characters, well inside the buffer. to_chars
    // writes no terminating zero, hence the string built from a range.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string TableText::Printable(std::string_view text) {
    constexpr std::size_t kMax = 60;
    std::string out;
    std::size_t shown = 0;
    for (char c : text) {
        // Counts characters of the input, not of the output: 60 line feeds print as 120 characters
        // without dots, while a 61st input character brings the "...".
        if (shown == kMax) {
            out += "...";
            break;
        }
        ++shown;
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            static const char* hex = "0123456789ABCDEF";
            out += "\\x";
            // High half first: 0x1B gives digits 1 and 11, printed as \x1B.
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool TableText::Walk(std::string_view tableName, std::string_view text, std::size_t fieldCount,
                     const std::function<Verdict(const Record&)>& add) {
    // Allowed by the format, but an editor's byte-order mark silently renames the first record.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        eng::Log::Warning("Table " + std::string(tableName) +
                          ": the text starts with a UTF-8 byte-order mark, which becomes part of the first key");
    const std::vector<std::string_view> records = Split(text, kRecordSeparator);
    Record record;
    for (std::size_t i = 0; i < records.size(); ++i) {
        record.index = i;
        record.fields = Split(records[i], kFieldSeparator);
        // Split returns at least one piece, so front() is valid even for an empty record. The view
        // points into `text`, not into record.fields.
        const std::string_view key = record.fields.front();
        // Built only when a line is written: the walk is on the start-up path.
        auto where = [&] {
            return "Table " + std::string(tableName) + ": record " + std::to_string(i) + " (key \"" +
                   Printable(key) + "\"): ";
        };
        auto kept = [&] {
            // The walk ends at the first failure, so the index of the failing record is also the
            // number taken before it.
            return "; parse stopped, " + std::to_string(i) + " record" + (i == 1 ? "" : "s") + " kept";
        };
        if (record.fields.size() < fieldCount) {
            // With two fields needed, "a%^%1%-%" leaves an empty record at index 1 and gets this
            // message. An entirely empty text is a lone record at index 0 and gets the field count
            // message instead. Extra fields are no error.
            if (records[i].empty() && i > 0 && i + 1 == records.size())
                eng::Log::Error(where() + "empty record after a trailing record separator \"%-%\"" + kept());
            else
                eng::Log::Error(where() + std::to_string(record.fields.size()) + " field" +
                                (record.fields.size() == 1 ? "" : "s") + ", " + std::to_string(fieldCount) +
                                " needed" + kept());
            return false;
        }
        if (add(record) == Verdict::DuplicateKey) {
            eng::Log::Error(where() + "duplicate key" + kept());
            return false;
        }
        // Allowed by the format, but almost always a line break left between records by an editor.
        if (HasControlCharacter(key))
            eng::Log::Warning(where() + "the key holds a line break or another control character");
    }
    return true;
}
