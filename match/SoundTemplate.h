// A sound record: the clip, delay, volume and loop flag that sound playback uses for a key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "match/TableBase.h"

/// Table "SoundTemplate".
class SoundTemplate : public TableBase<SoundTemplate> {
public:
    static constexpr const char* kTableName = "SoundTemplate";
    static constexpr std::size_t kFieldCount = 5;

    std::string key;
    /// Resource name of the clip.
    std::string ClipPath;
    /// Play delay, seconds.
    float Delay = 0.0f;
    float volume = 0.0f;
    bool IsLoop = false;

    void ReadFields(const std::vector<std::string_view>& fields);
};
