// A message record: a list of string keys resolved against the string table when the table is parsed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "match/StringTemplate.h"
#include "match/TableBase.h"

/// Table "MessageTemplate". Column 1 holds comma-separated StringTemplate keys; parsing it parses the
/// string table too. The reminders read Tem("notify:nextday")->text->text (text may be null: check it).
class MessageTemplate : public TableBase<MessageTemplate> {
public:
    static constexpr const char* kTableName = "MessageTemplate";
    static constexpr std::size_t kFieldCount = 2;

    std::string key;
    /// The first entry of textList; nullptr when the list is empty or its first key was not found.
    std::shared_ptr<const StringTemplate> text;
    /// One entry per non-empty key of column 1, in order; nullptr where a key is not in the string table.
    std::vector<std::shared_ptr<const StringTemplate>> textList;

    void ReadFields(const std::vector<std::string_view>& fields);
};
