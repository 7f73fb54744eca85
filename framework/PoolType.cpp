// Resource folders of the pooled template kinds.
#include "framework/PoolType.h"

// Supplies the folder that goes before a template's name: MoldFill with "Cup" gives
// "Entities/Prefabs/MoldFill/Cup", None just "Cup".
const char* PoolTypePathPrefix(PoolType type) {
    switch (type) {
        case PoolType::None: return "";
        case PoolType::MoldFill: return "Entities/Prefabs/MoldFill/";
    }
    return "";
}

std::string PoolTypeResourcePath(PoolType type, const std::string& name) { return PoolTypePathPrefix(type) + name; }
