// Resource path constants that go with the configuration tables.
#pragma once

struct ConstValue {
    /// Resource folder of mould models and part templates: "Entities/Prefabs/" + kit [+ "/" + n].
    static constexpr const char* PART_PREFAB_RES_DIR_PREFIX = "Entities/Prefabs/";
    /// Project folder of the loadable resources; not used at run time.
    static constexpr const char* RES_DIR_PREFIX = "Assets/Game/Resources/";
};
