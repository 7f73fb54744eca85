// Field conversions of the string records.
#include "match/StringTemplate.h"

void StringTemplate::ReadFields(const std::vector<std::string_view>& fields) {
    text = std::string(fields[1]);
}
