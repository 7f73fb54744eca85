// Field conversions of the level records.
#include "match/LevelTemplate.h"

void LevelTemplate::ReadFields(const std::vector<std::string_view>& fields) {
    mouldPrefab = std::string(fields[1]);
    time = TableText::ToInt32(fields[2]);
    robMouldPrefab = std::string(fields[3]);
    robTime = TableText::ToInt32(fields[4]);
}
