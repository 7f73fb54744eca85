// General helpers: "|||" choices, time since 1970, label setters, formatting, scientific counts, JSON reads.
#include "toolkit/VornTools.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/core/GameObject.h"
#include "platform/ui/Text.h"

namespace {

// Matches the space and the codes from tab to carriage return (tab, line feed, vertical tab, form
// feed, return), whatever the locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Only narrows the view, so the result points into the caller's string and is valid only as long
// as that string is.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string TwoDigits(long long v) {
    std::string s = std::to_string(v);
    return (v >= 0 && v < 10) ? "0" + s : s;
}

// n / unit to one decimal, halves away from zero, for n >= unit > 0; exact, as n is whole.
std::string Tenths(long long n, long long unit) {
    // Working in tenths of the unit keeps the sum in integers. For 1250 and unit 1000, tenth is
    // 100, so 12 whole tenths remain with a rest of 50; twice 50 reaches 100, which rounds up to
    // 13 and gives "1.3". The unit must be a multiple of 10.
    const long long tenth = unit / 10;
    long long tenths = n / tenth + ((n % tenth) * 2 >= tenth ? 1 : 0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string VornTools::GetRandomString(const std::string& str) {
    static const std::string kSep = "|||";
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = str.find(kSep, start);
        if (at == std::string::npos) {
            // The rest after the last separator is added even when it is empty, so `parts` has at
            // least one element and the draw below has something to pick. "a|||" gives "a" and "".
            parts.push_back(str.substr(start));
            break;
        }
        parts.push_back(str.substr(start, at - start));
        start = at + kSep.size();
    }
    // The upper bound is the size itself, as Range leaves its integer maximum out.
    return parts[static_cast<std::size_t>(eng::Random::Range(0, static_cast<int>(parts.size())))];
}

double VornTools::GetCurrentTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    // The local calendar time taken as UTC: the zone's offset stays in, as the callers expect.
    const double whole = static_cast<double>(timegm(&local));
    // The calendar conversion works in whole seconds, so the part of a second it drops is measured
    // against the same `secs` and added back.
    const double frac = duration<double>(now - system_clock::from_time_t(secs)).count();
    return whole + frac;
}

// As the zone's offset is in the value, the whole part of the day count changes at local midnight,
// not at midnight UTC.
double VornTools::GetCurrentTimeInDays() { return GetCurrentTime() / 86400.0; }
double VornTools::GetCurrentTimeInMills() { return GetCurrentTime() * 1000.0; }

std::string VornTools::LabelText(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The bounds test lets a lone backslash at the end through as it is. There is no escape
        // for the sequence itself: of two backslashes followed by n, the first is copied and the
        // second still makes a line break.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += value[i];
        }
    }
    return out;
}

void VornTools::SetText(eng::Text* objText, const std::string& value) {
    if (objText) objText->SetText(LabelText(value));
}

void VornTools::SetText(eng::GameObject* obj, const std::string& value) {
    // An object without a Text component passes null on, which the overload above ignores.
    if (obj) SetText(obj->GetComponent<eng::Text>(), value);
}

std::string VornTools::TimeText(long long time) {
    const long long minutes = (time / 60) % 60;
    const long long seconds = time % 60;
    return TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

void VornTools::SetTimeText(eng::Text* text, long long time) {
    if (text) text->SetText(TimeText(time));
}

void VornTools::SetTimeText(eng::Text* text, const std::string& preFix, long long time) {
    // The text goes to the label directly, not through LabelText, so a backslash and n in `preFix`
    // stay as written.
    if (text) text->SetText(preFix + TimeText(time));
}

std::string VornTools::NumberText(long long number, const std::string& preFix) {
    std::string body;
    // The largest unit is tested first, so each call meets the n >= unit that Tenths needs.
    // Negative numbers fall through to the plain form.
    if (number >= 1000000000LL) body = Tenths(number, 1000000000LL) + "B";
    else if (number >= 1000000LL) body = Tenths(number, 1000000LL) + "M";
    else if (number >= 1000LL) body = Tenths(number, 1000LL) + "K";
    else body = std::to_string(number);
    if (preFix.empty()) return body;
    std::string out;
    for (std::size_t i = 0; i < preFix.size();) {
        // compare stops at the end of the string, so the test also holds for the last two
        // characters. Inserted text is not scanned again, and a format without "{0}" comes back
        // without the number.
        if (preFix.compare(i, 3, "{0}") == 0) {
            out += body;
            i += 3;
        } else {
            out += preFix[i++];
        }
    }
    return out;
}

void VornTools::SetNumberText(eng::Text* text, long long number, const std::string& preFix) {
    if (text) text->SetText(NumberText(number, preFix));
}

void VornTools::ToScientificCount(double num, double& newNum, int& power) {
    const double a = std::fabs(num);
    // log10(0) is -inf, which no integer holds: a zero or non-finite number stays as it is.
    if (a == 0.0 || !std::isfinite(a)) {
        newNum = num;
        power = 0;
        return;
    }
    // 1500 has a logarithm of about 3.18, so the power is 3 and newNum 1.5. Below 1, truncation
    // moves the power up: 0.005 has about -2.3, which gives power -2 and newNum 0.5.
    power = static_cast<int>(std::trunc(std::log10(a)));
    const double sign = num < 0 ? -1.0 : 1.0;
    newNum = sign * a / std::pow(10.0, power);
}

void VornTools::ToPower(double num, int oldpower, double& newNum) {
    newNum = num / std::pow(10.0, oldpower);
    if (newNum == 0.0 || !std::isfinite(newNum)) return;
    char buf[64];
    // The exponent is read from the decimal text, which avoids a logarithm rounding the wrong way
    // next to a power of ten. With num 5e20 and oldpower 3 the text is "5e+17", and exponent 17
    // turns the result into 0.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, newNum, std::chars_format::scientific);
    if (ec != std::errc()) return;
    std::string_view s(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = s.find('e');
    if (e == std::string_view::npos) return;
    int exponent = 0;
    std::string_view exp = s.substr(e + 1);
    // from_chars takes a minus sign but no plus, which to_chars writes for exponents from 0 up.
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    // The default text of a double turns to exponent notation from 1E+15 up and below 1E-05.
    if (exponent >= 15 || exponent < -5) newNum = 0.0;
}

bool VornTools::ParseBool(const std::string& text, bool& out) {
    std::string_view s = Trim(text);
    std::string lower;
    for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "true") out = true;
    else if (lower == "false") out = false;
    else return false;
    return true;
}

bool VornTools::ParseInteger(const std::string& text, long long& out) {
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    // The end test refuses leftovers, so "3.0" is no integer. from_chars may already have stored
    // the leading digits by then, so `out` counts only when the result is true.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool VornTools::ParseReal(const std::string& text, double& out) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // After the one optional sign a digit or point must follow. This keeps out a second sign and
    // the words "inf" and "nan", which from_chars would accept.
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return false;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = negative ? -v : v;
    return true;
}
