// UTF-8 and UTF-16 conversions for strings that cross to a native side speaking UTF-16 (Java).
#pragma once

#include <string>

namespace eng {

/// Decodes UTF-8 into UTF-16 (surrogate pairs beyond the basic plane). Malformed, overlong or surrogate
/// sequences become U+FFFD (one per bad byte), so no outside input can break a call.
std::u16string Utf8ToUtf16(const std::string& s);
/// Encodes UTF-16 into UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& s);

}  // namespace eng
