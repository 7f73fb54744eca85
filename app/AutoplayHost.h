// The --autoplay option: which finger plays the player's table.
#pragma once

#include "app/GameHost.h"

/// Sets options.autoplay from whether --autoplay was given and checks options.autoplayProfile (empty means
/// the expert). On an unknown profile or an out-of-range setting prints one line naming the accepted values
/// to stderr and returns false (the caller exits with code 2).
bool ResolveAutoplay(bool given, HostOptions& options);
