// A mould record: which kit a mould is, how many parts start in it and which wrong parts join its heap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/TableBase.h"

/// Table "MouldTemplate". The first record in file order is the guide mould.
class MouldTemplate : public TableBase<MouldTemplate> {
public:
    static constexpr const char* kTableName = "MouldTemplate";
    static constexpr std::size_t kFieldCount = 5;

    std::string key;
    /// Kit folder under "Entities/Prefabs/": the model is that template, its parts "<folder>/1" ... "/N";
    /// also the key of the kit's PartTemplate record.
    std::string mouldPrefab;
    /// How many parts sit in the mould from the start.
    std::int32_t firstSetNum = 0;
    /// "a,b": the number of wrong parts is drawn from a to b - 1 (exactly a when a equals b).
    std::string wrongNum;
    /// Comma-separated kit folders the wrong parts come from; may name the mould's own folder.
    std::string wrongPrefabs;

    void ReadFields(const std::vector<std::string_view>& fields);
};
