// Shared field readers of the UI components (enumerations by name or number).
#pragma once

#include <initializer_list>
#include <string>

#include "platform/core/Serialization.h"

namespace eng::ui_detail {

/// Reads `key` as one of `names` (or its index); leaves `out` and reports through ctx on anything else.
template <typename E>
bool ReadEnum(const nlohmann::json& f, const char* key, E& out, std::initializer_list<const char*> names,
              LoadContext& ctx) {
    if (!f.contains(key)) return false;
    const auto& v = f[key];
    int i = 0;
    if (v.is_string()) {
        for (const char* n : names) {
            if (v.get<std::string>() == n) {
                out = static_cast<E>(i);
                return true;
            }
            ++i;
        }
    } else if (v.is_number_integer()) {
        int k = v.get<int>();
        if (k >= 0 && k < static_cast<int>(names.size())) {
            out = static_cast<E>(k);
            return true;
        }
    }
    ctx.Error(std::string("field \"") + key + "\" has an unknown value " + v.dump());
    return false;
}

}  // namespace eng::ui_detail
