// Field conversions of the part-count records.
#include "match/PartTemplate.h"

void PartTemplate::ReadFields(const std::vector<std::string_view>& fields) {
    totalNum = TableText::ToInt32(fields[1]);
}
