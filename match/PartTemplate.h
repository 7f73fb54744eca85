// A part-count record: how many numbered part templates a kit folder holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/TableBase.h"

/// Table "PartTemplate", keyed by kit folder (a MouldTemplate's mouldPrefab).
class PartTemplate : public TableBase<PartTemplate> {
public:
    static constexpr const char* kTableName = "PartTemplate";
    static constexpr std::size_t kFieldCount = 2;

    std::string key;
    /// Number of parts; their templates are named "1" to totalNum.
    std::int32_t totalNum = 0;

    void ReadFields(const std::vector<std::string_view>& fields);
};
