// Builds a message's string list from its key column.
#include "match/MessageTemplate.h"

void MessageTemplate::ReadFields(const std::vector<std::string_view>& fields) {
    textList.clear();
    for (std::string_view item : TableText::Split(fields[1], ",")) {
        if (item.empty()) continue;
        auto found = StringTemplate::Tem(std::string(item));
        // Kept as an empty entry, as users index the list; a missing string is a content slip worth a line.
        if (!found)
            eng::Log::Warning("Table MessageTemplate: message \"" + TableText::Printable(key) + "\" names string \"" +
                              TableText::Printable(item) + "\", which the string table lacks");
        textList.push_back(std::move(found));
    }
    text = textList.empty() ? nullptr : textList.front();
}
