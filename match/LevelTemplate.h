// A level record: the moulds every table works through and the length of the countdown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "match/TableBase.h"

/// Table "LevelTemplate". Levels are used by position in file order, not by key.
class LevelTemplate : public TableBase<LevelTemplate> {
public:
    static constexpr const char* kTableName = "LevelTemplate";
    static constexpr std::size_t kFieldCount = 5;

    std::string key;
    /// Comma-separated MouldTemplate keys, worked through in order and then from the first again.
    std::string mouldPrefab;
    /// Countdown start value, whole seconds.
    std::int32_t time = 0;
    /// Carried in the record; nothing reads it.
    std::string robMouldPrefab;
    /// Carried in the record; nothing reads it.
    std::int32_t robTime = 0;

    /// Fills the fields after the key from `fields` (at least kFieldCount of them).
    void ReadFields(const std::vector<std::string_view>& fields);
};
