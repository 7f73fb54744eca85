// Field conversions of the sound records.
#include "match/SoundTemplate.h"

void SoundTemplate::ReadFields(const std::vector<std::string_view>& fields) {
    ClipPath = std::string(fields[1]);
    Delay = TableText::ToFloat(fields[2]);
    volume = TableText::ToFloat(fields[3]);
    IsLoop = TableText::ToBool(fields[4]);
}
