// Field conversions of the mould records.
#include "match/MouldTemplate.h"

void MouldTemplate::ReadFields(const std::vector<std::string_view>& fields) {
    mouldPrefab = std::string(fields[1]);
    firstSetNum = TableText::ToInt32(fields[2]);
    wrongNum = std::string(fields[3]);
    wrongPrefabs = std::string(fields[4]);
}
