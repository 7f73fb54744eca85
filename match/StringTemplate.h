// A localised string record; the table comes from "StringTemplate" or, in Chinese, "StringTemplate_Chinese".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "match/TableBase.h"

/// Table "StringTemplate". "@" labels look up their whole object name ("@rank_1") with Tem.
class StringTemplate : public TableBase<StringTemplate> {
public:
    static constexpr const char* kTableName = "StringTemplate";
    static constexpr std::size_t kFieldCount = 2;

    std::string key;
    /// The text, exactly as stored.
    std::string text;

    void ReadFields(const std::vector<std::string_view>& fields);
};
