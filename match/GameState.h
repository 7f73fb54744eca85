// The state of the match in progress.
#pragma once

#include <cstdint>

enum class GameState : std::int32_t { Papare = 0, Play = 1, End = 2 };
