// Kinds of pooled object templates, each naming the resource folder its templates are loaded from.
#pragma once

#include <cstdint>
#include <string>

enum class PoolType : std::int32_t {
    None = 0,      ///< the template's name is its resource path
    MoldFill = 1,  ///< under "Entities/Prefabs/MoldFill/"
};

/// The folder prefix of a kind's templates ("" for None); "" for a value outside the enumeration.
const char* PoolTypePathPrefix(PoolType type);
/// The resource path of the template named `name` of that kind.
std::string PoolTypeResourcePath(PoolType type, const std::string& name);
